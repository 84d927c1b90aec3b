#pragma once
// Plays the Media Center receiver service on a loopback TCP port: HTTP/1.1, a thread per connection, answers
// scripted per command (the query after "/QVN4MCE/?"), every request written down. Answers given by default
// are those of a healthy service with a receiver; an answer may be delayed, or the connection dropped instead.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class CFakeMceService
{
public:
    struct Request {
        QByteArray verb;
        QByteArray command;
        QByteArray contentType;
        QByteArray expect;
        QByteArray body;
    };
    struct Reply {
        QByteArray body;
        std::chrono::milliseconds delay{0};
        bool bDrop = false; // close the connection without answering
    };

    CFakeMceService();
    ~CFakeMceService();

    QString BaseUrl() const;
    // The answer from now on / for the next request only (queued answers go first, in order).
    void SetReply(const QByteArray& command, const Reply& reply);
    void QueueReply(const QByteArray& command, const Reply& reply);
    std::vector<Request> Requests() const;
    std::vector<QByteArray> Commands() const;
    int Count(const QByteArray& command) const;
    bool WaitForCount(const QByteArray& command, int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    static QByteArray Word(quint32 value);
    // A LearnIR answer as the service gives it: the carrier field, the run count, the whole length (word 5),
    // the status (word 6), then the runs in microseconds, marks positive.
    static QByteArray LearnAnswer(quint32 status, quint64 carrier = 0, const std::vector<qint32>& runs = {});

private:
    void Serve();
    void ServeConnection(int fd);
    bool ReadRequest(int fd, QByteArray& pending, Request& request);
    Reply NextReply(const QByteArray& command);

    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_mutex;
    std::map<QByteArray, Reply> m_replies;
    std::map<QByteArray, std::deque<Reply>> m_queued;
    std::vector<Request> m_requests;
    std::thread m_thread;
    std::vector<std::thread> m_connections; // the serving thread's own
};

// A loopback port on which nothing listens: a connect is refused.
class CClosedPort
{
public:
    CClosedPort();
    ~CClosedPort();
    QString BaseUrl() const;

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
