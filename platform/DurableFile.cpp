#include "platform/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The temporary file is the target's name, this mark and six characters: no name a user gives a file, so
// that what a killed save left can be told from the user's own copies ("Quilvane.cfg.backup").
constexpr char kTemporaryMark[] = ".saving-";

void (*g_writeHook)(DurableStep) = nullptr;

void Reached(DurableStep step)
{
    if (g_writeHook)
        g_writeHook(step);
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A rename is a change of the folder: only a flush of the folder puts it on the disk.
int SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot flush a folder; their renames are as durable as they get.
    return result == EINVAL ? 0 : result;
}

// The file's own permissions; a new file gets those the user's file-creation mask leaves of rw-rw-rw-.
mode_t ModeFor(const QByteArray& target)
{
    struct stat info {
    };
    if (::stat(target.constData(), &info) == 0)
        return info.st_mode & 07777;
    QFile status(QStringLiteral("/proc/self/status"));
    mode_t mask = 022;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:"))
                mask = mode_t(std::strtoul(line.mid(6).trimmed().constData(), nullptr, 8));
        }
    }
    return 0666 & ~mask;
}

// A disk that fills up part way takes only some of the bytes without an error: writing on gets the reason.
int WriteAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written == 0)
            return EIO;
        if (written < 0 && errno != EINTR)
            return errno;
        done += std::max<ssize_t>(written, 0);
    }
    return 0;
}

// Writes, flushes and closes the temporary file; 0, or the reason (the file is then closed).
int FillTemporary(int fd, const QByteArray& target, const QByteArray& bytes)
{
    int code = ::fchmod(fd, ModeFor(target)) == 0 ? 0 : errno;
    if (!code)
        code = WriteAll(fd, bytes);
    if (!code)
        Reached(DurableStep::Written);
    if (!code && ::fsync(fd) != 0)
        code = errno;
    if (!code)
        Reached(DurableStep::Flushed);
    if (::close(fd) != 0 && !code)
        code = errno;
    return code;
}

} // namespace

QString DurableTarget(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

bool WriteFileDurably(const QString& path, const QByteArray& bytes, QString* error)
{
    const QString target = DurableTarget(path);
    const QByteArray native = QFile::encodeName(target);
    QByteArray temporary = native + kTemporaryMark + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(error, ErrnoText(errno));
    Reached(DurableStep::Created);
    int code = FillTemporary(fd, native, bytes);
    if (!code && ::rename(temporary.constData(), native.constData()) != 0)
        code = errno;
    if (code) {
        ::unlink(temporary.constData());
        return Fail(error, ErrnoText(code));
    }
    if (const int folderCode = SyncFolder(QFileInfo(target).absolutePath()))
        return Fail(error, ErrnoText(folderCode));
    return true;
}

int RemoveLeftoverTemporaries(const QString& folder, const QString& nameWildcard)
{
    const QRegularExpression leftover(
        QRegularExpression::wildcardToRegularExpression(nameWildcard, QRegularExpression::UnanchoredWildcardConversion)
            .prepend(QLatin1Char('^'))
            .append(QRegularExpression::escape(QLatin1String(kTemporaryMark)) + QStringLiteral("[A-Za-z0-9]{6}$")),
        QRegularExpression::CaseInsensitiveOption);
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        struct stat info {
        };
        // A link is no temporary file of ours, whatever its name.
        if (!leftover.match(name).hasMatch() || ::lstat(QFile::encodeName(path).constData(), &info) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

void SetDurableWriteHook(void (*hook)(DurableStep step))
{
    g_writeHook = hook;
}
