/*
 * Starts a dbus-daemon as a child process, reads the address it prints and connects to it. Connect
 * records each connection's name so that the destructor can close those still open before it kills
 * the daemon.
 */
#include "support/PrivateSessionBus.h"

#include <QAtomicInt>

namespace
{
// Qt keeps connection names per process, so each bus numbers its own prefix to keep two buses
// apart.
QAtomicInt g_buses;
} // namespace

CPrivateSessionBus::CPrivateSessionBus(const QString& dataHome, const QString& configFile)
    : m_prefix(QStringLiteral("private-session-%1-").arg(g_buses.fetchAndAddRelaxed(1)))
{
    if (!dataHome.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataHome);
        m_daemon.setProcessEnvironment(env);
    }
    const QString config = configFile.isEmpty() ? QStringLiteral("--session") : "--config-file=" + configFile;
    m_daemon.start("dbus-daemon", {config, "--nofork", "--print-address=1"});
    // On failure the address stays empty and the main connection unconnected.
    if (!m_daemon.waitForStarted(10000) || !m_daemon.waitForReadyRead(10000))
        return;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // The leading space keeps this name apart from a caller's Connect("main").
    m_connection = Connect(QStringLiteral(" main"));
}

CPrivateSessionBus::~CPrivateSessionBus()
{
    for (const QString& name : m_names)
        QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    m_daemon.waitForFinished(10000);
}

QString CPrivateSessionBus::ConnectionName(const QString& name) const
{
    return m_prefix + name;
}

QDBusConnection CPrivateSessionBus::Connect(const QString& name)
{
    m_names.append(ConnectionName(name));
    return QDBusConnection::connectToBus(m_address, ConnectionName(name));
}

void CPrivateSessionBus::Disconnect(const QString& name)
{
    m_names.removeAll(ConnectionName(name));
    QDBusConnection::disconnectFromBus(ConnectionName(name));
}
