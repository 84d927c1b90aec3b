#include "platform/DurableFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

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

// A disk that fills up part way takes only some of the bytes without an error; writing on gets the system's
// reason.
bool WriteAll(QSaveFile& file, const QByteArray& bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool WriteFileDurably(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // Unbuffered, so that every failure shows in a write and none waits for the commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Fail(error, file.errorString());
    Reached(DurableStep::Created);
    if (!WriteAll(file, bytes)) {
        const QString text = file.errorString();
        file.cancelWriting();
        return Fail(error, text);
    }
    Reached(DurableStep::Written);
    if (::fsync(file.handle()) != 0) {
        const int code = errno;
        file.cancelWriting();
        return Fail(error, ErrnoText(code));
    }
    Reached(DurableStep::Flushed);
    if (!file.commit())
        return Fail(error, file.errorString());
    if (const int code = SyncFolder(QFileInfo(path).absolutePath()))
        return Fail(error, ErrnoText(code));
    return true;
}

int RemoveLeftoverTemporaries(const QString& folder, const QString& nameWildcard)
{
    const QRegularExpression leftover(
        QRegularExpression::wildcardToRegularExpression(nameWildcard, QRegularExpression::UnanchoredWildcardConversion)
            .prepend(QLatin1Char('^'))
            .append(QStringLiteral("\\.[A-Za-z0-9]{6}$")),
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
