/*
 * Keeps signals in fixed slots used in turn; an occupied slot at the write index means full, an
 * empty one at the read index means nothing to take.
 */
#include "drivers/ReceiveRing.h"

#include "drivers/IRSignal.h"

CReceiveRing::CReceiveRing() = default;

CReceiveRing::~CReceiveRing() = default;

CIRSignal* CReceiveRing::Take()
{
    std::lock_guard lock(m_mutex);
    std::unique_ptr<CIRSignal>& slot = m_apSignals[size_t(m_nRead)];
    if (!slot)
        return nullptr;
    m_nRead = (m_nRead + 1) % kSize;
    return slot.release();
}

bool CReceiveRing::Put(std::unique_ptr<CIRSignal> pSignal)
{
    std::lock_guard lock(m_mutex);
    std::unique_ptr<CIRSignal>& slot = m_apSignals[size_t(m_nWrite)];
    if (slot)
        return false;
    slot = std::move(pSignal);
    m_nWrite = (m_nWrite + 1) % kSize;
    return true;
}

void CReceiveRing::Clear()
{
    std::lock_guard lock(m_mutex);
    for (auto& pSignal : m_apSignals)
        pSignal.reset();
    // Both indexes restart together; otherwise Take would look at an empty slot while Put filled
    // another.
    m_nWrite = 0;
    m_nRead = 0;
}
