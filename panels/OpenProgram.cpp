/*
 * Looks for an executable first and starts it detached; a name that yields none goes to the
 * desktop's opener, without the arguments. An executable that fails to start gives false and is
 * not tried with the opener.
 */
#include "panels/OpenProgram.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace
{
// The executable file program names, or empty when it names none.
QString ExecutableOf(const QString& program, const QString& directory)
{
    const QFileInfo file(QDir(directory).absoluteFilePath(program));
    if (file.isFile() && file.isExecutable())
        return file.absoluteFilePath();
    // A name with a slash is a path, so PATH is searched for bare names only.
    if (program.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::findExecutable(program);
}
} // namespace

bool OpenProgram(const QString& program, const QString& arguments, const QString& directory)
{
    const QString executable = ExecutableOf(program, directory);
    if (!executable.isEmpty())
        return QProcess::startDetached(executable, QProcess::splitCommand(arguments), directory);
    return QDesktopServices::openUrl(QUrl::fromUserInput(program, directory, QUrl::AssumeLocalFile));
}
