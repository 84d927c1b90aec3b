#pragma once
// The interface of every interface driver. The application opens and closes a dongle slot through it,
// hands it signals to send, takes received signals from it and drives learning. The working bases (serial,
// X10 command, Class 2) derive from it, embed a send queue and run the worker thread; every operation a
// driver does not support keeps the result given here, on which callers rely.
//
// Threads: the user-interface thread calls every operation except SendSignal, which any thread that clicks
// a button may call. Received signals and lamps reach windows as posted messages.
#include "platform/Clock.h"
#include "platform/DeviceChange.h"
#include "platform/WinTypes.h"

#include <QString>
#include <functional>
#include <memory>
#include <thread>

struct DONGLE_SLOT;
class CHoldOwner;
class CIRSignal;
class CMessageTarget;
class ISendDevice;

// Results of CBase_IO::Open besides 0 (open) and system error codes.
constexpr DWORD IOSTATUS_NOT_RECOGNIZED = 0x20000001;
constexpr DWORD IOSTATUS_INIT_FAILED = 0x20000002;
constexpr DWORD IOSTATUS_PORT_OPEN_FAILED = 0x20000003;
// The thread's last error after a send that the device did not answer.
constexpr DWORD IOSTATUS_NO_ANSWER = 0x20000004;

// To the main window: wParam the lamp (kSendLamp, kReceiveLamp), lParam how long it stays lit in ms.
constexpr UINT UM_FLASH_INDICATOR = WM_USER + 17;
constexpr int kSendLamp = 0;
constexpr int kReceiveLamp = 1;

class CBase_IO
{
public:
    CBase_IO() = default;
    CBase_IO(const CBase_IO&) = delete;
    CBase_IO& operator=(const CBase_IO&) = delete;

    // A device arrived or went (nEvent DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE). Result TRUE.
    virtual BOOL OnDeviceChange(UINT nEvent, DEV_BROADCAST_HDR* pHdr);
    // A working base has stopped and joined its worker before this runs.
    virtual ~CBase_IO();
    // Opens the interface of the slot, which the driver keeps and reads live. 0 when open, else a system
    // error code or an IOSTATUS_ code. Base: 0.
    virtual DWORD Open(DONGLE_SLOT* pSlot);
    // Why the last Open failed, in words, where the driver knows more than its status says. Base: empty.
    virtual QString OpenFailure() const;
    // The oldest received signal, which the caller then owns; NULL when none. Base: NULL.
    virtual CIRSignal* GetReceivedSignal();
    // Stops the worker and closes the interface. Base: 0.
    virtual DWORD Close();
    // The window that gets UM_SIGNAL_RECEIVED, NULL to stop listening. Returns the previous one. Base: NULL.
    virtual CMessageTarget* SetReceiveWindow(CMessageTarget* pWnd);
    // Ends learning, decoding the capture into the learn target. Base: nothing.
    virtual void EndLearn();
    // Starts capturing into pTarget (not owned; kept until EndLearn) on band nBand. Returns the capture
    // limit in bytes. Base: 0.
    virtual int StartLearn(CIRSignal* pTarget, int nBand);
    // Bytes captured so far, the limit once full. Base: 0.
    virtual int GetLearnProgress();
    // Clock of the interface's raw timing in Hz. Base: 1.
    virtual int GetTimeBase();
    // Output zones of the interface. Base: 0.
    virtual int GetZoneCount();
    // Whether zone nZone (from 0) can be sent to. Base: TRUE.
    virtual BOOL IsZoneUsable(int nZone);
    // Carrier of band nBand as a divider of 8 MHz. Base: 0.
    virtual int GetCarrier(int nBand);
    // Whether the interface repeats pSig while its button is held; gives the repeat count and segment of
    // the repeat part. Called by the worker. Base: FALSE.
    virtual BOOL GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment);
    // Before the first repeat of pSig. Base: nothing.
    virtual void BeginRepeat(CIRSignal* pSig);
    // Between two repeats. Base: nothing.
    virtual void WaitRepeatGap();
    // Queues pSig for pDev (neither owned; both must stay until the entry ends, which their destruction
    // ensures by withdrawing it). nDelayFactor × 5 ms is the device's pause after a send on serial drivers;
    // bWait waits while the device's ring is full. Returns 0 queued, 1 ring full. Base: 0.
    virtual int SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE nDelayFactor, BYTE nBand,
                           BOOL bWait, int nSegment, int nRepeat, int nZone);
    // Drops the device's queued sends; the index of its buffer, or -1. Base: -1.
    virtual int RemoveDevice(ISendDevice* pDev);

protected:
    // Starts m_pWorker running main; 0, or ERROR_GEN_FAILURE when no thread could be started.
    DWORD LaunchWorker(std::function<void()> main);
    // Joins m_pWorker, once told to stop, and drops it; false when none was running.
    bool JoinWorker();

    std::unique_ptr<std::thread> m_pWorker; // started by a working base; null while none runs
};

// The window that shows the lamps (the main window) registers itself while it exists; null unregisters.
// Posting holds the same lock, so a window that has unregistered gets no further lamp messages.
void SetFlashIndicatorWindow(CMessageTarget* pWnd);
// Posts UM_FLASH_INDICATOR (nLamp, nMs) to that window when there is one. Any thread.
void PostFlashIndicator(int nLamp, int nMs);

// Says on stderr that nDropped queued sends to the slot's port were dropped; nothing for 0.
void TellDroppedSends(int nDropped, const DONGLE_SLOT* pSlot);

// Waits until the clock has advanced by at least n ms (at least 1, even for 0), in one timed wait that
// pWake, when given, ends early. Returns the ms that passed.
DWORD WaitMilliseconds(DWORD n, IClock& clock = SystemClock(), CWakeEvent* pWake = nullptr);
