#pragma once
// The driver of an iTach IR gateway on the network (interface type 13): the serial worker's send, learn and
// repeat logic over the gateway's TCP link. A signal goes out as the "sendir" line the signal's encoder
// writes, addressed to each IR connector of the zone it is sent to; the gateway's connectors are the zones
// (from 1; zone 0 is every IR output). Learning asks the gateway's learner for one "sendir" line.
//
// Threads: the worker does all link traffic once open; Open and Close run on the user-interface thread
// while the worker is not running; the zone queries may come from any thread.
#include "drivers/GCITACH_NET.h"
#include "drivers/Serial_IO.h"

// The port handle of an open iTach driver: it has no port of its own.
constexpr PORT_HANDLE kItachPortHandle = 255;

class CGCITACH_IO : public CSerial_IO
{
public:
    // The clock paces the worker's waits and the repeat timing.
    explicit CGCITACH_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    ~CGCITACH_IO() override;

    // Stops the worker and closes the link. 0.
    DWORD Close() override;
    // The address and why no gateway could be used there.
    QString OpenFailure() const override;
    // 46080 ticks a second: the signal's own timing.
    int GetTimeBase() override;
    // The gateway's connectors (at most 12), IR outputs or not.
    int GetZoneCount() override;
    // Whether connector nZone + 1 is an IR output.
    BOOL IsZoneUsable(int nZone) override;
    // The repeat part (segment -3), twice per send when the signal has one, else the whole signal three
    // times. Repeats only for a device sending to one zone: first waits while the signal plays.
    BOOL GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment) override;
    // The pause between repeats: a quarter of the signal's duration with a repeat part, else a half.
    void BeginRepeat(CIRSignal* pSig) override;
    // Takes an answer that has come, then pauses.
    void WaitRepeatGap() override;

protected:
    // Sends the "sendir" line once per IR connector of the zone, each with its address and a new id, first
    // connecting again when the link is closed. TRUE when a line went out; FALSE, said on stderr, when no
    // link could take a line.
    BOOL Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n) override;
    // In learning, reads the learned line (30 ms); TRUE when it came whole. Otherwise reads nothing.
    BOOL ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun) override;
    // In learning, the room the learned line takes (waiting up to 100 ms), 0 before it came; once it has
    // been read, or the learner did not answer, the learn limit, so that the capture ends.
    DWORD GetBytesWaiting(PORT_HANDLE hPort) override;
    void SetTransmitParams(int nCarrier, int nRepeat, int nZone) override;
    // In learning, starts the gateway's learner.
    void StartReceive(BOOL bHighBand) override;
    // Stops the gateway's learner.
    void StopReceive() override;
    // Waits for the answers to the lines just sent, about 10 s at most or until the driver stops; what is
    // still missing is forgotten. TRUE.
    BOOL WaitTransmitDone(PORT_HANDLE hPort) override;
    void OnCaptureGap(int nFFRun) override;
    // FALSE: the gateway sends nothing unasked outside learning, so an idle worker has nothing to read.
    BOOL PollsPortWhenListening() override;
    // Connects to the address; kItachPortHandle, or INVALID_PORT_HANDLE with the last error
    // IOSTATUS_PORT_OPEN_FAILED (no connection) or IOSTATUS_INIT_FAILED (no answer, or no IR output).
    PORT_HANDLE OpenPort(const QString& port) override;

    bool IsLearning() const { return m_nState == STATE_LEARN; }
    // Says on stderr that a send found no link. FALSE.
    BOOL NotSent();

    CGCITACH_NET m_Net;
    int m_nRepeat = 0;
    int m_nZone = 0;
    int m_nCarrier = 0;
    int m_nOutstanding = 0;        // lines sent and not yet answered
    bool m_bLearnLineRead = false; // the learner gave no answer, or its line has been read
    WORD m_wSendId = 0;            // id of the next "sendir" line; wraps
    unsigned m_nDurationMs = 0;    // of the signal being repeated
    unsigned m_nRepeatGap = 0;     // ms between repeats
    QByteArray m_sendLine;         // the "sendir" line being sent; its room is kept
};
