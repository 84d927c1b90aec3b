#pragma once
// A scripted iTach IR gateway on loopback TCP port 4998, speaking the gateway's text protocol. Each fake
// listens on an address of its own in 127.0.0.0/8, so tests running side by side do not meet. One client
// at a time; a dropped client may connect again. Commands are answered on the fake's thread:
//   "getversion"      the version text
//   "getdevices"      the device lines and "endlistdevices"
//   "get_IR,m:c"      the mode line set for m:c, else "IR,m:c,IR"
//   "sendir,m:c,id,…" "completeir,m:c,id", "busyIR,m:c,id", "ERR_m:c,id" or nothing (SetSendirAnswer)
//   "get_IRL"         "IR Learner Enabled", then the learned line when one is set
//   "stop_IRL"        "IR Learner Disabled"
// A handler may answer any line first. Every answer is written in one piece (so the answers of one
// command arrive together), or in pieces of a set size with a pause between them. Answers can be held back
// as long as a test needs, with the client kept waiting.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Binds a socket listening with the backlog to port 4998 of an unused address 127.x.y.z, which it names;
// -1 when none could be had.
int ListenOnItachPort(QString& address, int backlog);
// The same on port 4998 of the address given; -1 when it cannot be had.
int ListenOnItachAddress(const QString& address, int backlog);

class CFakeItach
{
public:
    using Ms = std::chrono::milliseconds;
    enum class SendirAnswer { Complete, Busy, Error, ErrorThenComplete, Silent };
    // The answer to a line (CR and LF included as they go out), or nullopt for the gateway's own.
    using Handler = std::function<std::optional<QByteArray>(const QByteArray& line)>;

    CFakeItach();
    ~CFakeItach();
    CFakeItach(const CFakeItach&) = delete;
    CFakeItach& operator=(const CFakeItach&) = delete;

    bool IsListening() const { return m_listen >= 0; }
    // The dotted address to connect to (port 4998).
    QString Address() const { return m_address; }

    void SetVersion(const QByteArray& answer);
    // Lines such as "device,1,3 IR", without their CR.
    void SetDevices(const QList<QByteArray>& lines);
    // The answer line to "get_IR,<connector>" (connector "m:c"), without its CR.
    void SetConnectorAnswer(const QByteArray& connector, const QByteArray& answer);
    void SetSendirAnswer(SendirAnswer answer);
    void SetLearnedLine(const QByteArray& line);
    void SetHandler(Handler handler);
    // Answers go out in pieces of this many bytes, 30 ms apart; 0 writes each answer whole.
    void SetPieceSize(int bytes);
    // When the fake closes its client: as soon as it connects, or after each answer is written.
    enum class HangUp { Never, OnAccept, AfterAnswer };
    void SetHangUp(HangUp when);
    // Stop listening, so that connections are refused (the client is closed), or listen again on the same
    // address; returns once done, true when listening is as asked.
    bool SetRefusing(bool refuse);
    // While held, lines are taken but not answered, and the client is kept waiting as by a gateway that is
    // slow to answer: an empty line (which answers nothing) every 50 ms, so that no wait for an answer runs
    // out. Let go, the lines that came meanwhile are answered in order.
    void HoldAnswers(bool hold);

    // Writes bytes to the client now.
    void Send(const QByteArray& bytes);
    // Closes the client's connection and waits until it is closed.
    void DropClient();

    // Every line received (without its CR), in order, over all connections.
    QList<QByteArray> Lines() const;
    // Lines starting with the prefix.
    QList<QByteArray> LinesStartingWith(const QByteArray& prefix) const;
    // Waits until count lines starting with the prefix have come; true when they did.
    bool WaitForLines(const QByteArray& prefix, int count, Ms timeout = Ms(10000)) const;
    int Connections() const { return m_connections.load(); }

private:
    void Run();
    void Accept();
    void ReadClient();
    void CloseClient();
    void Answer(const QByteArray& line);
    QByteArray DefaultAnswer(const QByteArray& line);
    QByteArray SendirAnswerTo(const QByteArray& line);
    void Write(const QByteArray& bytes);
    void ApplyRefusing();
    // While held: keeps the client waiting; let go: answers what was held.
    void ServeHeld();

    std::atomic_int m_listen = -1;
    int m_client = -1; // used on the fake's thread only
    QString m_address;
    QByteArray m_input;
    std::thread m_thread;
    std::atomic_bool m_stop = false;
    std::atomic_bool m_drop = false;
    std::atomic_bool m_refuse = false;
    std::atomic_bool m_refusing = false; // as applied by the fake's thread
    std::atomic_int m_connections = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QByteArray m_version = "710-1005-05";
    QList<QByteArray> m_devices{"device,0,0 ETHERNET", "device,1,3 IR"};
    QMap<QByteArray, QByteArray> m_connectorAnswers;
    SendirAnswer m_sendirAnswer = SendirAnswer::Complete;
    QByteArray m_learnedLine;
    Handler m_handler;
    int m_pieceSize = 0;
    HangUp m_hangUp = HangUp::Never;
    QByteArray m_outgoing; // written by Send, sent by the fake's thread
    bool m_hold = false;
    QList<QByteArray> m_held;                         // lines not yet answered; the fake's thread's
    std::chrono::steady_clock::time_point m_lastKept; // of the last empty line; the fake's thread's
    QList<QByteArray> m_lines;
};
