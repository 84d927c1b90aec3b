/*
 * Decides by a file lock which process is the one instance and uses a local socket to pass on
 * restore requests. TryClaim either gains the lock and starts listening, or sends the holder a
 * single line that makes it emit RestoreRequested. The lock alone settles ownership; the socket
 * only carries the message. Release undoes both.
 */
#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

const QByteArray kRestoreLine = QByteArrayLiteral("restore\n");
constexpr qint64 kMaxLineBytes = 64;
constexpr int kRetryMs = 50;
constexpr int kTalkWaitMs = 1000;

QString FileKey(QString key)
{
    // A title such as "My App 2.0" becomes "My_App_2_0"; replacing slashes keeps the file inside
    // the folder.
    for (QChar& c : key) {
        if (!c.isLetterOrNumber())
            c = '_';
    }
    return key;
}

} // namespace

CSingleInstance::CSingleInstance(const QString& folder, const QString& key)
{
    if (folder.isEmpty())
        return;
    const QString base = folder + QStringLiteral("/Quilvane2-") + FileKey(key);
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".socket");
}

CSingleInstance::~CSingleInstance()
{
    Release();
}

CSingleInstance::Claim CSingleInstance::TryClaim(int connectWaitMs)
{
    if (IsOwned())
        return Claim::Own;
    if (m_lockPath.isEmpty())
        return Claim::Unavailable;
    // O_CLOEXEC keeps the descriptor out of programs started from here, which would otherwise hold
    // the lock after this process ends. O_NOFOLLOW makes the open fail on a symbolic link.
    const int fd = open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Claim::Unavailable;
    const QDeadlineTimer deadline(connectWaitMs);
    Claim result = Claim::OtherRuns;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The descriptor stays open from here on, because closing it gives up the lock.
            m_lockFd = fd;
            Listen();
            return Claim::Own;
        }
        // EWOULDBLOCK means that another holder exists; any other error says nothing about one.
        if (errno != EWOULDBLOCK) {
            result = Claim::Unavailable;
            break;
        }
        // Tried at least once, even with a wait of 0. When the holder does not answer, the next
        // round tries the lock again, in case it has ended.
        if (AskToRestore(kTalkWaitMs) || deadline.hasExpired())
            break;
        QThread::msleep(kRetryMs);
    }
    close(fd);
    return result;
}

void CSingleInstance::Release()
{
    // The socket goes before the lock: in the other order a new instance could take the lock and
    // have its fresh socket file removed here.
    delete m_server; // closing removes the socket file
    m_server = nullptr;
    if (m_lockFd >= 0)
        close(m_lockFd);
    m_lockFd = -1;
}

// A socket left by an instance that crashed is replaced. Without a socket this instance still holds the
// lock; later starts then end without restoring it.
void CSingleInstance::Listen()
{
    // Removing the path is right only with the lock held; otherwise it could cut off a running
    // instance.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
    if (!m_server->listen(m_socketPath)) {
        delete m_server;
        m_server = nullptr;
    }
}

bool CSingleInstance::AskToRestore(int waitMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(kRestoreLine);
    socket.waitForBytesWritten(waitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(waitMs);
    return true;
}

// One line per connection; anything else is dropped.
void CSingleInstance::OnConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line stays buffered until the rest arrives; more than 64 bytes without a
            // line end breaks the connection.
            if (socket->canReadLine()) {
                if (socket->readLine(kMaxLineBytes) == kRestoreLine)
                    emit RestoreRequested();
                socket->disconnectFromServer();
            } else if (socket->bytesAvailable() > kMaxLineBytes) {
                socket->abort();
            }
        });
    }
}
