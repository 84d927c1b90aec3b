#pragma once
// Sending the configuration to the satellite computers: a UDP broadcast finds them, the export stream is
// written once and sent to each over TCP in acknowledged chunks of 1024 bytes. The satellites can also be
// asked for their display proportions (match request).
//
// The broadcast's answers steer where the configuration goes, so only answers from the chosen interface's
// own subnet count, every field of an answer is checked, and the search has an overall deadline however many
// datagrams arrive. A satellite that cannot be reached is reported and the next one is tried.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <thread>

class QFile;

// Where and how long the master looks; the defaults are the program's, tests use their own.
struct CSatelliteSettings {
    QString strInterface; // empty: the first interface that is up, not loopback, can broadcast and has IPv4
    quint16 nDiscoveryPort = 3212;
    int nDiscoveryWaitMs = 3000;   // one wait for a datagram
    int nDiscoveryLimitMs = 12000; // the whole search, junk datagrams or not
    int nSettleMs = 500;           // the pause after the search
    int nIoTimeoutMs = 10000;      // connect, each send and each answer of a transfer
};

// The interface the master uses: its primary IPv4 address and mask, host order. Invalid when none qualifies.
struct CLocalInterface {
    QString strName;
    quint32 nAddress = 0;
    quint32 nMask = 0;

    bool IsValid() const { return nAddress != 0; }
    quint32 Broadcast() const { return (nAddress & nMask) | ~nMask; }
    // A host of the interface's subnet other than this one, its network and broadcast addresses.
    bool IsNeighbour(quint32 address) const;
};

// An IPv4 socket address, from host-order address and port.
sockaddr_in Ipv4Endpoint(quint32 address, quint16 port);

// name empty: the first interface that is up, not loopback, can broadcast and has an IPv4 address.
CLocalInterface GetLocalInterface(const QString& name);

// The texts of the messages on the wire.
inline constexpr char kDiscoveryRequest[] = "QVN4Master";
inline constexpr char kReplyTag[] = "QVN4Satellite";
inline constexpr char kTransferRequest[] = "QVN4Master,1";
inline constexpr char kTransferReady[] = "Ready";
inline constexpr char kChunkAck[] = "ACK";
inline constexpr char kMatchRequest[] = "QVN4Master,10";
inline constexpr char kMatchAnswer[] = "OK";
constexpr int kChunkBytes = 1024;
constexpr int kReplyBufferBytes = 2048; // a reply is read into this much, its first 2047 bytes are parsed

// The status texts' string ids.
enum : UINT {
    IDS_SAT_SENDING = 2334,
    IDS_SAT_SEND_FAILED = 2336,
    IDS_SAT_NONE_FOUND = 2343,
    IDS_SAT_FOUND = 2346,
    IDS_SAT_UPDATED = 2347,
    IDS_SAT_ABORTED = 2348,
    IDS_SAT_SENDING_TO = 2349,
    IDS_SAT_CANCELLING = 2350,
};

class CQVN4Master
{
public:
    // One satellite that answered the search.
    struct SatelliteInfo {
        QString m_strAddress; // the reply's sender, dotted decimal; the transfer connects there
        int m_nPort = 0;      // ... and to the reply's sender port
        QString m_strName;
        QString m_strField2;
        QString m_strId;
        QString m_strField4;
        QString m_strField5;
        int m_nWidth = 0; // the display's size; 0 when the reply does not tell it
        int m_nHeight = 0;
        QString m_strField8;
    };

    // A status message: the string id, a count (0 when none) and the satellite it is about (null when none).
    // Called on the send thread, and on the caller's thread for the cancel.
    using StatusSink = std::function<void(UINT id, int count, const SatelliteInfo* satellite)>;
    // Writes the export stream to path; false when nothing was written. The stop flag is set when the
    // program ends.
    using ExportWriter = std::function<bool(const QString& path, const std::atomic_bool* pStop, QString* pError)>;

    CQVN4Master(CSatelliteSettings settings, StatusSink status, ExportWriter writer, QString exportPath);
    ~CQVN4Master();
    CQVN4Master(const CQVN4Master&) = delete;
    CQVN4Master& operator=(const CQVN4Master&) = delete;

    // Starts the send thread: 0, or -1 when one runs already or it cannot be started.
    int StartSend();
    // Reports the cancel and turns what is left of the send into match requests: 0, -1 without a send thread.
    int CancelSend();
    // Waits for the send thread and forgets it: 0, -1 when there was none.
    int WaitSendEnd();
    // Every wait of the send thread ends at once (the program ends, or its window), and the thread is joined.
    void Stop();

    // Searches, then sends each satellite found the match request; the number sent it, -1 for a null list.
    int MatchSatellites(QList<SatelliteInfo>* list);
    // The satellites that answer within the time-out (per wait, ms) into the emptied list: their number, -1
    // when the socket cannot be set up or for a null list.
    int DiscoverSatellites(int timeoutMs, QList<SatelliteInfo>* list);
    // A reply datagram's fields into info; false when it is no satellite's reply or a field is malformed.
    static bool ParseReply(const QByteArray& datagram, SatelliteInfo* info);

    // The number of search requests sent so far.
    int RequestsSent() const { return m_nRequests; }

private:
    enum class Wait { Ready, TimedOut, Cancelled, Stopped };
    using Clock = std::chrono::steady_clock;

    void ClearCancel();
    void SendThreadProc();
    void SendToSatellites(const QList<SatelliteInfo>& satellites, QFile& file, int* pCompleted);
    int ConnectSatellite(const SatelliteInfo& satellite);
    bool SendFile(int fd, QFile& file);
    bool SendAll(int fd, const char* data, int size);
    bool ExpectReply(int fd, const char* expected);
    void SendMatchRequest(int fd);
    Wait WaitFor(int fd, short events, int timeoutMs, bool bCancelWakes) const;
    void Post(UINT id, int count = 0, const SatelliteInfo* satellite = nullptr) const;

    CSatelliteSettings m_settings;
    StatusSink m_status;
    ExportWriter m_writer;
    QString m_strExportPath;
    CLocalInterface m_interface;
    std::thread m_thread;
    std::atomic_bool m_bSending = false; // a send thread exists; the cancel may come from another thread
    std::atomic_bool m_bCancel = false;
    std::atomic_bool m_bStop = false;
    std::atomic_int m_nRequests = 0;
    int m_cancelFd = -1; // eventfds that wake the waits
    int m_stopFd = -1;
};
