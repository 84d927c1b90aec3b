#pragma once
// One running program per user. The first start holds a lock in the user's private runtime folder and listens
// on a local socket beside it; a later start finds the lock taken, asks the running one to restore its
// window and ends. The lock dies with its process, so a crashed program never blocks the next start.
#include <QObject>
#include <QString>

class QLocalServer;

class CSingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        Own,        // this process is the one instance
        OtherRuns,  // another instance holds the lock and was asked to restore itself
        Unavailable // no private runtime folder: nothing is known about other instances
    };

    // folder: a private runtime folder (UserRuntimeFolder); key: what sets instances apart (the title).
    CSingleInstance(const QString& folder, const QString& key);
    ~CSingleInstance() override;

    // While another instance holds the lock, its socket is tried for up to connectWaitMs (it may still be
    // starting); the lock is taken over when that instance ends meanwhile.
    Claim TryClaim(int connectWaitMs = 5000);
    // Gives up the lock and the socket, so that a program started now may become the one instance.
    void Release();
    bool IsOwned() const { return m_lockFd >= 0; }

signals:
    // A later start asked this instance to come back from the tray or the task bar.
    void RestoreRequested();

private:
    bool TakeLock();
    void Listen();
    bool AskToRestore(int waitMs) const;
    void OnConnection();

    QString m_lockPath;
    QString m_socketPath;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};
