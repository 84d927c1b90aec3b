#include "platform/RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace
{

// Stored text of each type, as in .reg files: "dword:0000000a", "hex:01,ff", "sz:text".
const QString kDwordPrefix = QStringLiteral("dword:");
const QString kBinaryPrefix = QStringLiteral("hex:");
const QString kStringPrefix = QStringLiteral("sz:");

bool CanUse(const QString& file)
{
    QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    if (info.exists())
        return info.isFile() && info.isReadable() && info.isWritable();
    return QFileInfo(info.absolutePath()).isWritable();
}

} // namespace

QString CRegistryKey::DefaultFile()
{
    const QString overridden = qEnvironmentVariable("QVN4_REGISTRY");
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Norv/Quilvane2.ini";
}

CRegistryKey::CRegistryKey(const QString& file)
    : CRegistryKey(std::make_shared<QSettings>(file, QSettings::IniFormat), QString(), CanUse(file))
{
}

CRegistryKey::CRegistryKey(std::shared_ptr<QSettings> settings, QString group, bool open)
    : m_settings(std::move(settings)), m_group(std::move(group)), m_open(open)
{
}

CRegistryKey::~CRegistryKey() = default;
CRegistryKey::CRegistryKey(CRegistryKey&&) noexcept = default;
CRegistryKey& CRegistryKey::operator=(CRegistryKey&&) noexcept = default;

bool CRegistryKey::IsOpen() const
{
    return m_open;
}

CRegistryKey CRegistryKey::CreateSubKey(const QString& path) const
{
    QString group = path;
    group.replace('\\', '/');
    return CRegistryKey(m_settings, m_group.isEmpty() ? group : m_group + '/' + group, m_open);
}

QString CRegistryKey::Path(const QString& name) const
{
    return m_group.isEmpty() ? name : m_group + '/' + name;
}

std::optional<QString> CRegistryKey::Raw(const QString& name) const
{
    if (!m_open)
        return std::nullopt;
    const QVariant value = m_settings->value(Path(name));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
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
    if (raw->startsWith(kDwordPrefix))
        return QueryDword(name) ? RegType::Dword : RegType::None;
    if (raw->startsWith(kBinaryPrefix))
        return QueryBinary(name) ? RegType::Binary : RegType::None;
    if (raw->startsWith(kStringPrefix))
        return RegType::String;
    return RegType::None;
}

std::optional<DWORD> CRegistryKey::QueryDword(const QString& name) const
{
    const auto raw = Raw(name);
    if (!raw || !raw->startsWith(kDwordPrefix))
        return std::nullopt;
    const QString digits = raw->mid(kDwordPrefix.size());
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    return DWORD(value);
}

std::optional<QString> CRegistryKey::QueryString(const QString& name) const
{
    const auto raw = Raw(name);
    if (!raw || !raw->startsWith(kStringPrefix))
        return std::nullopt;
    return raw->mid(kStringPrefix.size());
}

std::optional<QByteArray> CRegistryKey::QueryBinary(const QString& name) const
{
    const auto raw = Raw(name);
    if (!raw || !raw->startsWith(kBinaryPrefix))
        return std::nullopt;
    QByteArray bytes;
    const QString body = raw->mid(kBinaryPrefix.size());
    if (body.isEmpty())
        return bytes;
    for (const QString& part : body.split(',')) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.size() != 2)
            return std::nullopt;
        bytes.append(char(value));
    }
    return bytes;
}

bool CRegistryKey::Write(const QString& name, const QString& encoded)
{
    if (!m_open)
        return false;
    m_settings->setValue(Path(name), encoded);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool CRegistryKey::SetDword(const QString& name, DWORD value)
{
    return Write(name, kDwordPrefix + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')));
}

bool CRegistryKey::SetString(const QString& name, const QString& value)
{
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
    if (!m_open || !Raw(name))
        return false;
    m_settings->remove(Path(name));
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
