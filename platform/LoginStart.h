#pragma once
// Starting the program when the user logs in: an entry in the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart, ~/.config/autostart by default) that runs the program with "auto", which the
// program honours only while its option says so.
#include <QString>

// The entry's file.
QString LoginStartEntryPath();

// The entry's text for that program file.
QByteArray LoginStartEntry(const QString& program);

// Writes the entry for the program (bOn) or removes it. False when that failed, with error naming the file and
// the system's reason.
bool SetLoginStart(bool bOn, const QString& program, QString* error);
