#pragma once
// The settings key and its subkeys, kept in an INI file. Values the program writes keep their registry
// types ("dword:0000000a", "sz:text", "hex:01,ff") and read only as that type; a value without a type, as
// written by hand ("WebPort=8080", "Option=0x200", "Port=/dev/ttyUSB0"), reads as whatever type is asked
// for when it parses as one. A value that does not parse as the asked type reads as absent.
#include "platform/IniFile.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

enum class RegType { None, Dword, String, Binary };

class CRegistryKey
{
public:
    // How long a write waits for another process that holds the file's lock.
    static constexpr std::chrono::milliseconds kLockWait{10000};

    // The file behind the application key: $QVN4_REGISTRY, else $XDG_CONFIG_HOME/Norv/Quilvane2.ini.
    static QString DefaultFile();

    // Opens (creating the folder when missing) the application key in the given file; IsOpen() tells
    // whether the file can be read and written, ErrorText() why not.
    explicit CRegistryKey(const QString& file = DefaultFile(), std::chrono::milliseconds lockWait = kLockWait);
    // Writes what is left to write (as Flush) when the last key of this file's opening goes.
    ~CRegistryKey();
    CRegistryKey(CRegistryKey&&) noexcept;
    CRegistryKey& operator=(CRegistryKey&&) noexcept;

    bool IsOpen() const;
    // Why the file could not be opened or last written, naming it; the errno value of the reason.
    QString ErrorText() const;
    int Error() const;
    // A subkey such as "Dongles\\2" (backslashes as in the registry), created when missing. It shares this
    // key's opening of the file.
    CRegistryKey CreateSubKey(const QString& path) const;

    // TRUE when the key holds a value of that name, whether or not it reads as any type.
    bool Exists(const QString& name) const;
    RegType QueryType(const QString& name) const;
    std::optional<DWORD> QueryDword(const QString& name) const;
    std::optional<QString> QueryString(const QString& name) const;
    std::optional<QByteArray> QueryBinary(const QString& name) const;

    // Changes are kept until Flush, or until the last key of this opening goes; FALSE when not open.
    bool SetDword(const QString& name, DWORD value);
    bool SetString(const QString& name, const QString& value);
    bool SetBinary(const QString& name, const QByteArray& value);
    bool DeleteValue(const QString& name);
    // Writes the changes into the file as it is now (changes made meanwhile by others stay), durably,
    // under the file's lock; TRUE when there was nothing to write or all was written.
    bool Flush();

private:
    struct Store;
    CRegistryKey(std::shared_ptr<Store> store, QString group);
    QString Path(const QString& name) const;
    std::optional<QString> Raw(const QString& name) const;
    bool Write(const QString& name, const std::optional<QString>& encoded);

    std::shared_ptr<Store> m_store;
    QString m_group;
};
