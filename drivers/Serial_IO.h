#pragma once
// The working base of the IR interface drivers, and the driver of the type-1 serial interface itself: a
// port, one worker thread that receives, learns and sends, a capture buffer, a ring of received signals
// and a send queue. Drivers of particular devices replace the port operations, the transmit, the receive
// arming and the hold-to-repeat timing below while keeping the one worker loop.
//
// Worker states: idle (1) arms or stops the receiver and moves on when bytes wait (receive, 3) or a queued
// send is ready (send, 4, which goes first); learn (2) is entered by StartLearn from any state and left only
// by EndLearn. The worker moves from a state only while it still holds that state, so a learn request never
// gets overwritten by the end of a receive or send.
//
// Passes: one every 10 ms while the worker has something to watch (a receive, a learn, sends, a listening
// port); idle with nothing queued and nothing to read it waits without passes. Sending ends as soon as nothing
// is queued, so after the last send only the pass that rearms the receiver follows: at once when no window
// listens (stopping the receiver catches nothing), else after the pass's pause. A stop, a queued send that is
// ready, a new receive window or a learn ends the wait at once; a ready send goes out in the idle pass that
// finds it.
//
// Threads: the worker runs every state step and all port I/O. The user-interface thread calls Open, Close,
// GetReceivedSignal, SetReceiveWindow and the learn operations; any thread calls SendSignal. m_csReceive
// guards the learn target, the capture count and the receive ring. A send works on a copy of its signal, taken
// before any I/O, so destroying the signal or its button never waits for the device.
#include "drivers/Base_IO.h"
#include "drivers/IRSignal.h"
#include "drivers/SignalSendQueue.h"
#include "platform/SerialPort.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// To the receive window: a signal waits in the driver's ring (take it with GetReceivedSignal). lParam the
// driver's DONGLE_SLOT.
constexpr UINT UM_SIGNAL_RECEIVED = WM_USER + 12;

// What OpenPort returns and the port operations take back: the serial base hands out its own serial port
// object; drivers without a COM port return a fixed value or one of their transport. A handle is a token
// only the driver that made it reads; nothing closes it as a file descriptor.
using PORT_HANDLE = quintptr;
constexpr PORT_HANDLE PORT_NONE = 0;                         // not opened yet
constexpr PORT_HANDLE INVALID_PORT_HANDLE = ~PORT_HANDLE(0); // opening failed

// n times the driver poll interval, in ms.
DWORD MinSleepMs(int n);

constexpr int kReceiveRingSize = 100;
constexpr int kCaptureSize = 6100;

class CSerial_IO : public CBase_IO
{
public:
    enum : DWORD { STATE_IDLE = 1, STATE_LEARN = 2, STATE_RECEIVE = 3, STATE_SEND = 4 };

    // The clock paces the worker's waits; the timer service (none: the queue's own threads) runs the send
    // queue's holds.
    explicit CSerial_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    // Closes the driver when still open. A derived driver whose operations the worker calls must Close in
    // its own destructor, while those operations still exist.
    ~CSerial_IO() override;

    // Opens the slot's Port with OpenPort; the system's last error when that fails, else starts the worker
    // (StartWorker's result).
    DWORD Open(DONGLE_SLOT* pSlot) override;
    // The oldest signal of the ring, which the caller owns; NULL when none or the port failed to open.
    CIRSignal* GetReceivedSignal() override;
    // Stops and joins the worker, closes the serial port this base opened and deletes the signals nobody
    // took. 0.
    DWORD Close() override;
    // Rearms the receiver on the slot's band; after it returns nothing more is posted to the previous window.
    CMessageTarget* SetReceiveWindow(CMessageTarget* pWnd) override;
    // Decodes the capture into the learn target (when set), then back to idle and a 100-ms pause.
    void EndLearn() override;
    // Starts a new capture for pTarget from whatever state the worker is in; the learn limit in bytes.
    int StartLearn(CIRSignal* pTarget, int nBand) override;
    // Bytes captured, the limit once the capture is full; 0 outside learning.
    int GetLearnProgress() override;
    // 30720 samples a second.
    int GetTimeBase() override;
    // Bands 0 (and below) and 1: the slot's TXLoBand and TXHiBand; 3: 0; others a carrier of nBand kHz.
    int GetCarrier(int nBand) override;
    // Queues with a delay of nDelayFactor × 5 ms; 0 without queuing when the port failed to open.
    int SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE nDelayFactor, BYTE nBand,
                   BOOL bWait, int nSegment, int nRepeat, int nZone) override;
    int RemoveDevice(ISendDevice* pDev) override;

protected:
    // Hooks of derived drivers; the base's port operations act on the serial port it opened and do nothing
    // (or fail) for any other handle. All run on the worker unless said otherwise.

    // After the worker stops / before its first pass.
    virtual void OnWorkerExit();
    virtual void OnWorkerStart();
    // After the last repeat of a held button. TRUE.
    virtual BOOL EndRepeat(PORT_HANDLE hPort);
    // Resets the worker's state and starts it (on the opening thread). 0, or an error when no thread could
    // be started.
    virtual DWORD StartWorker();
    // Drops unread input, writes the bytes and waits until they are sent. TRUE when all were written.
    virtual BOOL Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n);
    // Reads up to n bytes; *pFFRun counts the 0xFF bytes in a row at the end of what was read so far.
    virtual BOOL ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun);
    // Bytes received and not read; 0 when the port reported line errors on 50 queries in a row.
    virtual DWORD GetBytesWaiting(PORT_HANDLE hPort);
    // Before each transmission with the carrier (divider of 8 MHz), repeat count and zone of the send.
    virtual void SetTransmitParams(int nCarrier, int nRepeat, int nZone);
    // Arms the receiver (band 0/1, or the learn band) / stops it. Base: drop the unread input.
    virtual void StartReceive(BOOL bHighBand);
    virtual void StopReceive();
    // After a transmission; FALSE when the device reported a failure. TRUE.
    virtual BOOL WaitTransmitDone(PORT_HANDLE hPort);
    // A learn capture met a silence of nFFRun bytes (longer than the slot's RXStop) or filled up.
    virtual void OnCaptureGap(int nFFRun);
    // Whether a receive window makes the idle worker look at the port every pass. TRUE.
    virtual BOOL PollsPortWhenListening();
    // For tests: the idle worker has just taken whether it listens and whether to rearm. Nothing.
    virtual void OnListenChangeTaken();
    // Opens the port named by the slot (on the opening thread): "COM<n>" or a device path, 38400 baud, 8
    // data bits, no parity, 1 stop bit, raw, no flow control, DTR and RTS off. INVALID_PORT_HANDLE with the
    // last error set when it fails.
    virtual PORT_HANDLE OpenPort(const QString& port);

    // The serial port behind a handle this base made, else null; the handle of the base's port.
    CSerialPort* SerialPortOf(PORT_HANDLE hPort);
    PORT_HANDLE SerialPortHandle();
    // Closes the base's port and fails an opening with the error.
    PORT_HANDLE FailSerialOpen(DWORD error);
    // Up to nAttempts calls of attempt, nGapMs apart: the first handle it opens, else INVALID_PORT_HANDLE with
    // the error its last call left.
    PORT_HANDLE OpenInAttempts(int nAttempts, DWORD nGapMs, const std::function<PORT_HANDLE()>& attempt);

    IClock& m_clock;
    CWakeEvent m_wake; // ends the worker's wait; outlives the queue, whose holds set it
    PORT_HANDLE m_hPort = PORT_NONE;
    CSerialPort m_port;
    std::mutex m_csReceive;
    CIRSignal* m_pLearnTarget = nullptr; // not owned
    std::array<BYTE, kCaptureSize> m_abCapture{};
    int m_nCaptured = 0;
    std::atomic<DWORD> m_nState{STATE_IDLE};
    std::atomic<bool> m_bStop{false};
    CSignalSendQueue m_queue;
    std::array<std::unique_ptr<CIRSignal>, kReceiveRingSize> m_apReceived;
    int m_nReceiveWrite = 0;
    int m_nReceiveRead = 0;
    DONGLE_SLOT* m_pSlot = nullptr; // the application's; read live
    std::atomic<BOOL> m_bHighBand{false};
    std::atomic<int> m_nLearnBand{0};
    std::atomic<BOOL> m_bRearm{true}; // set with a new window under m_csWindow, taken with it by the worker
    BOOL m_bCaptureFull = false;
    WORD m_nLearnLimit = 6000;
    WORD m_nReceiveLimit = 6000;
    int m_nIdleLimit = 10; // empty receive passes that end receiving

private:
    // The worker's locals, kept from pass to pass.
    struct WORKER {
        WORKER() { copy.KeepLastEncoding(); }
        QByteArray encode = QByteArray(2048, '\0');
        CIRSignal copy; // of the signal being sent; its encoding serves the same signal's next send
        DWORD nFFRun = 0;
        int nIdleSend = 0;
        int nIdleReceive = 0;
        DWORD nPrevState = 0;
    };
    struct LISTEN_CHANGE {
        bool bListening;
        bool bRearm;
    };
    // Where the next read goes; the epoch changes whenever a capture restarts.
    struct CAPTURE_POS {
        int nCaptured;
        unsigned nEpoch;
    };

    void WorkerMain();
    // Waits ms before the next pass, or without limit when there is nothing to watch, unless a wake-up
    // calls for a pass sooner; not at all when the next pass only stops the receiver of nobody listening.
    void WaitForPass(DWORD ms);
    bool NeedsPasses();
    // Whether a wake-up in a wait begun in nState calls for a pass now.
    bool CallsForPass(DWORD nState);
    // Wakes the worker after the caller changed what it waits for.
    void WakeWorker();
    void IdleStep(WORKER& w);
    void LearnStep(WORKER& w);
    void ReceiveStep(WORKER& w);
    void EndFrame();
    void SendStep(WORKER& w);
    // Sends the head entry of buffer i (none when below 0).
    void SendFrom(WORKER& w, int i);
    // Back to idle, the receiver to be rearmed.
    void EndSending();
    void EndSendingWhenNoneQueued();
    // Sends the repeat part while the entry's button is held, when the driver repeats the signal. False
    // when the repeat part gives nothing to send.
    bool RepeatWhileHeld(WORKER& w, int i, CIRSignal* pSig, int nCarrier, int nZone);
    int EncodeInto(WORKER& w, CIRSignal* pSig, int* pCarrier, int* pRepeat, int nSegment);
    // Leaves state `from` for `to` unless someone has put the worker in another state meanwhile.
    bool MoveState(DWORD from, DWORD to);

    CAPTURE_POS CapturePos();
    DWORD ReadIntoCapture(WORKER& w, DWORD nWanted);
    void RestartCapture();
    // Under m_csReceive: decodes the capture into the free ring slot; false when the ring is full.
    bool StoreReceived();
    void PostReceived();
    bool IsListening();
    // Whether a window is set, and the rearm request, which it clears: read together.
    LISTEN_CHANGE TakeListenChange();
    void ClearReceived();
    LONG RXStop() const;

    std::mutex m_csWindow; // taken while posting, so SetReceiveWindow ends posts to the old window
    CMessageTarget* m_pReceiveWnd = nullptr;
    unsigned m_nCaptureEpoch = 0; // under m_csReceive
};
