#pragma once
// The driver of the X10 signal family and of the CM11A power-line interface on a COM port (4800 baud, 8N1):
// one worker thread sends the X10 entries of queued signals with the interface's checksum handshake and
// turns the interface's uploads into received signals. The USB X10 drivers derive from it and replace only
// the port operations, presenting their device to the worker as a CM11A (the upload dialogue below).
//
// Upload dialogue, as the worker speaks it and a deriving driver must answer it:
//  - GetBytesWaiting is non-zero when something is to be read; called while upload data is pending it puts
//    the dialogue back to its start, so that the worker reads the poll first;
//  - ReadPort at the start gives one byte: 0xA5 when a clock request is pending (which clears it), else 0x5A
//    when upload data is pending, else nothing;
//  - WritePort of 0xC3 moves to the length: the next ReadPort gives the length byte (data count + 1), the one
//    after it the mask byte followed by the data bytes, which ends the upload.
//
// Worker states: idle (1) reads a poll or clock request when bytes wait, else starts a ready send; receive
// (3) takes one upload and decodes it; send (4) sends one queued signal and, while its button is held, its
// repeat part. Every send is followed by a 100-ms pause; a failed send is tried 5 times in all, polls that
// interrupt it not counted, with a hold-off of 50 rounds between tries, in which the worker reads the
// interface and other devices' sends may go first.
//
// A CM11A port that fails (the device hung up or went away, as when it is unplugged) is closed and opened again
// when its node may be back: when the node arrives, and at the next send. A send that finds it still gone is a
// failed try like any other; an entry dropped after its last try is said on stderr.
//
// Threads: the worker does all port I/O, reopening included. The user-interface thread calls Open, Close,
// GetReceivedSignal, SetReceiveWindow and OnDeviceChange; any thread calls SendSignal.
#include "drivers/Base_IO.h"
#include "drivers/ReceiveRing.h"
#include "drivers/Serial_IO.h"
#include "drivers/SignalSendQueue.h"
#include "drivers/X10Upload.h"
#include "platform/SerialPort.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class CCmnd_IO : public CBase_IO
{
public:
    enum : DWORD { STATE_IDLE = 1, STATE_RECEIVE = 3, STATE_SEND = 4 };

    explicit CCmnd_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    // A derived driver whose port operations the worker calls must Close in its own destructor.
    ~CCmnd_IO() override;

    // The arrival of the node of the slot's port (a device path) has the worker open a failed port again. TRUE.
    BOOL OnDeviceChange(UINT nEvent, DEV_BROADCAST_HDR* pHdr) override;

    // Opens the slot's Port with OpenPort: the last error when that fails (IOSTATUS_PORT_OPEN_FAILED,
    // IOSTATUS_NOT_RECOGNIZED or a system error), else starts the worker and gives 0.
    DWORD Open(DONGLE_SLOT* pSlot) override;
    CIRSignal* GetReceivedSignal() override;
    // Stops and joins the worker and closes the port. 0.
    DWORD Close() override;
    // Listens with the slot's receive mode; after it returns nothing more is posted to the previous window.
    CMessageTarget* SetReceiveWindow(CMessageTarget* pWnd) override;
    // Repeat part: the last function and the addresses after it (segment -3). Waits 100 ms first, which
    // gives every send its pause.
    BOOL GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment) override;
    void BeginRepeat(CIRSignal* pSig) override;
    void WaitRepeatGap() override;
    // Queues without per-device delay; 0 without queuing when the port failed to open.
    int SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE nDelayFactor, BYTE nBand,
                   BOOL bWait, int nSegment, int nRepeat, int nZone) override;
    int RemoveDevice(ISendDevice* pDev) override;

protected:
    // Port operations, on the worker unless said otherwise. The base's act on the CM11A's serial port.

    // Sends the entries with the checksum handshake. A Dim or Bright entry goes out one step brighter or
    // dimmer than it stands, and stays so in pEntries (each repeat of a held button adds a step, up to 31).
    // FALSE with the last error IOSTATUS_NO_ANSWER, or the byte the interface gave instead of the
    // checksum or the ready byte (0x5A: it wants to upload).
    virtual BOOL SendX10(BYTE* pEntries, int nLen);
    virtual BOOL ReadPort(BYTE* pBuf, DWORD n, DWORD* pRead);
    virtual DWORD GetBytesWaiting();
    virtual void SetTransmitBand(BYTE nBand);
    virtual void PurgeInput();
    // Sets the interface's clock after it asked (0xA5).
    virtual void AnswerClockRequest(PORT_HANDLE hPort);
    virtual BOOL WritePort(const BYTE* pBuf, DWORD n);
    // Opens and identifies the interface (on the opening thread), answering a poll or clock request it has
    // pending. INVALID_PORT_HANDLE with the last error set when it fails.
    virtual PORT_HANDLE OpenPort(const QString& port);

    DWORD StartWorker();
    // Waits ms on the driver's clock; a stop ends the wait early.
    void Pause(DWORD ms);

    IClock& m_clock;
    CWakeEvent m_wake; // ends the worker's wait; outlives the queue, whose holds set it
    PORT_HANDLE m_hPort = PORT_NONE;
    CSerialPort m_port;
    DWORD m_nPendingReadMs = 2000; // how long opening waits for a poll or clock request already pending
    CX10UploadDecoder m_decoder;
    std::array<BYTE, 100> m_abDecoded{};
    int m_nDecoded = 0;
    std::atomic<DWORD> m_nState{STATE_IDLE};
    std::atomic<bool> m_bStop{false};
    CSignalSendQueue m_queue;
    CReceiveRing m_received;
    std::atomic<int> m_nListenMode{-1}; // the slot's receive mode minus 1
    DONGLE_SLOT* m_pSlot = nullptr;     // the application's; read live
    QString m_strPort;                  // the slot's Port when opened, for opening it again on the worker
    std::atomic<int> m_nLearnListen{-1};
    std::atomic<DWORD> m_nRepeatGap{0};

private:
    struct WORKER {
        QByteArray send = QByteArray(512, '\0');
        QByteArray repeat = QByteArray(512, '\0');
        int nHoldOff = 0;
        int nResetCountdown = 0;
    };

    void WorkerMain();
    void IdleStep(WORKER& w);
    void ReceiveStep();
    void SendStep(WORKER& w);
    // Copies segment nSegment of the signal's X10 part into buffer; its length.
    static int TakeFrames(QByteArray& buffer, CIRSignal* pSig, int nSegment);
    void StopWorker();
    bool ReadByte(BYTE* pByte);
    // Closes the serial port once a call found it gone, and opens it again after its node arrived.
    void WatchPort();
    // Opens the failed port again; whether it is open.
    bool ReopenPort();
    // Whether the port may take a send: it did not fail, or it opened again.
    bool PortReady();
    // Says on stderr what became of the interface on the slot's port.
    void Tell(const char* pszWhat) const;

    std::mutex m_csWindow; // taken while posting, so SetReceiveWindow ends posts to the old window
    CMessageTarget* m_pReceiveWnd = nullptr;
    bool m_bPortLost = false;                // the worker's: the serial port failed and is closed
    std::atomic<bool> m_bNodeArrived{false}; // the port's node arrived; taken by the worker
};
