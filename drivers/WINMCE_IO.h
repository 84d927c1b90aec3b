#pragma once
// The driver of a Media Center IR transceiver (interface type 15). A separate service on this computer talks
// to the receiver; the driver is its HTTP client: every operation is one request under "/QVN4MCE/". It keeps
// the serial worker, whose transport steps become requests: a send is a SendIR with the type-15 transmit
// buffer, learning is a chain of LearnIR long polls ended by ExitLearnIR.
//
// Threads: the open runs on the opening thread before the worker starts, the close after it has stopped;
// every other request is made by the worker.
#include "drivers/Serial_IO.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <memory>

class CHttpClient;
struct HTTP_ANSWER;

struct MCE_TIMEOUTS {
    int nConnectMs = 2000;
    int nRequestMs = 5000;
    // A LearnIR answer is awaited this long; no answer by then counts as "still learning".
    int nLearnPollMs = 10000;
};

class CWINMCE_IO : public CSerial_IO
{
public:
    static constexpr char kDefaultService[] = "http://localhost:3001";

    explicit CWINMCE_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr,
                        const QString& service = QString::fromLatin1(kDefaultService), MCE_TIMEOUTS timeouts = {});
    ~CWINMCE_IO() override;

    // Stops the worker, closes the receiver at the service and drops the connection.
    DWORD Close() override;
    // Timings in microseconds.
    int GetTimeBase() override;
    // The repeat part three times when the signal has one, else the whole signal once.
    BOOL GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment) override;
    // 10 ms between repeats of a signal with a repeat part, else 40.
    void BeginRepeat(CIRSignal* pSig) override;
    void WaitRepeatGap() override;

    // The receiver name the service gave, and its capability words (kept, not interpreted).
    QString ReceiverName() const { return m_strReceiverName; }
    std::array<DWORD, 10> Capabilities() const { return m_adwCaps; }

protected:
    // Sends the buffer with the port mask of the zone and the carrier period filled in; FALSE when the
    // receiver is not open (after one reconnect try, at most every few seconds).
    BOOL Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n) override;
    // Hands the learned answer to the capture, once.
    BOOL ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun) override;
    // In learning: one LearnIR exchange; the learned length, or the capture's capacity once it was handed over.
    DWORD GetBytesWaiting(PORT_HANDLE hPort) override;
    void SetTransmitParams(int nCarrier, int nRepeat, int nZone) override;
    void StartReceive(BOOL bHighBand) override;
    void StopReceive() override;
    // Reads the SendIR answer; a failure reopens the receiver at the service.
    BOOL WaitTransmitDone(PORT_HANDLE hPort) override;
    void OnCaptureGap(int nFFRun) override;
    // Up to four connect attempts; INVALID_PORT_HANDLE with IOSTATUS_PORT_OPEN_FAILED (no service) or
    // IOSTATUS_INIT_FAILED (the service answered, the receiver did not open).
    PORT_HANDLE OpenPort(const QString& port) override;

private:
    enum class Link { Open, NoService, NoReceiver };

    // Makes the request now and keeps its answer for ReadAnswer; the error when it could not be made.
    DWORD SendRequest(const char* command, const QByteArray& body = {});
    // The answer of the request sent last, when it came with at least nMin body bytes.
    bool ReadAnswer(HTTP_ANSWER& answer, qsizetype nMin);
    Link ConnectSequence(const QString& port);
    void CloseDongle();
    // Closes and opens the receiver again with the port text of the open.
    void Reconnect();
    // The connect sequence again with the port text of the open; true when the receiver opened.
    bool ConnectAgain();
    // A closed receiver is opened again, at most once every few seconds.
    bool EnsureOpen();
    DWORD LearnExchange();

    MCE_TIMEOUTS m_timeouts;
    QString m_strService;
    std::unique_ptr<CHttpClient> m_pHttp;
    std::unique_ptr<HTTP_ANSWER> m_pAnswer; // of the request sent last, until read
    bool m_bRequestSent = false;
    QByteArray m_learned;
    std::array<DWORD, 10> m_adwCaps{};
    bool m_bOpen = false;
    QString m_strReceiverName;
    QString m_strPort;
    bool m_bLearnRequestOut = false;
    bool m_bLearning = false;
    bool m_bLearnDone = false;
    int m_nRepeat = 0;
    int m_nZone = 0;
    int m_nCarrier = 0;
    DWORD m_nRepeatGap = 40;
    DWORD m_nLastReconnect = 0;
    bool m_bReconnectTried = false;
    std::atomic<bool> m_bAbortRequests{false};
};
