#pragma once
// The working base of the Class 2 drivers: RF receivers that deliver short codes instead of IR timing. One
// worker thread polls the device, gathers what it reads into a received signal whose part 2 holds the code,
// and hands queued codes to Transmit. A deriving driver supplies the device operations below; the base's do
// nothing. There is no receive mode: a receive window alone decides whether codes are kept.
//
// Worker states: idle (1) polls and starts a ready send; receive (3) reads what waits until the read's idle
// value passes the slot's RXStop; send (4) transmits one queued code and goes back to idle, also when the
// device it was about to serve has gone meanwhile (polling must never stop while a send cannot be taken).
// A failed transmit is tried again up to 10 times, 50 idle rounds apart, in which the worker polls and other
// devices' codes may go first.
//
// Threads: the worker does all device I/O. The user-interface thread calls Open, Close, GetReceivedSignal
// and SetReceiveWindow; any thread calls SendSignal.
#include "drivers/Base_IO.h"
#include "drivers/ReceiveRing.h"
#include "drivers/Serial_IO.h"
#include "drivers/SignalSendQueue.h"

#include <QString>
#include <array>
#include <atomic>
#include <mutex>

class CClass2_IO : public CBase_IO
{
public:
    enum : DWORD { STATE_IDLE = 1, STATE_RECEIVE = 3, STATE_SEND = 4 };
    static constexpr int kReceiveBufferSize = 100;
    static constexpr int kTransmitRetries = 10;

    explicit CClass2_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    // A derived driver whose device operations the worker calls must Close in its own destructor.
    ~CClass2_IO() override;

    // Opens the slot's Port with OpenPort: the last error when that fails, else starts the worker (0).
    DWORD Open(DONGLE_SLOT* pSlot) override;
    CIRSignal* GetReceivedSignal() override;
    // Stops and joins the worker, which closes the transport on its way out. 0.
    DWORD Close() override;
    // After it returns nothing more is posted to the previous window.
    CMessageTarget* SetReceiveWindow(CMessageTarget* pWnd) override;
    // Queues without per-device delay on band 0; 0 without queuing when the device failed to open.
    int SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE nDelayFactor, BYTE nBand,
                   BOOL bWait, int nSegment, int nRepeat, int nZone) override;
    int RemoveDevice(ISendDevice* pDev) override;

protected:
    // Device operations, on the worker unless said otherwise.

    // Sends a code; FALSE when it failed (tried again later).
    virtual BOOL Transmit(const BYTE* pCode, int nLen);
    // Reads up to n bytes; *pIdle tells how complete the code is (compared with the slot's RXStop).
    virtual BOOL ReadCode(BYTE* pBuf, int n, DWORD* pRead, DWORD* pIdle);
    // Bytes ready to be read; may poll the device.
    virtual DWORD GetBytesWaiting();
    virtual void OnBeforeTransmit();
    virtual void InitDevice();
    // Closes the device; called by the worker as it ends.
    virtual void CloseTransport();
    virtual void OnWorkerExit();
    virtual void OnWorkerStart();
    // Finds and opens the device (on the opening thread). INVALID_PORT_HANDLE with the last error set when it
    // fails.
    virtual PORT_HANDLE OpenPort(const QString& strPort);

    DWORD StartWorker();

    IClock& m_clock;
    CWakeEvent m_wake; // ends the worker's wait; outlives the queue, whose sends set it
    std::atomic<PORT_HANDLE> m_hPort{PORT_NONE};
    QString m_strPort;
    std::array<BYTE, kReceiveBufferSize> m_abReceive{};
    int m_nReceived = 0; // bytes in m_abReceive; worker only
    std::atomic<DWORD> m_nState{STATE_IDLE};
    std::atomic<bool> m_bStop{false};
    CSignalSendQueue m_queue;
    CReceiveRing m_received;
    DONGLE_SLOT* m_pSlot = nullptr; // the application's; read live

private:
    struct WORKER {
        int nHoldOff = 0;
    };

    void WorkerMain();
    void IdleStep(WORKER& w);
    void ReceiveStep();
    void SendStep(WORKER& w);
    void StoreReceived();
    void StopWorker();

    std::mutex m_csReceive; // taken while storing and posting, so SetReceiveWindow ends posts to the old window
    CMessageTarget* m_pReceiveWnd = nullptr;
};
