#pragma once
// New GUIDs for buttons and devices.
#include "platform/WinTypes.h"

#include <QByteArray>

constexpr int kGuidSize = 16;

// A new random (version 4) GUID as the 16 bytes of the GUID structure in memory order: Data1, Data2 and
// Data3 little-endian, then the 8 bytes of Data4. The bits come from the system's random source, so GUIDs
// made in the same instant, or by two processes, still differ. FALSE, with guid unchanged, when the system
// gives no random bytes.
BOOL CoCreateGuid(QByteArray& guid);
