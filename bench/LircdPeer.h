#pragma once
// LIRC's daemon as a comparison peer: lircd (Debian package "lirc") started with its file driver, which
// writes each sent signal as "pulse"/"space" lines to a named pipe that a reader thread here drains, noting
// when the first bytes of each send came out; a client on lircd's socket asks for the sends (SEND_ONCE), from
// this process or, through the socket's path, from another. Nothing runs where lircd is not installed.
// A pipe's data carries no time stamp of the kernel, so the reader spins on the pipe rather than sleeping in
// read(): what it notes is when the bytes arrived, not when a woken reader came to run, as the gateway's
// kernel time stamp is.
#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <fcntl.h>
#include <mutex>
#include <vector>
#include <unistd.h>

extern char** environ;

// A client on lircd's socket at path, once the socket is there (a few seconds at most); -1 without it.
inline int ConnectLircd(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Asks lircd for one send of the bench remote's only code and waits for the answer; false when it did not
// say SUCCESS.
inline bool LircdSendOnce(int client)
{
    static const QByteArray command = "SEND_ONCE BENCH POWER\n";
    if (::send(client, command.constData(), size_t(command.size()), MSG_NOSIGNAL) != command.size())
        return false;
    QByteArray reply;
    char chunk[256];
    while (!reply.contains("END\n")) {
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        reply.append(chunk, n);
    }
    return reply.contains("SUCCESS");
}

class LircdPeer
{
public:
    using Clock = std::chrono::system_clock;

    // rawCode: the signal's runs in microseconds, pulse first, as lircd's raw codes list them.
    explicit LircdPeer(const QByteArray& rawCode = "240 480 240", int gapUs = 20000)
        : m_rawCode(rawCode), m_gapUs(gapUs)
    {
        const QString lircd = QStandardPaths::findExecutable(
            QStringLiteral("lircd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        if (lircd.isEmpty() || !m_dir.isValid() || !WriteConfig() || ::mkfifo(Path("out").constData(), 0600) != 0)
            return;
        // Read and write, so that the pipe keeps a writer between lircd's sends.
        m_fifo = ::open(Path("out").constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (m_fifo < 0 || !Spawn(lircd.toLocal8Bit()))
            return;
        m_reader = std::thread([this] { Drain(); });
        m_client = ConnectLircd(SocketPath());
    }
    ~LircdPeer()
    {
        if (m_client >= 0)
            ::close(m_client);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_fifo >= 0)
            ::close(m_fifo);
    }
    LircdPeer(const LircdPeer&) = delete;
    LircdPeer& operator=(const LircdPeer&) = delete;

    bool IsRunning() const { return m_client >= 0; }
    QByteArray SocketPath() const { return Path("lircd.sock"); }
    pid_t Pid() const { return m_pid; }
    // Output pieces read so far.
    long Pieces() const { return m_pieces.load(std::memory_order_acquire); }
    // Asks for one send and waits for lircd's answer; false when it did not say SUCCESS.
    bool SendOnce() { return LircdSendOnce(m_client); }
    // Waits (without spinning) until more than `before` pieces have been read; when the first of them was
    // read, so that a send's later pieces do not count.
    Clock::time_point WaitBeyond(long before) const
    {
        for (long now = Pieces(); now <= before; now = Pieces())
            m_pieces.wait(now, std::memory_order_acquire);
        std::lock_guard lock(m_stampLock);
        return Clock::time_point(Clock::duration(m_stamps[size_t(before)]));
    }

private:
    QByteArray Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toLocal8Bit(); }

    bool WriteConfig() const
    {
        QFile config(QString::fromLocal8Bit(Path("bench.conf")));
        return config.open(QIODevice::WriteOnly) &&
               config.write("begin remote\n name BENCH\n flags RAW_CODES\n eps 30\n aeps 100\n gap " +
                            QByteArray::number(m_gapUs) + "\n begin raw_codes\n  name POWER\n   " + m_rawCode +
                            "\n end raw_codes\nend remote\n") > 0;
    }

    bool Spawn(const QByteArray& lircd)
    {
        const QByteArray device = Path("out");
        const QByteArray socket = Path("lircd.sock");
        const QByteArray pidFile = Path("lircd.pid");
        const QByteArray config = Path("bench.conf");
        const char* argv[] = {lircd.constData(), "--nodaemon",        "--driver=file",     "--device",
                              device.constData(), "--output",         socket.constData(), "--pidfile",
                              pidFile.constData(), "--logfile=/dev/null", config.constData(), nullptr};
        return ::posix_spawn(&m_pid, lircd.constData(), nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
    }

    void Drain()
    {
        char chunk[4096];
        while (!m_stop) {
            const ssize_t n = ::read(m_fifo, chunk, sizeof chunk);
            if (n < 0 && errno == EAGAIN)
                continue;
            if (n <= 0)
                return;
            const Clock::rep arrival = Clock::now().time_since_epoch().count();
            {
                std::lock_guard lock(m_stampLock);
                m_stamps.push_back(arrival);
            }
            m_pieces.fetch_add(1, std::memory_order_release);
            m_pieces.notify_all();
        }
    }

    QByteArray m_rawCode;
    int m_gapUs = 0;
    QTemporaryDir m_dir;
    pid_t m_pid = 0;
    int m_fifo = -1;
    int m_client = -1;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_pieces{0};
    mutable std::mutex m_stampLock;
    std::vector<Clock::rep> m_stamps; // when each piece was read
};
