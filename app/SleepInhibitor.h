#pragma once
// Keeps the computer from sleeping while an interface slot listens, so that codes from a remote still arrive:
// logind's "sleep" inhibitor lock on the system bus, held from the moment listening starts until it stops
// (closing the lock's file descriptor lets it go). Without a system bus or logind nothing is held.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

class QDBusPendingCallWatcher;

class CSleepInhibitor : public QObject
{
    Q_OBJECT
public:
    explicit CSleepInhibitor(const QDBusConnection& bus, QObject* parent = nullptr);

    // Asks for the lock when bHold and it is neither held nor asked for; lets it go when not bHold (a lock
    // that comes after that is let go at once).
    void Hold(bool bHold);
    bool IsHeld() const { return m_lock.isValid(); }

private:
    void OnReply(QDBusPendingCallWatcher* call);

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
    bool m_bWanted = false;
    bool m_bAsking = false;
};
