#pragma once
// The settings key and its subkeys, kept in an INI file. Values keep their registry types: a value is
// read only as the type it was written with, and one that does not parse as its type reads as absent.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

enum class RegType { None, Dword, String, Binary };

class CRegistryKey
{
public:
    // The file behind the application key: $QVN4_REGISTRY, else $XDG_CONFIG_HOME/Norv/Quilvane2.ini.
    static QString DefaultFile();

    // Opens (creating when missing) the application key in the given file; IsOpen() tells whether the
    // file can be read and written.
    explicit CRegistryKey(const QString& file = DefaultFile());
    ~CRegistryKey();
    CRegistryKey(CRegistryKey&&) noexcept;
    CRegistryKey& operator=(CRegistryKey&&) noexcept;

    bool IsOpen() const;
    // A subkey such as "Dongles\\2" (backslashes as in the registry), created when missing.
    CRegistryKey CreateSubKey(const QString& path) const;

    // TRUE when the key holds a value of that name, whether or not it reads as any type.
    bool Exists(const QString& name) const;
    RegType QueryType(const QString& name) const;
    std::optional<DWORD> QueryDword(const QString& name) const;
    std::optional<QString> QueryString(const QString& name) const;
    std::optional<QByteArray> QueryBinary(const QString& name) const;

    bool SetDword(const QString& name, DWORD value);
    bool SetString(const QString& name, const QString& value);
    bool SetBinary(const QString& name, const QByteArray& value);
    bool DeleteValue(const QString& name);

private:
    CRegistryKey(std::shared_ptr<QSettings> settings, QString group, bool open);
    QString Path(const QString& name) const;
    std::optional<QString> Raw(const QString& name) const;
    bool Write(const QString& name, const QString& encoded);

    std::shared_ptr<QSettings> m_settings;
    QString m_group;
    bool m_open = false;
};
