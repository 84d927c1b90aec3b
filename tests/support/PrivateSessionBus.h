#pragma once
// A session bus of the test's own (dbus-daemon --session), so that tests running side by side each own the
// program's bus name. Its service folders follow XDG_DATA_HOME as the user's bus does. Given a configuration
// file, the daemon runs with that instead (a stand-in system bus).
#include <QDBusConnection>
#include <QProcess>
#include <QString>

class CPrivateSessionBus
{
public:
    // dataHome: the XDG_DATA_HOME of the daemon; empty keeps the test's own.
    explicit CPrivateSessionBus(const QString& dataHome = QString(), const QString& configFile = QString());
    ~CPrivateSessionBus();
    CPrivateSessionBus(const CPrivateSessionBus&) = delete;
    CPrivateSessionBus& operator=(const CPrivateSessionBus&) = delete;

    // The bus's address for other processes (gdbus --address); empty when the daemon did not start.
    QString Address() const { return m_address; }
    // The test's own connection (not one of those Connect makes).
    QDBusConnection& Connection() { return m_connection; }
    // A further connection of its own (another client), under a name unique to this bus; closed with the bus.
    QDBusConnection Connect(const QString& name);
    // Leaves the bus as a client that ends would.
    void Disconnect(const QString& name);

private:
    QString ConnectionName(const QString& name) const;

    QProcess m_daemon;
    QString m_address;
    QString m_prefix;
    QStringList m_names;
    QDBusConnection m_connection{QString()};
};
