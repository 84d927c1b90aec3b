#pragma once
// New GUIDs for buttons and devices.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

constexpr int kGuidSize = 16;

// A new random (version 4) GUID as the 16 bytes of the GUID structure in memory order: Data1, Data2 and
// Data3 little-endian, then the 8 bytes of Data4. The bits come from the system's random source, so GUIDs
// made in the same instant, or by two processes, still differ. FALSE, with guid unchanged, when the system
// gives no random bytes.
BOOL CoCreateGuid(QByteArray& guid);

// The braced text of a GUID given as its 16 memory-order bytes: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// upper-case. Empty for anything but 16 bytes.
QString GuidToText(const QByteArray& guid);
// The 16 memory-order bytes of a braced GUID text (either case); FALSE, with guid unchanged, for any other text.
BOOL GuidFromText(const QString& text, QByteArray& guid);
