/*
 * Asks logind for its sleep lock without blocking and keeps the returned file descriptor for as
 * long as the lock is wanted. Hold records the latest wish, and OnReply checks it when the answer
 * comes.
 */
#include "app/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

CSleepInhibitor::CSleepInhibitor(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

void CSleepInhibitor::Hold(bool bHold)
{
    m_bWanted = bHold;
    if (!bHold) {
        m_lock = QDBusUnixFileDescriptor();
        return;
    }
    // While a request is under way IsHeld is still false, so m_bAsking prevents a second one. A
    // hold, release and hold in quick succession is served by the first reply.
    if (IsHeld() || m_bAsking || !m_bus.isConnected())
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep") << QStringLiteral("Quilvane2")
            << QStringLiteral("An interface listens for remote control codes") << QStringLiteral("block");
    m_bAsking = true;
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(inhibit), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &CSleepInhibitor::OnReply);
}

// A refusal (no logind, no right to the lock) leaves the computer as it was.
void CSleepInhibitor::OnReply(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    // Cleared on failure too, so that a later Hold can ask again.
    m_bAsking = false;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    // If the wish was withdrawn meanwhile, the descriptor is not kept and closes with the reply,
    // which ends the lock.
    if (m_bWanted && reply.isValid())
        m_lock = reply.value();
}
