/*
 * Carries out the application's shell requests with Qt dialogs and operating system calls. Both
 * dialog functions first ask whether the program is ending and then return without opening a
 * window; a failure text goes to stderr before that check, so it is still told during the end.
 * StartProcess leaves this process running beside the new one, while ReplaceProcess gives up its
 * place to the new program and returns only if that fails.
 */
#include "app/DesktopShell.h"

#include "app/ProgramEnd.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{

QMessageBox::Icon BoxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Stop:
        return QMessageBox::Critical;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

// What this run opened without the flag (a library's socket, a device) must not live on in the next one.
void CloseOnExecAboveStandardStreams()
{
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return;
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // The number test passes over "." and "..". Streams 0 to 2 stay open for the next program,
        // and the descriptor of this listing is left out because closedir ends it.
        if (*end == '\0' && end != entry->d_name && fd > STDERR_FILENO && fd != own)
            fcntl(int(fd), F_SETFD, fcntl(int(fd), F_GETFD) | FD_CLOEXEC);
    }
    closedir(folder);
}

} // namespace

// A box captioned with the program's own name says it once.
void EchoFailureToStderr(const QString& text, const QString& caption)
{
    static const QString kProgram = QStringLiteral("Quilvane2");
    // Line breaks and runs of blanks shrink to single spaces, so the message stays on one line.
    const QString line = text.split('\n', Qt::SkipEmptyParts).join(' ').simplified();
    const QString source = caption == kProgram ? kProgram : kProgram + QStringLiteral(": ") + caption;
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(source), qUtf8Printable(line));
    std::fflush(stderr);
}

void CDesktopShell::MessageBox(const QString& text, const QString& caption, MsgIcon icon, int autoCloseMs)
{
    if (icon != MsgIcon::Information)
        EchoFailureToStderr(text, caption);
    if (IsProgramEnding())
        return;
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok);
    QTimer autoClose;
    autoClose.setSingleShot(true);
    QObject::connect(&autoClose, &QTimer::timeout, &box, [&box] { box.done(QMessageBox::Ok); });
    // Zero or less never starts the timer, and the box then waits for the user.
    if (autoCloseMs > 0)
        autoClose.start(autoCloseMs);
    box.exec();
}

QString CDesktopShell::PickConfigFile(const QString& dataFolder)
{
    if (IsProgramEnding())
        return {};
    QFileDialog dialog(nullptr, QString(), dataFolder, QStringLiteral("QVN4 Config (*.cfg)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("cfg"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void CDesktopShell::Beep()
{
    QApplication::beep();
}

bool CDesktopShell::StartProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A detached process gets its folder set explicitly to the current one.
    process.setWorkingDirectory(QDir::currentPath());
    return process.startDetached();
}

bool CDesktopShell::ReplaceProcess(const QString& program, const QStringList& arguments)
{
    // These arrays own the text that argv points into, so they must stay alive and unchanged until
    // execv. The program path is also the first argument; execv does not search PATH for it.
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // execv discards the memory of this process without the usual exit steps, so output still
    // buffered would be lost.
    std::fflush(nullptr);
    CloseOnExecAboveStandardStreams();
    execv(argv.front(), argv.data());
    // Reached only when execv failed. The process goes on, with its descriptors still marked to
    // close on a later exec.
    return false;
}
