/*
 * Holds queued sends in one ring per device and gives them to a worker one at a time. AddSignal
 * appends an entry and wakes the worker, which asks GetNextReadyDevice for an index, takes the
 * head with PeekSignal, reports SignalCopied once it has its own copy, and ends with DeviceSent or
 * DeviceFailed. The taken entry stays at the head of its ring meanwhile, and m_taken records it so
 * that dropping, device removal and withdrawal work around it. m_csQueue guards the rings and
 * m_taken. Device and zone timers hold back later sends, and their expiry wakes the worker again.
 */
#include "drivers/SignalSendQueue.h"

#include "drivers/Base_IO.h"
#include "drivers/IRSignal.h"
#include "drivers/OneShotTimer.h"
#include "drivers/SendDevice.h"
#include "platform/Settings.h"
#include "platform/TimerQueue.h"

#include <QList>
#include <algorithm>
#include <deque>
#include <new>
#include <utility>

struct CSignalSendQueue::SEND_ENTRY {
    CIRSignal* pSignal = nullptr;
    int nDelayMs = 0;
    BYTE nBand = 0;
    int nSegment = 0;
    int nRepeat = 0;
    int nZone = 0; // the device's zone when queued
    CHoldOwner* pHoldOwner = nullptr;
    // DeviceFailed compares this with the caller's limit to decide when to drop the entry.
    int nFailures = 0;    // counted failed tries
    // Makes GetNextReadyDevice prefer other ready devices, so one that keeps failing does not
    // block them.
    bool bFailed = false; // its last try failed
};

// The queued entries of one device in order. kSendRingSize of them make the ring full for a send that does not
// wait; a send that would wait for room goes behind them instead, so no caller is ever held. Guarded by the
// queue's lock.
class CSignalSendQueue::CSignalSendBuffer
{
public:
    bool IsEmpty() const { return m_entries.empty(); }
    const SEND_ENTRY* Head() const { return IsEmpty() ? nullptr : &m_entries.front(); }
    SEND_ENTRY* Head() { return IsEmpty() ? nullptr : &m_entries.front(); }

    // False when the ring is full and the entry may not go behind it; throws std::bad_alloc.
    bool Add(const SEND_ENTRY& entry, bool bBehindFull)
    {
        if (!bBehindFull && m_entries.size() >= size_t(kSendRingSize))
            return false;
        m_entries.push_back(entry);
        return true;
    }

    // The ring must not be empty. The entry is copied out first because pop_front destroys it.
    SEND_ENTRY PopHead()
    {
        SEND_ENTRY entry = m_entries.front();
        m_entries.pop_front();
        return entry;
    }

    // Takes out the entries that pass the test, keeping the rest in order; the head stays when bKeepHead.
    template <class Pred> QList<SEND_ENTRY> RemoveIf(const Pred& test, bool bKeepHead)
    {
        // The kept head is the entry the worker has taken; later code still reaches it through
        // Head(), so it must not move even when it passes the test.
        const auto first = m_entries.begin() + (bKeepHead && !IsEmpty() ? 1 : 0);
        // Moves the matching entries behind the others. With A B A C, a test for A and the head
        // kept, the ring becomes A B C and the second A is returned.
        const auto kept = std::stable_partition(first, m_entries.end(), [&](const SEND_ENTRY& e) { return !test(e); });
        QList<SEND_ENTRY> removed(kept, m_entries.end());
        m_entries.erase(kept, m_entries.end());
        return removed;
    }

private:
    std::deque<SEND_ENTRY> m_entries;
};

// The sends of one device panel through this driver.
class CSignalSendQueue::CDeviceBuffer
{
public:
    CDeviceBuffer(ISendDevice* pDevice, ITimerService& timers, std::mutex& csTimers, std::function<void()> onExpired)
        : m_pDevice(pDevice), m_delayTimer(timers, csTimers, nullptr, std::move(onExpired))
    {
    }
    // Zones below 0 count as zone 0. Only for a buffer whose device is still there.
    int Zone() const { return std::max(0, m_pDevice->GetZone()); }

    ISendDevice* const m_pDevice;
    int m_nDelayMs = 0; // delay after a send, set by every queued send
    COneShotTimer m_delayTimer;
    CSignalSendBuffer m_ring;
};

namespace
{

std::unique_ptr<ITimerService> OwnTimersUnless(ITimerService* pGiven)
{
    if (pGiven)
        return nullptr;
    return std::make_unique<CTimerQueue>();
}

} // namespace

// m_hDeviceTimerQueue reads m_pOwnTimers, so the owned service must be initialised first; keep the
// declaration order.
CSignalSendQueue::CSignalSendQueue(ITimerService* pTimers, CWakeEvent* pReady)
    : m_pOwnTimers(OwnTimersUnless(pTimers)), m_hDeviceTimerQueue(pTimers ? pTimers : m_pOwnTimers.get()),
      m_hZoneTimerQueue(m_hDeviceTimerQueue), m_pReady(pReady)
{
    // Zone 0's timer exists from the start because IsZoneFree looks it up with at(0), which throws
    // when the key is absent.
    m_aZoneTimers.emplace(
        0, std::make_unique<COneShotTimer>(*m_hZoneTimerQueue, m_csZoneTimers, nullptr, [this] { OnHoldExpired(); }));
}

CSignalSendQueue::~CSignalSendQueue()
{
    // Untaking first clears m_taken, so ReleaseAll no longer spares a head and every remaining
    // count goes back to its signal and hold owner before the buffers are destroyed.
    std::lock_guard lock(m_csQueue);
    if (m_taken.pBuffer)
        Untake(true);
    ReleaseAll();
    for (auto it = m_aDevices.rbegin(); it != m_aDevices.rend(); ++it) {
        if (*it)
            (*it)->m_delayTimer.CancelWait();
        it->reset();
    }
    m_aZoneTimers.clear();
}

// Returns how many entries were dropped; one the worker has taken stays and is not counted. The
// report is made after the lock is released.
int CSignalSendQueue::DropQueued(const DONGLE_SLOT* pTell)
{
    int nDropped = 0;
    {
        std::lock_guard lock(m_csQueue);
        nDropped = ReleaseAll();
    }
    if (pTell)
        TellDroppedSends(nDropped, pTell);
    return nDropped;
}

// The caller holds m_csQueue. m_bQueued is left as it was until the next NoteQueued recomputes it.
int CSignalSendQueue::ReleaseAll()
{
    int nReleased = 0;
    for (auto it = m_aDevices.rbegin(); it != m_aDevices.rend(); ++it) {
        if (!*it)
            continue;
        const bool bTaken = it->get() == m_taken.pBuffer;
        for (const SEND_ENTRY& entry : (*it)->m_ring.RemoveIf([](const SEND_ENTRY&) { return true; }, bTaken)) {
            Release(entry);
            ++nReleased;
        }
    }
    return nReleased;
}

// Returns 0 when queued or when there is no signal, 1 when the ring is full and bWait is false,
// and -1 when memory runs out. The zone passed in is ignored in favour of the device's own.
int CSignalSendQueue::AddSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, int nDelayMs, BYTE nBand,
                                BOOL bWait, int nSegment, int nRepeat, int /*nZone*/)
{
    if (!pSig)
        return 0;
    SEND_ENTRY entry{pSig, nDelayMs, nBand, nSegment, nRepeat, 0, pHoldOwner};
    {
        std::lock_guard lock(m_csQueue);
        CDeviceBuffer* pBuffer = FindBuffer(pDev);
        if (!pBuffer && !(pBuffer = MakeBuffer(pDev)))
            return -1;
        entry.nZone = pBuffer->Zone();
        // The latest call sets the hold for the whole device, entries already waiting included:
        // after sends queued with 50 and then 200, the first one sent is also followed by 200 ms.
        pBuffer->m_nDelayMs = nDelayMs;
        try {
            if (!AddToRing(*pBuffer, entry, bWait))
                return 1;
        } catch (const std::bad_alloc&) {
            return -1;
        }
        // Set before the lock is released, so a hold that expires from now on wakes the worker.
        m_bQueued = true;
    }
    // Outside the lock, which the woken worker takes first thing.
    if (m_pReady)
        m_pReady->Set();
    return 0;
}

// Returns the index of a device whose head may go now, or -1. It takes nothing; PeekSignal does
// that.
int CSignalSendQueue::GetNextReadyDevice()
{
    std::lock_guard lock(m_csQueue);
    if (!NoteQueued())
        return -1;
    // A head that failed its last try yields to every other ready device, whatever the order of the buffers.
    int nRetry = -1;
    for (int i = int(m_aDevices.size()) - 1; i >= 0; --i) {
        CDeviceBuffer* pBuffer = m_aDevices[size_t(i)].get();
        if (!pBuffer || pBuffer->m_ring.IsEmpty() || pBuffer->m_delayTimer.IsRunning())
            continue;
        // The device served last skips the zone check, so the zone hold its own send started does
        // not stop its next one; only its delay timer does. Another device in that zone has to
        // wait.
        if (i != m_nLastServed && !IsZoneFree(pBuffer->Zone()))
            continue;
        if (!pBuffer->m_ring.Head()->bFailed)
            return i;
        // Keeps the first failed head met, the one with the highest index, for use when no other
        // device is ready.
        if (nRetry < 0)
            nRetry = i;
    }
    return nRetry;
}

bool CSignalSendQueue::HasQueued()
{
    std::lock_guard lock(m_csQueue);
    return NoteQueued();
}

// The caller holds m_csQueue. A taken entry is still in its ring, so it counts as queued until
// Untake pops it.
bool CSignalSendQueue::NoteQueued()
{
    const bool bQueued = std::any_of(m_aDevices.begin(), m_aDevices.end(),
                                     [](const auto& pBuffer) { return pBuffer && !pBuffer->m_ring.IsEmpty(); });
    m_bQueued = bQueued;
    return bQueued;
}

// A queued send the worker found held is waited for with passes of its own as well; the wake-up only spares
// it the rest of a pass. Without one the worker sleeps on: nothing it could send came free.
void CSignalSendQueue::OnHoldExpired()
{
    // Reads m_bQueued without taking m_csQueue, so an expiry never has to wait for a thread that
    // holds the queue, such as one cancelling this timer.
    if (m_pReady && m_bQueued)
        m_pReady->Set();
}

// Takes the head of buffer i and returns its signal, or null when the device is held, its ring is
// empty or another device's entry is taken. Peeking again at the same entry works until it is
// withdrawn. Output pointers may be null.
CIRSignal* CSignalSendQueue::PeekSignal(int i, CHoldOwner** ppHoldOwner, int* pDelayMs, BYTE* pBand, int* pSegment,
                                        int* pRepeat, int* pZone)
{
    std::lock_guard lock(m_csQueue);
    CDeviceBuffer* pBuffer = BufferAt(i);
    if (!pBuffer || pBuffer->m_delayTimer.IsRunning() ||
        (m_taken.pBuffer && (m_taken.pBuffer != pBuffer || m_taken.bWithdrawn)))
        return nullptr;
    const SEND_ENTRY* pHead = pBuffer->m_ring.Head();
    if (!pHead)
        return nullptr;
    m_taken.pBuffer = pBuffer;
    m_taken.nIndex = i;
    // From here until SignalCopied or Untake, a withdrawal of this signal waits, which keeps the
    // signal alive while the worker reads it.
    m_taken.bReading = true;
    const auto copyOut = [](auto* pOut, auto value) {
        if (pOut)
            *pOut = value;
    };
    copyOut(ppHoldOwner, pHead->pHoldOwner);
    copyOut(pDelayMs, pHead->nDelayMs);
    copyOut(pBand, pHead->nBand);
    copyOut(pSegment, pHead->nSegment);
    copyOut(pRepeat, pHead->nRepeat);
    copyOut(pZone, pHead->nZone);
    return pHead->pSignal;
}

BOOL CSignalSendQueue::IsHoldOwnerPressed(int i)
{
    std::lock_guard lock(m_csQueue);
    // Once a withdrawal has begun the hold owner may be about to go, so the answer is false
    // without touching its pointer; this also ends the repeat.
    if (!m_taken.pBuffer || m_taken.nIndex != i || m_taken.bWithdrawing)
        return false;
    return CHoldOwner::IsPressed(m_taken.pBuffer->m_ring.Head()->pHoldOwner);
}

void CSignalSendQueue::SignalCopied(int i)
{
    std::lock_guard lock(m_csQueue);
    if (!m_taken.pBuffer || m_taken.nIndex != i)
        return;
    // A waiting withdrawal wakes, finds the signal no longer read and lets the entry go without
    // waiting for the transmission to end.
    m_taken.bReading = false;
    m_takenEnded.notify_all();
}

void CSignalSendQueue::DeviceSent(int i, BOOL bArm)
{
    std::lock_guard lock(m_csQueue);
    if (i < 0 || i >= int(m_aDevices.size()))
        return;
    m_nLastServed = i;
    if (!m_taken.pBuffer || m_taken.nIndex != i)
        return;
    // Must be read before Untake, which resets m_taken and frees a removed device's buffer. A
    // removed device gets no holds, since Zone() would call into a device that may be gone.
    CDeviceBuffer* pBuffer = m_taken.pRemoved ? nullptr : m_taken.pBuffer;
    Untake(true);
    if (!bArm || !pBuffer)
        return;
    ArmZone(pBuffer->Zone());
    if (pBuffer->m_nDelayMs > 0)
        pBuffer->m_delayTimer.Arm(pBuffer->m_nDelayMs);
}

// Returns true when the entry was dropped. With nMaxTries 3, the first two counted failures leave
// it at the head and the third drops it; a failure that is not counted adds nothing.
BOOL CSignalSendQueue::DeviceFailed(int i, BOOL bCount, int nMaxTries)
{
    std::lock_guard lock(m_csQueue);
    if (!m_taken.pBuffer || m_taken.nIndex != i)
        return false;
    SEND_ENTRY* pHead = m_taken.pBuffer->m_ring.Head();
    pHead->bFailed = true;
    if (bCount)
        ++pHead->nFailures;
    const bool bDrop = pHead->nFailures >= nMaxTries;
    // Only a drop makes this the device served last; a retry leaves the exemption from the zone
    // check where it was.
    if (bDrop)
        m_nLastServed = i;
    Untake(bDrop);
    return bDrop;
}

int CSignalSendQueue::RemoveDevice(ISendDevice* pDev, const DONGLE_SLOT* pTell)
{
    int i = -1;
    qsizetype nDropped = 0;
    {
        std::lock_guard lock(m_csQueue);
        CDeviceBuffer* pBuffer = FindBuffer(pDev, &i);
        if (!pBuffer)
            return -1;
        // The slot is emptied rather than erased, so the indexes of the other devices, including
        // the taken one, stay valid. MakeBuffer fills it again later.
        std::unique_ptr<CDeviceBuffer> pOwned = std::move(m_aDevices[size_t(i)]);
        pBuffer->m_delayTimer.CancelWait();
        const bool bTaken = m_taken.pBuffer == pBuffer;
        const QList<SEND_ENTRY> dropped = pBuffer->m_ring.RemoveIf([](const SEND_ENTRY&) { return true; }, bTaken);
        for (const SEND_ENTRY& entry : dropped)
            Release(entry);
        nDropped = dropped.size();
        // m_taken.pBuffer still points at this buffer, so ownership moves to m_taken and the
        // buffer lives until Untake. Otherwise it is freed at the end of this block.
        if (bTaken)
            m_taken.pRemoved = std::move(pOwned);
    }
    if (pTell)
        TellDroppedSends(int(nDropped), pTell);
    return i;
}

void CSignalSendQueue::SetWorkerRunning(BOOL bRunning)
{
    std::lock_guard lock(m_csQueue);
    // Nobody will report on the taken entry once the worker has stopped, so it is dropped here; a
    // withdrawal waiting for it would otherwise never wake.
    if (!bRunning && m_taken.pBuffer)
        Untake(true);
}

void CSignalSendQueue::Withdraw(const CIRSignal* pSignal)
{
    WithdrawWhere([pSignal](const SEND_ENTRY& entry) { return entry.pSignal == pSignal; });
}

void CSignalSendQueue::Withdraw(const CHoldOwner* pOwner)
{
    WithdrawWhere([pOwner](const SEND_ENTRY& entry) { return entry.pHoldOwner == pOwner; });
}

// Returns once no entry that passes the test still holds counts. Each round starts afresh because
// the lock is given up while waiting: a failed send may have put the taken entry back among the
// queued ones, and new entries may have arrived.
template <class Pred> void CSignalSendQueue::WithdrawWhere(const Pred& isNamed)
{
    std::unique_lock lock(m_csQueue);
    for (;;) {
        for (const auto& pBuffer : m_aDevices) {
            if (!pBuffer)
                continue;
            for (const SEND_ENTRY& entry : pBuffer->m_ring.RemoveIf(isNamed, pBuffer.get() == m_taken.pBuffer))
                Release(entry);
        }
        // Looks through m_taken rather than m_aDevices, so the entry of a device removed during
        // its send is found too.
        const SEND_ENTRY* pTaken = m_taken.pBuffer && !m_taken.bWithdrawn ? m_taken.pBuffer->m_ring.Head() : nullptr;
        if (!pTaken || !isNamed(*pTaken))
            return;
        // The worker is sending it: end its repeat. Once the worker no longer reads the signal the entry is
        // let go at once, however long the send itself takes; until then wait.
        m_taken.bWithdrawing = true;
        if (!m_taken.bReading) {
            // The entry stays in the ring as a placeholder whose pointers must not be used again;
            // bWithdrawn tells Untake to pop it without handing its counts back twice.
            Release(*pTaken);
            m_taken.bWithdrawn = true;
            return;
        }
        m_takenEnded.wait(lock);
    }
}

// Null for an index out of range and also for the emptied slot of a removed device.
CSignalSendQueue::CDeviceBuffer* CSignalSendQueue::BufferAt(int i) const
{
    if (i < 0 || i >= int(m_aDevices.size()))
        return nullptr;
    return m_aDevices[size_t(i)].get();
}

CSignalSendQueue::CDeviceBuffer* CSignalSendQueue::FindBuffer(const ISendDevice* pDev, int* pIndex) const
{
    for (int i = int(m_aDevices.size()) - 1; i >= 0; --i) {
        if (m_aDevices[size_t(i)] && m_aDevices[size_t(i)]->m_pDevice == pDev) {
            if (pIndex)
                *pIndex = i;
            return m_aDevices[size_t(i)].get();
        }
    }
    return nullptr;
}

CSignalSendQueue::CDeviceBuffer* CSignalSendQueue::MakeBuffer(ISendDevice* pDev)
{
    std::unique_ptr<CDeviceBuffer> pBuffer(
        new (std::nothrow) CDeviceBuffer(pDev, *m_hDeviceTimerQueue, m_csDeviceTimers, [this] { OnHoldExpired(); }));
    if (!pBuffer)
        return nullptr;
    CDeviceBuffer* pMade = pBuffer.get();
    // Reuses the slot of a removed device, so the list grows only when none is empty.
    auto free = std::find(m_aDevices.begin(), m_aDevices.end(), nullptr);
    if (free != m_aDevices.end()) {
        *free = std::move(pBuffer);
        return pMade;
    }
    try {
        m_aDevices.push_back(std::move(pBuffer));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return pMade;
}

bool CSignalSendQueue::AddToRing(CDeviceBuffer& buffer, const SEND_ENTRY& entry, bool bBehindFull)
{
    if (!buffer.m_ring.Add(entry, bBehindFull))
        return false;
    // Counted only after the entry is in the ring, so a full ring or a failed allocation leaves no
    // count to undo. Release is the counterpart and must run exactly once for each entry added.
    CIRSignal::AddPendingSend(entry.pSignal, true, this);
    CHoldOwner::AddPendingSend(entry.pHoldOwner, true, this);
    return true;
}

void CSignalSendQueue::Release(const SEND_ENTRY& entry)
{
    CIRSignal::AddPendingSend(entry.pSignal, false, this);
    CHoldOwner::AddPendingSend(entry.pHoldOwner, false, this);
}

// Ends the taking. The caller holds m_csQueue and has checked that an entry is taken. Without bPop
// the entry stays at the head for another try, unless it was withdrawn or its device was removed.
void CSignalSendQueue::Untake(bool bPop)
{
    // A removed device's buffer goes with its entry.
    if (bPop || m_taken.bWithdrawn || m_taken.pRemoved) {
        const SEND_ENTRY entry = m_taken.pBuffer->m_ring.PopHead();
        if (!m_taken.bWithdrawn)
            Release(entry);
    }
    // Must follow the pop, because clearing m_taken destroys a removed device's buffer.
    m_taken = TAKEN{};
    m_takenEnded.notify_all();
}

// Finds the zone's timer or makes it on first use; null when memory runs out.
COneShotTimer* CSignalSendQueue::ZoneTimer(int nZone)
{
    auto found = m_aZoneTimers.find(nZone);
    if (found != m_aZoneTimers.end())
        return found->second.get();
    // Zones above 0 share one running count, which lets IsZoneFree test them all at once for zone
    // 0; zone 0's own timer stays out of it.
    int* pRunning = nZone > 0 ? &m_nRunningZones : nullptr;
    std::unique_ptr<COneShotTimer> pTimer(
        new (std::nothrow) COneShotTimer(*m_hZoneTimerQueue, m_csZoneTimers, pRunning, [this] { OnHoldExpired(); }));
    if (!pTimer)
        return nullptr;
    return m_aZoneTimers.emplace(nZone, std::move(pTimer)).first->second.get();
}

// Zone 0 overlaps all the others: its hold stops every zone, and it is free only when no zone is
// held. While zone 2 is held, zone 3 may send but zones 0 and 2 wait.
bool CSignalSendQueue::IsZoneFree(int nZone)
{
    COneShotTimer* pZone = nZone > 0 ? ZoneTimer(nZone) : nullptr;
    if (nZone > 0 && !pZone)
        return true; // no timer could be made: nothing holds the zone
    // One lock covers all zone timers, so both checks below see the same moment.
    std::lock_guard lock(m_csZoneTimers);
    if (m_aZoneTimers.at(0)->IsRunningLocked())
        return false;
    return pZone ? !pZone->IsRunningLocked() : m_nRunningZones == 0;
}

void CSignalSendQueue::ArmZone(int nZone)
{
    // A delay below 1 turns zone holds off.
    if (g_nZoneDelay < 1)
        return;
    if (COneShotTimer* pZone = ZoneTimer(nZone))
        pZone->Arm(g_nZoneDelay);
}
