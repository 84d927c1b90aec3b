/*
 * Checks the agreement between a signal and whoever keeps pointers to it: each queued send raises
 * the signal's pending count through AddPendingSend, and destroying a signal with sends pending
 * calls Withdraw on the holder. A miniature queue plays the holder. One mutex covers its entries,
 * the signal in use and the list of withdrawals, and Withdraw waits on a condition until the
 * worker has let go.
 */
#include "drivers/SignalHolder.h"

#include "SignalTestUtil.h"
#include "drivers/IRSignal.h"

#include <QList>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace
{

// A send queue in miniature: entries name signals, a worker may be using one, and Withdraw drops a
// signal's entries after waiting for the worker to finish with it.
class CFakeQueue : public ISignalHolder
{
public:
    void Queue(CIRSignal* pSignal)
    {
        std::lock_guard lock(m_mutex);
        m_entries.append(pSignal);
        // Runs under m_mutex, here as in Withdraw, so AddPendingSend must not call Withdraw
        // itself, which would lock the mutex again.
        CIRSignal::AddPendingSend(pSignal, true, this);
    }

    // Finishes the oldest entry, as the worker does after a send.
    void Finish()
    {
        std::lock_guard lock(m_mutex);
        CIRSignal::AddPendingSend(m_entries.takeFirst(), false, this);
    }

    void Withdraw(const CIRSignal* pSignal) override
    {
        std::unique_lock lock(m_mutex);
        // The wait gives up the lock, which the worker needs both in its loop and to clear
        // m_inUse.
        m_idle.wait(lock, [&] { return m_inUse != pSignal; });
        // Goes backwards, so that removing an entry does not shift those still to be looked at.
        for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
            if (m_entries[i] == pSignal)
                CIRSignal::AddPendingSend(m_entries.takeAt(i), false, this);
        }
        m_withdrawn.append(pSignal);
    }

    // The worker: takes the head entry and reads it until told to stop, outside the queue's lock.
    void Work(std::atomic<bool>& stop, std::atomic<int>& readsAfterWithdraw)
    {
        CIRSignal* pSignal = nullptr;
        {
            std::lock_guard lock(m_mutex);
            pSignal = m_entries.first();
            m_inUse = pSignal;
        }
        // Set after m_inUse, so a test that sees it knows that a destroy now has to wait.
        m_started.store(true);
        while (!stop.load()) {
            int carrier = 0;
            pSignal->Encode(nullptr, 46080, &carrier, nullptr, 0, DTYPE_IR200L, -2);
            std::lock_guard lock(m_mutex);
            if (m_withdrawn.contains(pSignal))
                ++readsAfterWithdraw;
        }
        // The signal may be freed once m_inUse is cleared, so the worker does not touch it after
        // this.
        std::lock_guard lock(m_mutex);
        m_inUse = nullptr;
        m_idle.notify_all();
    }

    QList<const CIRSignal*> Withdrawn() const
    {
        std::lock_guard lock(m_mutex);
        return m_withdrawn;
    }
    qsizetype Entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }
    std::atomic<bool> m_started{false};

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    QList<CIRSignal*> m_entries;
    QList<const CIRSignal*> m_withdrawn;
    const CIRSignal* m_inUse = nullptr;
};

} // namespace

TEST(SignalHolder, DestroyingASignalWithdrawsItsQueuedEntries)
{
    CFakeQueue queue;
    auto* doomed = new CIRSignal;
    CIRSignal kept;
    queue.Queue(doomed);
    queue.Queue(&kept);
    queue.Queue(doomed);
    EXPECT_EQ(doomed->GetPendingSends(), 2);

    const CIRSignal* address = doomed;
    delete doomed;
    // Two queued entries, but one call to Withdraw.
    EXPECT_EQ(queue.Withdrawn(), QList<const CIRSignal*>{address});
    EXPECT_EQ(queue.Entries(), 1) << "the other signal's entry stays";
    EXPECT_EQ(kept.GetPendingSends(), 1);
    queue.Finish();
}

TEST(SignalHolder, FinishedEntriesNeedNoWithdrawal)
{
    CFakeQueue queue;
    {
        CIRSignal signal;
        queue.Queue(&signal);
        queue.Queue(&signal);
        queue.Finish();
        EXPECT_EQ(signal.GetPendingSends(), 1);
        queue.Finish();
        EXPECT_EQ(signal.GetPendingSends(), 0);
        CIRSignal::AddPendingSend(&signal, false, &queue);
        EXPECT_EQ(signal.GetPendingSends(), 0) << "never below 0";
        CIRSignal::AddPendingSend(nullptr, true, &queue);
    }
    EXPECT_TRUE(queue.Withdrawn().isEmpty());
}

TEST(SignalHolder, DestructionWaitsForASendInProgress)
{
    CFakeQueue queue;
    auto* signal = new CIRSignal;
    signal->SetData(Runs({100, 50, 100, 600}), 0, false, false);
    queue.Queue(signal);
    std::atomic<bool> stop{false};
    std::atomic<int> readsAfterWithdraw{0};
    std::thread worker([&] { queue.Work(stop, readsAfterWithdraw); });
    // Otherwise the delete could empty the queue before the worker takes its head entry.
    while (!queue.m_started.load())
        std::this_thread::yield();
    // The delete blocks this thread until the worker stops, so another thread has to stop it.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.store(true);
    });
    delete signal; // returns only once the worker has let go
    stopper.join();
    worker.join();
    EXPECT_EQ(readsAfterWithdraw.load(), 0);
    EXPECT_EQ(queue.Entries(), 0);
}
