#pragma once
// The pending-send count of an object that queued sends name (a signal, a hold owner), and the holders that
// keep those sends. A holder counts each send it keeps (Add with itself) and hands it back when done; an
// object that goes away first asks every holder still counting to withdraw, so no holder can reach it after.
// The lock is innermost: nothing is called while it is held.
#include <QList>
#include <algorithm>
#include <mutex>

template <class Holder> class TPendingSends
{
public:
    // +1, or -1 while above 0. A holder's own count is kept too, and forgotten when it reaches 0.
    void Add(bool bAdd, Holder* pHolder)
    {
        std::lock_guard lock(m_lock);
        auto it = std::find_if(m_aHolders.begin(), m_aHolders.end(),
                               [&](const HolderCount& h) { return h.pHolder == pHolder; });
        if (bAdd) {
            ++m_nCount;
            if (pHolder && it == m_aHolders.end())
                m_aHolders.append({pHolder, 1});
            else if (pHolder)
                ++it->nCount;
            return;
        }
        if (m_nCount > 0)
            --m_nCount;
        if (pHolder && it != m_aHolders.end() && --it->nCount <= 0)
            m_aHolders.erase(it);
    }

    int Count() const
    {
        std::lock_guard lock(m_lock);
        return m_nCount;
    }

    // Calls pHolder->Withdraw(pObject) for each holder still counting, without the lock, then drops
    // whatever count that holder did not hand back.
    template <class Object> void WithdrawAll(const Object* pObject)
    {
        for (;;) {
            Holder* pHolder = nullptr;
            {
                std::lock_guard lock(m_lock);
                if (m_aHolders.isEmpty())
                    return;
                pHolder = m_aHolders.first().pHolder;
            }
            pHolder->Withdraw(pObject);
            std::lock_guard lock(m_lock);
            for (qsizetype i = 0; i < m_aHolders.size(); ++i) {
                if (m_aHolders[i].pHolder == pHolder) {
                    m_nCount = std::max(0, m_nCount - m_aHolders[i].nCount);
                    m_aHolders.removeAt(i);
                    break;
                }
            }
        }
    }

private:
    struct HolderCount {
        Holder* pHolder;
        int nCount;
    };
    mutable std::mutex m_lock;
    int m_nCount = 0;
    QList<HolderCount> m_aHolders;
};
