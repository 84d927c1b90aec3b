#pragma once
// Watches the sockets of parked requests for their client's hang-up, which the HTTP library does not look
// for while a connection is parked: a long poll whose browser has gone is let go at once instead of holding
// its connection until its answer falls due.
#include <QtGlobal>

#include <functional>
#include <thread>

class CHangupWatch
{
public:
    // Called on the watch's own thread with the id a hung-up socket was watched under.
    using Notice = std::function<void(quint64 qwId)>;

    CHangupWatch();
    ~CHangupWatch();
    CHangupWatch(const CHangupWatch&) = delete;
    CHangupWatch& operator=(const CHangupWatch&) = delete;

    // Starts the watch's thread. False when the system gave no epoll or eventfd: nothing is reported then.
    bool Start(Notice notice);
    // Ends the watch's thread; no notice comes after it returns. Sockets stay watched for the next Start.
    void Stop();
    // Reports the socket's hang-up once, under that id (not 0). The socket must stay open until Forget. Any
    // thread, also while stopped.
    void Watch(int fd, quint64 qwId);
    void Forget(int fd);

private:
    void Run();

    const int m_epoll; // for the object's life, so that any thread may use it
    const int m_wake;
    Notice m_notice;
    std::thread m_thread;
};
