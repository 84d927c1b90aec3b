#pragma once
// The TCP link to an iTach IR gateway: one socket to port 4998 of a dotted IPv4 address (host names are not
// looked up), the gateway's table of IR connectors read once per connection, and its text answers taken
// line by line. Commands are ASCII lines ending in CR; answers end in CR or LF, and several that arrive
// together, or one that arrives in pieces, still come out one line each.
//
// Threads: the driver's worker uses the link; connecting at open and closing run on the user-interface
// thread while the worker is not running. The connector table may be read from any thread: the worker
// reads it anew when it reconnects after a failed send.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <mutex>

constexpr quint16 kItachTcpPort = 4998;
constexpr int kItachMaxConnectors = 12;
// Room of the line buffer with its terminating 0: longer text without an end is taken in pieces.
constexpr int kItachLineSize = 2048;

// Connector modes.
constexpr int ITACH_MODE_UNKNOWN = -1;
constexpr int ITACH_MODE_NOT_IR = 0; // a sensor or any other use
constexpr int ITACH_MODE_IR = 1;
constexpr int ITACH_MODE_BLASTER = 2;

struct ITACH_CONNECTOR {
    int nModule = -1; // -1 ends the table
    int nConnector = 0;
    int nMode = ITACH_MODE_UNKNOWN;
    bool operator==(const ITACH_CONNECTOR&) const = default;
};

using ITACH_CONNECTOR_TABLE = std::array<ITACH_CONNECTOR, kItachMaxConnectors>;

// Results of CGCITACH_NET::Connect.
constexpr int ITACH_CONNECTED = 0;
constexpr int ITACH_NO_CONNECTION = -1; // no such address, refused, or no connection within 5 s
constexpr int ITACH_NOT_USABLE = -2;    // no answer to the opening commands, or no IR output

// Results of CGCITACH_NET::ReadLine.
constexpr int ITACH_LINE_READ = 0;
constexpr int ITACH_LINE_NONE = -1;    // time-out with nothing received
constexpr int ITACH_LINE_PARTIAL = -2; // time-out with part of a line received (kept for the next call)
constexpr int ITACH_LINE_FAILED = -3;  // the link failed or the gateway closed it
constexpr int ITACH_LINE_CUT = -4;     // the line did not fit the caller's buffer

// SendCommand's result when the text could not be sent.
constexpr int ITACH_SEND_FAILED = -1;

// Results of CGCITACH_NET::WaitResponse.
constexpr int ITACH_ANSWER_COMPLETE = 1;
constexpr int ITACH_ANSWER_BUSY = 0;
constexpr int ITACH_ANSWER_NONE = -1;

class CGCITACH_NET
{
public:
    CGCITACH_NET();
    virtual ~CGCITACH_NET();
    CGCITACH_NET(const CGCITACH_NET&) = delete;
    CGCITACH_NET& operator=(const CGCITACH_NET&) = delete;

    // Closes any link, connects to address:4998 (at most 5 s), asks the gateway's version and devices and
    // the mode of each IR connector. ITACH_CONNECTED, ITACH_NO_CONNECTION or ITACH_NOT_USABLE; the link stays
    // open only when connected, and the address is then kept for reconnecting.
    int Connect(const QString& address);
    // Why the last Connect failed: the address and the system's reason; empty after a success.
    QString Failure() const { return m_strFailure; }
    // The address of the last connection; empty before one.
    QString Host() const { return m_strHost; }
    void Disconnect();
    BOOL IsConnected() const { return m_hSocket >= 0; }

    // Connects again to the address of the last connection; true when connected.
    bool Reconnect();
    // Sends the text as it is. A failed send, or one on a link the gateway has closed, connects again to the
    // kept address and sends the text once more; ITACH_SEND_FAILED when no link takes it. With an answer
    // buffer, reads one line into it (1000 ms; at most nSize bytes with the terminating 0) and returns its
    // length, 0 when none came.
    int SendCommand(const QByteArray& text, char* pAnswer, int nSize);
    // Whether the last SendCommand got a non-empty answer.
    BOOL GotReply() const { return m_bGotReply; }

    // Waits for a complete line: nTimeoutMs while nothing of it has come, then 1000 ms for its rest. With
    // a buffer the line is taken: copied with a terminating 0 (cut to nSize - 1 characters with
    // ITACH_LINE_CUT), *pLength its characters copied. Without one the line stays for the next call and
    // *pLength gives its characters. Empty lines are skipped. An ITACH_LINE_ result.
    int ReadLine(char* pBuf, int nSize, int* pLength, int nTimeoutMs);

    // Examines answers to "sendir" lines, reading a line (10 ms) whenever the text read before is done:
    // "busyIR" gives ITACH_ANSWER_BUSY, "completeir" ITACH_ANSWER_COMPLETE; "ERR" answers are passed over.
    // A round that reads nothing uses up one of nTries; ITACH_ANSWER_NONE when they run out. The id of an
    // answer is not compared.
    int WaitResponse(int nTries);
    // Takes answers with WaitResponse(1) until n calls found none; how many answers were taken.
    int CountResponses(int n);

    // The connector table of the last connection that listed its devices (module -1 ends it).
    ITACH_CONNECTOR_TABLE Connectors() const;
    // Entries before the end of the table.
    int ConnectorCount() const;
    // The three numbers of the gateway's "getversion" answer.
    std::array<int, 3> Version() const { return m_anVersion; }

private:
    int OpenSocket(const QString& address);
    // Keeps the reason for a failed connection; ITACH_NO_CONNECTION.
    int FailOpen(const QString& address, const QString& reason);
    // The opening commands on a fresh link, which never reconnect: ITACH_CONNECTED or ITACH_NOT_USABLE.
    int ReadGateway();
    // Sends a command and reads its answer line without reconnecting; empty when none came.
    QByteArray Exchange(const QByteArray& text);
    QList<ITACH_CONNECTOR> ReadDevices(const QByteArray& firstLine);
    // Asks the mode of each connector, removing and expanding entries; true when one is an IR output.
    bool ReadModes(QList<ITACH_CONNECTOR>& table);
    void PublishTable(const QList<ITACH_CONNECTOR>& table);
    bool SendAll(const QByteArray& text);
    bool LinkDropped();
    // Moves the first line of the received text into m_line; false when none is complete yet.
    bool TakeLine();
    int FillLine(int nTimeoutMs);
    int Examine();

    mutable std::mutex m_csTable;
    ITACH_CONNECTOR_TABLE m_aConnectors{}; // under m_csTable
    int m_hSocket = -1;
    QString m_strFailure;
    std::array<int, 3> m_anVersion{};
    bool m_bGotReply = false;
    bool m_bLinkDown = false;  // a read met the end of the stream or an error
    bool m_bLineReady = false; // m_line holds a complete line
    QByteArray m_received;     // received text not yet taken as lines
    QByteArray m_line;
    QString m_strHost;
    QByteArray m_pending; // answer text still to examine; empty when none
};
