/*
 * Keeps registry-like typed values in an INI file. Opening a key reads the whole file into a
 * Store, which the keys made by CreateSubKey share. Setters only record changes there, and reads
 * look at those changes before the values from the file. Flush takes a lock file, reads the file
 * again, applies the changes and replaces the file; the last key to let go of the Store flushes as
 * well. A failure leaves its code and text in the Store for Error and ErrorText.
 */
#include "platform/RegistryStore.h"

#include "platform/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QString kDwordPrefix = QStringLiteral("dword:");
const QString kBinaryPrefix = QStringLiteral("hex:");
const QString kStringPrefix = QStringLiteral("sz:");

// The prefixes are matched with their exact case, so DWORD:1 counts as untyped text.
bool IsTyped(const QString& raw)
{
    return raw.startsWith(kDwordPrefix) || raw.startsWith(kBinaryPrefix) || raw.startsWith(kStringPrefix);
}

// A number written by hand: decimal (a minus sign gives the 32-bit two's complement) or 0x hex.
std::optional<DWORD> UntypedNumber(const QString& text)
{
    bool ok = false;
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(2);
        const qulonglong value = digits.toULongLong(&ok, 16);
        // The limit counts digits, leading zeros included: 0x0000001f is read as 31, while nine
        // digits are refused even when the value would fit.
        return ok && !digits.isEmpty() && digits.size() <= 8 ? std::optional<DWORD>(DWORD(value)) : std::nullopt;
    }
    const qlonglong value = text.toLongLong(&ok, 10);
    // The range spans signed and unsigned 32-bit numbers: -1 becomes 0xFFFFFFFF and 4294967295
    // gives the same value, while 4294967296 is refused.
    return ok && value >= INT32_MIN && value <= qlonglong(UINT32_MAX) ? std::optional<DWORD>(DWORD(value))
                                                                      : std::nullopt;
}

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// 0, or why the folder cannot be made.
int MakeFolder(const QByteArray& folder)
{
    struct stat info {
    };
    // A path that exists but is no folder is an error, as nothing can be made beneath it.
    if (::stat(folder.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    // Parents are made first, by recursion; a slash at position 0 is the root and ends it.
    if (const qsizetype slash = folder.lastIndexOf('/'); slash > 0) {
        if (const int error = MakeFolder(folder.left(slash)))
            return error;
    }
    // EEXIST is accepted because another process may have made the folder since the stat above.
    return ::mkdir(folder.constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

// A lock file whose owner is gone. QLockFile holds a flock on its lock file for as long as it holds the
// lock, so a lock file that nobody holds was left by a process that ended without removing it (killed,
// perhaps before it wrote its name into the file, which QLockFile would only judge stale after 30 s).
void RemoveAbandonedLock(const QString& lockFile)
{
    const QByteArray native = QFile::encodeName(lockFile);
    // Without O_CREAT a missing lock file ends the matter here, and O_NOFOLLOW refuses a symbolic
    // link in its place.
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct stat held {
    }, named{};
    // The flock must succeed at once, which shows that nobody holds the file. Comparing device and
    // inode then shows that the name still leads to the file locked here, not to a new one made
    // under that name in between; only then is the name removed.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::stat(native.constData(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlink(native.constData());
    ::close(fd);
}

} // namespace

// One opening of the file: its values as read, and the changes not yet written.
struct CRegistryKey::Store {
    QString file;
    std::chrono::milliseconds lockWait{};
    bool open = false;
    int error = 0;
    QString errorText;
    IniValues values;
    QMap<QString, std::optional<QString>> changes; // nullopt: removed

    // Runs when the last key sharing this Store is gone. The result is lost here, so a caller that
    // must know calls Flush itself.
    ~Store() { Flush(); }

    // Returns false so that a failing step can record its reason and return in one statement.
    bool Fail(int code, const QString& reason)
    {
        error = code;
        errorText = QStringLiteral("%1: %2").arg(file, reason);
        return false;
    }

    // Reads the file (a missing file is empty) into values; FALSE with the reason when it cannot be used.
    bool Read(IniValues* into)
    {
        const QByteArray native = QFile::encodeName(file);
        // O_NONBLOCK keeps the open from waiting for a writer when the path names a pipe, which
        // the check for a regular file then refuses.
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            const int code = errno;
            if (code != ENOENT)
                return Fail(code, ErrnoText(code));
            // Without a file there are no values yet; the first successful Flush creates it.
            into->clear();
            return true;
        }
        QFile in;
        struct stat info {
        };
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        // Once this open succeeds, the QFile owns the descriptor and closes it.
        if (!regular || !in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            const int code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL; // only a plain file can hold settings
            return Fail(code, ErrnoText(code));
        }
        const QByteArray bytes = in.readAll();
        // readAll returns what it got even when reading broke off; parsing that part could lose
        // the rest of the settings at the next save.
        if (in.error() != QFileDevice::NoError)
            return Fail(EIO, in.errorString());
        int badLine = 0;
        auto parsed = ParseIni(bytes, &badLine);
        // One malformed line refuses the whole file, so a save does not drop text that could not
        // be understood.
        if (!parsed) {
            return Fail(EBADMSG, QStringLiteral("line %1 is neither a [group], a name=value nor a comment (%2)")
                                     .arg(badLine)
                                     .arg(ErrnoText(EBADMSG)));
        }
        *into = std::move(*parsed);
        return true;
    }

    void Open()
    {
        // The folder is made before reading, so that a first run finds the place where its file
        // and lock will live.
        const QString folder = QFileInfo(file).absolutePath();
        if (const int code = MakeFolder(QFile::encodeName(folder))) {
            Fail(code, ErrnoText(code));
            return;
        }
        if (!Read(&values))
            return;
        // The key counts as open only when it can be saved too; a readable file that takes no
        // writes leaves it closed.
        open = CheckWritable();
    }

    // A save writes a new file beside the old one and renames it over, through a link to its target: the
    // file, when it exists, and the folder it lives in must take writes.
    bool CheckWritable()
    {
        // The checks apply to the file that will really be replaced, which for a link lies perhaps
        // in another folder.
        const QString target = DurableTarget(file);
        QStringList writable{QFileInfo(target).absolutePath()};
        if (QFileInfo::exists(target))
            writable.prepend(target);
        for (const QString& path : std::as_const(writable)) {
            if (::access(QFile::encodeName(path).constData(), W_OK) != 0) {
                const int code = errno;
                return Fail(code, QStringLiteral("%1 cannot be written: %2").arg(path, ErrnoText(code)));
            }
        }
        return true;
    }

    // Merges the pending changes into the file as it is now, not as it was at opening. If another
    // process has meanwhile set B while this one changed A, both survive; for the same value the
    // later save wins. On failure the changes stay pending, so a later call can try again.
    bool Flush()
    {
        // After a failed opening nothing is written, which leaves a file that could not be parsed
        // as it was.
        if (!open)
            return false;
        if (changes.isEmpty())
            return true;
        const QString lockName = file + QStringLiteral(".lock"); // the lock QSettings takes too
        // Must come before tryLock, which would otherwise wait on a lock file left by a process
        // that is gone.
        RemoveAbandonedLock(lockName);
        QLockFile lock(lockName);
        if (!lock.tryLock(int(lockWait.count()))) {
            const int code = lock.error() == QLockFile::LockFailedError ? EWOULDBLOCK : EACCES;
            return Fail(code, QStringLiteral("cannot take the lock %1: %2").arg(lockName, ErrnoText(code)));
        }
        // Under the lock no other save of the file runs: a temporary file beside it is what a killed one left.
        const QFileInfo target(DurableTarget(file));
        RemoveLeftoverTemporaries(target.absolutePath(), target.fileName());
        IniValues now;
        // Read only after the lock is held: a save by another process between an earlier read and
        // the write would be undone.
        if (!Read(&now))
            return false;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value())
                now.insert(it.key(), *it.value());
            else
                now.remove(it.key());
        }
        if (QString reason; !WriteFileDurably(file, SerializeIni(now), &reason))
            return Fail(EIO, reason);
        // The merged state becomes the base for later reads, so changes by other processes become
        // visible here, and only after a successful write are the pending changes dropped.
        values = std::move(now);
        changes.clear();
        return true;
    }
};

QString CRegistryKey::DefaultFile()
{
    const QString overridden = qEnvironmentVariable("QVN4_REGISTRY");
    // An empty variable counts as unset.
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Norv/Quilvane2.ini";
}

CRegistryKey::CRegistryKey(const QString& file, std::chrono::milliseconds lockWait) : m_store(std::make_shared<Store>())
{
    // The file name and the wait must be in place before Open, which reads the file at once. A
    // failure throws nothing; the caller asks IsOpen.
    m_store->file = file;
    m_store->lockWait = lockWait;
    m_store->Open();
}

// A subkey holds the same Store, so a change made through one key is seen through the others, and
// the file stays loaded until the last of them is gone.
CRegistryKey::CRegistryKey(std::shared_ptr<Store> store, QString group)
    : m_store(std::move(store)), m_group(std::move(group))
{
}

CRegistryKey::~CRegistryKey() = default;
CRegistryKey::CRegistryKey(CRegistryKey&&) noexcept = default;
CRegistryKey& CRegistryKey::operator=(CRegistryKey&&) noexcept = default;

bool CRegistryKey::IsOpen() const
{
    // A key that was moved from has no Store and so answers as closed.
    return m_store && m_store->open;
}

QString CRegistryKey::ErrorText() const
{
    return m_store ? m_store->errorText : QString();
}

int CRegistryKey::Error() const
{
    return m_store ? m_store->error : 0;
}

CRegistryKey CRegistryKey::CreateSubKey(const QString& path) const
{
    // Windows-style separators are accepted: A\B under the group C becomes C/A/B. Nothing is
    // stored for the group itself; it appears in the file with its first value.
    QString group = path;
    group.replace('\\', '/');
    return CRegistryKey(m_store, m_group.isEmpty() ? group : m_group + '/' + group);
}

// Values lie in one flat map under group/name, or under the bare name at the top level.
QString CRegistryKey::Path(const QString& name) const
{
    return m_group.isEmpty() ? name : m_group + '/' + name;
}

std::optional<QString> CRegistryKey::Raw(const QString& name) const
{
    if (!IsOpen())
        return std::nullopt;
    const QString path = Path(name);
    // A pending removal is found here as an empty optional and returned as such, which hides the
    // value still held from the file.
    if (const auto changed = m_store->changes.constFind(path); changed != m_store->changes.cend())
        return *changed;
    if (const auto stored = m_store->values.constFind(path); stored != m_store->values.cend())
        return *stored;
    return std::nullopt;
}

bool CRegistryKey::Exists(const QString& name) const
{
    return Raw(name).has_value();
}

RegType CRegistryKey::QueryType(const QString& name) const
{
    const auto raw = Raw(name);
    if (!raw)
        return RegType::None;
    // The order decides for untyped text: 12 reads as a number and as a string, and is reported as
    // Dword. A typed value with a malformed body, such as dword:xyz, answers None although Exists
    // is true.
    if (QueryDword(name))
        return RegType::Dword;
    if (QueryBinary(name))
        return RegType::Binary;
    return QueryString(name) ? RegType::String : RegType::None;
}

std::optional<DWORD> CRegistryKey::QueryDword(const QString& name) const
{
    const auto raw = Raw(name);
    if (!raw)
        return std::nullopt;
    if (!IsTyped(*raw))
        return UntypedNumber(*raw);
    if (!raw->startsWith(kDwordPrefix))
        return std::nullopt;
    const QString digits = raw->mid(kDwordPrefix.size());
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    // One to eight hex digits are accepted, so dword:1f and dword:0000001f both give 31.
    if (!ok || digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    return DWORD(value);
}

std::optional<QString> CRegistryKey::QueryString(const QString& name) const
{
    const auto raw = Raw(name);
    if (!raw)
        return std::nullopt;
    // Untyped text is returned whole, even when it would also read as a number.
    if (!IsTyped(*raw))
        return raw;
    if (!raw->startsWith(kStringPrefix))
        return std::nullopt;
    return raw->mid(kStringPrefix.size());
}

std::optional<QByteArray> CRegistryKey::QueryBinary(const QString& name) const
{
    const auto raw = Raw(name);
    // Untyped text is refused, as bytes have no form without the prefix.
    if (!raw || !raw->startsWith(kBinaryPrefix))
        return std::nullopt;
    QByteArray bytes;
    const QString body = raw->mid(kBinaryPrefix.size());
    // An empty body is a valid value of no bytes, distinct from the empty optional of a missing or
    // malformed one. It needs its own case because split would give one empty part, which the loop
    // refuses.
    if (body.isEmpty())
        return bytes;
    for (const QString& part : body.split(',')) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        // Each part must have exactly two characters: hex:0a,ff gives two bytes, while hex:a,ff is
        // refused as a whole.
        if (!ok || part.size() != 2)
            return std::nullopt;
        bytes.append(char(value));
    }
    return bytes;
}

bool CRegistryKey::Write(const QString& name, const std::optional<QString>& encoded)
{
    if (!IsOpen())
        return false;
    // Only records the change, replacing an earlier one for the same path; an empty optional marks
    // a removal. True means recorded, not saved.
    m_store->changes.insert(Path(name), encoded);
    return true;
}

bool CRegistryKey::SetDword(const QString& name, DWORD value)
{
    // Eight digits padded with zeros: 31 is stored as dword:0000001f.
    return Write(name, kDwordPrefix + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')));
}

bool CRegistryKey::SetString(const QString& name, const QString& value)
{
    // The prefix keeps the text 12 a string, and keeps text that itself begins with dword: from
    // being taken for a number.
    return Write(name, kStringPrefix + value);
}

bool CRegistryKey::SetBinary(const QString& name, const QByteArray& value)
{
    QStringList parts;
    for (const char byte : value)
        parts << QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
    return Write(name, kBinaryPrefix + parts.join(','));
}

bool CRegistryKey::DeleteValue(const QString& name)
{
    // A value that is absent, or already removed but not yet saved, gives false and records
    // nothing.
    return Exists(name) && Write(name, std::nullopt);
}

bool CRegistryKey::Flush()
{
    return m_store && m_store->Flush();
}
