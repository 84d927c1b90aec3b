#pragma once
// The send queue a driver embeds. Any thread queues sends into a ring of 100 entries per device, and a send
// that would wait for room queues behind a full ring instead; the driver's worker takes them one at a time
// under two rules: after a send a device waits its own delay, and the zone it sent on is held for
// g_nZoneDelay ms. Zone 0 (every zone) waits for all zones; zone z waits for zone 0 and zone z only. The
// device served last is exempt from the zone rule; ties go to the highest index.
//
// Worker protocol, per pass: i = GetNextReadyDevice(); PeekSignal(i, ...) takes the head entry; send it;
// DeviceSent(i, bArm) ends exactly that entry, or DeviceFailed(i, ...) hands it back to be tried again
// once every other ready device has had its turn, so that a failing device never keeps the others waiting,
// whatever the order of their buffers. Only one entry is taken at a time.
//
// Lifetime: every entry counts a pending send on its signal and hold owner. Destroying either withdraws its
// entries, so no entry outlives what it names. The entry being sent is waited for only while the worker
// reads its signal: up to SignalCopied(i), or up to its end for a worker that never calls that.
//
// Threads and locks: m_csQueue guards the device list, the rings, the zone-timer list and the taken entry;
// under it m_csDeviceTimers and m_csZoneTimers are each taken on their own, and the signal's and owner's
// count locks innermost. Timer callbacks take only their timer lock. The worker is woken after the queue
// lock is released.
#include "drivers/HoldOwner.h"
#include "drivers/SignalHolder.h"
#include "platform/Clock.h"
#include "platform/TimerService.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct DONGLE_SLOT;
class CIRSignal;
class COneShotTimer;
class ISendDevice;

constexpr int kSendRingSize = 100;

class CSignalSendQueue : public ISignalHolder, public IHoldOwnerHolder
{
public:
    // With no timer service the queue runs its zone and delay timers on a timer thread of its own;
    // with one (a fake clock in tests) both kinds run on it. pReady, when given, is set whenever a device may
    // have become ready: a send was queued, or a zone or delay hold ran out while a send was queued as far as
    // the last look at the queue (GetNextReadyDevice, HasQueued) saw; it must outlive the queue.
    explicit CSignalSendQueue(ITimerService* pTimers = nullptr, CWakeEvent* pReady = nullptr);
    // Releases every entry with its counts and cancels every timer, waiting for running callbacks.
    ~CSignalSendQueue();
    CSignalSendQueue(const CSignalSendQueue&) = delete;
    CSignalSendQueue& operator=(const CSignalSendQueue&) = delete;

    // Queues pSig for pDev (not null) on the device's current zone; nZone is not used. nDelayMs is the
    // device's delay after each send from now on (below 1: none). Returns 0 queued, 1 ring full and not
    // queued, -1 no memory. With bWait a full ring never refuses and never holds the caller: the send queues
    // behind it, in order. A null signal queues nothing and returns 0.
    int AddSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, int nDelayMs, BYTE nBand, BOOL bWait,
                  int nSegment, int nRepeat, int nZone);

    // Index of the device buffer whose head entry may be sent now, or -1.
    int GetNextReadyDevice();
    // Whether any device has a send queued, ready or not.
    bool HasQueued();

    // Takes the head entry of buffer i for sending and copies it out (any out pointer may be null).
    // NULL when i is out of range, the slot is empty, the ring is empty, the device's delay runs, or another
    // buffer's entry is taken. The entry stays queued until DeviceSent(i).
    CIRSignal* PeekSignal(int i, CHoldOwner** ppHoldOwner, int* pDelayMs, BYTE* pBand, int* pSegment, int* pRepeat,
                          int* pZone);

    // Whether the worker should go on repeating the entry it took from buffer i: its hold owner is pressed
    // and nothing waits to withdraw the entry.
    BOOL IsHoldOwnerPressed(int i);

    // The worker has copied all it needs from the signal of the entry taken from buffer i: from now on
    // withdrawing that entry lets go of it at once instead of waiting for the send to end.
    void SignalCopied(int i);

    // Ends the entry taken from buffer i, releasing its counts; with bArm (the send succeeded, or there was
    // nothing to send) holds the device's zone and starts its delay. Records i as served last. Nothing is
    // released when no entry of buffer i is taken, so a second call cannot release another entry. Out-of-range
    // i is ignored.
    void DeviceSent(int i, BOOL bArm);

    // Ends a failed try of the entry taken from buffer i. With bCount the try counts against the entry (its
    // count stays with it, whatever else is sent meanwhile); once it has failed nMaxTries counted tries it is
    // dropped as DeviceSent(i, FALSE) would, and TRUE is returned. Otherwise it goes back to the head of its
    // ring, untaken, and FALSE is returned. An entry withdrawn while it was being tried is dropped too.
    BOOL DeviceFailed(int i, BOOL bCount, int nMaxTries);

    // Drops pDev's buffer and its entries, leaving its slot empty; returns the index or -1. An entry the
    // worker is sending stays alive, apart from the list, until its DeviceSent. With pTell the entries dropped
    // are said on stderr with the slot's port.
    int RemoveDevice(ISendDevice* pDev, const DONGLE_SLOT* pTell = nullptr);

    // Set while the driver's worker runs. Clearing it (after the worker has ended) lets go of an entry the
    // worker took but never finished.
    void SetWorkerRunning(BOOL bRunning);
    // Drops every queued entry but a taken one; how many there were. With pTell they are said on stderr with
    // the slot's port.
    int DropQueued(const DONGLE_SLOT* pTell = nullptr);

    // ISignalHolder and IHoldOwnerHolder: drop every entry naming the signal or owner; wait for the worker
    // to finish an entry of it that is being sent.
    void Withdraw(const CIRSignal* pSignal) override;
    void Withdraw(const CHoldOwner* pOwner) override;

private:
    struct SEND_ENTRY;
    class CSignalSendBuffer;
    class CDeviceBuffer;

    CDeviceBuffer* BufferAt(int i) const;
    CDeviceBuffer* FindBuffer(const ISendDevice* pDev, int* pIndex = nullptr) const;
    CDeviceBuffer* MakeBuffer(ISendDevice* pDev);
    // Throws std::bad_alloc.
    bool AddToRing(CDeviceBuffer& buffer, const SEND_ENTRY& entry, bool bBehindFull);
    COneShotTimer* ZoneTimer(int nZone);
    bool IsZoneFree(int nZone);
    void ArmZone(int nZone);
    // Under m_csQueue: notes whether any buffer holds an entry, for the holds' expiry.
    bool NoteQueued();
    // A hold ran out: wakes the worker only when a send may be waiting for it.
    void OnHoldExpired();
    void Release(const SEND_ENTRY& entry);
    template <class Pred> void WithdrawWhere(const Pred& isNamed);
    // Stops the taken entry from being taken: popped when withdrawn or bPop, else left at the head.
    void Untake(bool bPop);
    // Releases every queued entry that is not taken; how many.
    int ReleaseAll();

    // The entry the worker took: the head of pBuffer's ring. pRemoved owns the buffer when its device was
    // removed meanwhile. bReading until SignalCopied; bWithdrawn once its counts were handed back (its signal
    // and owner may be gone: the entry is only dropped from then on).
    struct TAKEN {
        CDeviceBuffer* pBuffer = nullptr;
        int nIndex = -1;
        bool bReading = false;
        bool bWithdrawing = false;
        bool bWithdrawn = false;
        std::unique_ptr<CDeviceBuffer> pRemoved;
    };

    // Declared first so that they outlive every timer.
    std::unique_ptr<ITimerService> m_pOwnTimers;
    ITimerService* m_hDeviceTimerQueue;
    ITimerService* m_hZoneTimerQueue;
    std::mutex m_csDeviceTimers;
    std::mutex m_csZoneTimers;

    std::mutex m_csQueue;
    std::condition_variable m_takenEnded;
    std::vector<std::unique_ptr<CDeviceBuffer>> m_aDevices;
    std::map<int, std::unique_ptr<COneShotTimer>> m_aZoneTimers; // by zone; 0 always present
    int m_nRunningZones = 0;                                     // zones above 0 whose timer runs; under m_csZoneTimers
    int m_nLastServed = -1;
    TAKEN m_taken;
    CWakeEvent* m_pReady;
    // Whether an entry was queued at the last look; read without the lock by the holds' expiry.
    std::atomic<bool> m_bQueued{false};
};
