#pragma once
// The desktop's file associations as the freedesktop specifications keep them: the MIME type of a file name
// from the shared-mime-info glob lists, the application for a type from the mimeapps.list files and the
// installed .desktop files, a desktop entry's Exec line as an argument list (never a shell command line), and
// links (symbolic links and .desktop files) resolved to what they point at, and the special folders. Every lookup reads the XDG
// folders from the environment at the time of the call.
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

class QWidget;

// The MIME type registered for the file name's extension (the part after the last dot, compared without
// case); empty when none is.
QString MimeTypeForFileName(const QString& fileName);
// The installed .desktop file of the application that opens the type: the defaults of the mimeapps.list
// files, then their added associations, then the applications that list the type; empty when none.
QString DesktopFileForMimeType(const QString& mimeType);

struct DESKTOP_ENTRY {
    QString path; // the .desktop file
    QString type; // Application, Link, Directory
    QString name;
    QString icon;
    QString exec;
    QString url;
    QStringList mimeTypes;
};
// Reads the [Desktop Entry] group; false when the file cannot be read or has no such group.
bool ReadDesktopEntry(const QString& path, DESKTOP_ENTRY& entry);
// The Exec line split into arguments with its field codes expanded for the one file (empty: no file);
// empty when the line is malformed (an open quote, an unknown field code).
QStringList ExpandDesktopExec(const DESKTOP_ENTRY& entry, const QString& file);
// The first argument of an Exec line as a program path: as it is when it holds a slash, else found on PATH;
// empty when it is no executable.
QString ExecutableOfArguments(const QStringList& arguments);

// The folders of the desktop's application launchers, as the start menu shows them: the user's own
// ($XDG_DATA_HOME/applications) and the first one shared by all users that exists in $XDG_DATA_DIRS
// (/usr/share/applications when none does).
QString UserApplicationsFolder();
QString CommonApplicationsFolder();

// The shell's folder ids that the program asks for.
constexpr int CSIDL_PROGRAMS = 0x02;        // the user's start menu programs: the user's launcher folder
constexpr int CSIDL_PERSONAL = 0x05;        // the user's documents (XDG_DOCUMENTS_DIR)
constexpr int CSIDL_COMMON_PROGRAMS = 0x17; // all users' start menu programs: the shared launcher folder
// The folder of that id into path, which is emptied first; FALSE for an id it does not know or a folder that
// does not exist. owner and the last flag are not used.
BOOL GetSpecialFolderPath(QWidget* owner, QString& path, int folderId, BOOL bCreate);

// Replaces a symbolic link by its final target, a .desktop link by the local file of its URL and a .desktop
// application by its program. 0 on success, else an error code (ERROR_...), the path unchanged.
DWORD ResolveDesktopLink(QString& path);
