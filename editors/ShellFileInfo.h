#pragma once
// What the desktop shows for a file: its display name and icon. A launcher (.desktop file) shows its Name and
// Icon; any other file its name and the icon of its type.
#include <QIcon>
#include <QString>

struct SHELL_FILE_INFO {
    QString displayName;
    QIcon icon;
};

// False when the file does not exist (a dangling link included) or is a launcher that cannot be read.
bool GetShellFileInfo(const QString& path, SHELL_FILE_INFO& info);
