#pragma once
// The names and small formats of the files a user keeps beside the configuration: device sets, templates and
// signal paks take their names from a device's name, user configurations live in the data folder's
// "\UserConfigs" folder, backups are proposed under a dated name, and a signal pak carries a panel's IR
// signals keyed by key function.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class CIRDevice;

// The folders under the data folder, in the program's own form.
inline const QString kDeviceSetsFolder = QStringLiteral("\\DeviceSets");
inline const QString kSignalPaksFolder = QStringLiteral("\\SignalPaks");
inline const QString kTemplatesFolder = QStringLiteral("\\Templates");
inline const QString kUserConfigsFolder = QStringLiteral("\\UserConfigs");

// The text without the characters no file name may hold (<>/\":|*?), white space cut from both ends.
QString SanitizeFileName(const QString& text);
// The configuration file's name up to its last dot with "_yymmdd" of the date appended (nothing appended for
// an invalid date), in the program's own form ("\Quilvane_270305").
QString BackupName(const QString& configFile, const QDate& date);
// "\UserConfigs\" + the file name of a chosen path: a typed folder is dropped, whichever separator it uses, so
// the name always stays inside that folder. None for a name that is empty, "." or "..", holds a character no
// file name may hold, or does not end in ".cfg" (either case).
std::optional<QString> UserConfigName(const QString& chosenPath);
// The chosen path's extension is ext, in either case (as the file dialog's filter matches).
bool HasExtension(const QString& path, const QString& ext);

// Whether loading a pak of pakType and pakName into a device of deviceType and deviceName asks first: never
// for a device without a type (-1); else when the types differ, or both are the "Other" row and the names
// differ (with case).
bool SignalPakAsksFirst(int deviceType, const QString& deviceName, int pakType, const QString& pakName);
// The signal pak of the device's IR signals in the current format; empty when the device has none. count (when
// given) receives the number of signals.
QByteArray StoreSignalPak(CIRDevice& device, int* count = nullptr);
// Trains the device's buttons from the pak and returns how many took a signal; -1 when askFirst (called only
// when SignalPakAsksFirst) declined. A damaged pak, or one of a newer format, throws CArchiveException with
// the device unchanged.
int LoadSignalPak(CIRDevice& device, const QByteArray& bytes, const std::function<bool()>& askFirst);
