#pragma once
// Satellites for the master to find and send to, speaking the satellite side of the protocol: a listener for
// the search broadcast, and per satellite endpoints, each a UDP socket that sends the replies and a TCP
// listener on the same address and port that takes transfers ("Ready", "ACK" per received piece) and match
// requests ("OK"). One thread serves everything, a connection at a time, as the master sends one at a time.
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// How a satellite's endpoint answers a transfer.
struct FakeSatelliteBehaviour {
    bool bListen = true; // false: nothing listens on the port, a connection is refused
    int nAckPieces = -1; // pieces acknowledged before it falls silent; -1 every one
};

class CFakeSatellites
{
public:
    using Behaviour = FakeSatelliteBehaviour;
    // What one connection brought.
    struct Session {
        int nEndpoint = -1;
        QByteArray request; // the first message
        QList<int> pieces;  // the sizes of the data that followed, as received
        QByteArray data;
    };

    // Listens for the search on every address of the port.
    explicit CFakeSatellites(quint16 discoveryPort);
    ~CFakeSatellites();
    CFakeSatellites(const CFakeSatellites&) = delete;
    CFakeSatellites& operator=(const CFakeSatellites&) = delete;

    // A new endpoint on address (a free port); its index. Call before Start.
    int AddEndpoint(const QString& address, Behaviour behaviour = {});
    quint16 Port(int endpoint) const;
    // Called on the fake's thread for each search request, with its number from 1.
    void OnRequest(std::function<void(int nRequest)> handler);
    void Start();

    // Sends a reply datagram from the endpoint to the sender of the last search request.
    void Reply(int endpoint, const QByteArray& text);
    // Sends datagrams from the endpoint to the last requester until the fake ends.
    void Flood(int endpoint, const QByteArray& text);

    int Requests() const { return m_nRequests; }
    // The connections ended so far, once there are at least count of them (or after 10 s without).
    QList<Session> Sessions(int count = 0) const;

private:
    struct Endpoint {
        int udp = -1;
        int tcp = -1;
        quint16 port = 0;
        Behaviour behaviour;
    };
    void Run();
    void Serve(int endpoint, int connection);

    int m_hub = -1;
    int m_stopFd = -1;
    QList<Endpoint> m_endpoints;
    std::function<void(int)> m_onRequest;
    std::atomic_int m_nRequests = 0;
    std::atomic_bool m_bStop = false;
    QByteArray m_lastRequester; // a sockaddr_in
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_sessionEnded;
    QList<Session> m_sessions;
    std::thread m_thread;
    std::thread m_flood;
};
