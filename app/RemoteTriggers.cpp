#include "app/RemoteTriggers.h"

#include "app/AppGlobals.h"
#include "panels/UserButton.h"

#include <QCoreApplication>
#include <QThread>

namespace
{
// The GUID is written into the button, which the user-interface thread owns: a request thread waits for
// that thread to make it.
bool EnsureGuidOnGuiThread(CUserButton* button)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return button->EnsureGuid();
    bool made = false;
    QMetaObject::invokeMethod(
        app, [&] { made = button->EnsureGuid(); }, Qt::BlockingQueuedConnection);
    return made;
}
} // namespace

BOOL CRemoteTriggers::Register(CObject* object, BOOL bRegister)
{
    auto* button = dynamic_cast<CUserButton*>(object);
    if (!button)
        return 0;
    // Made before taking the lock: the user-interface thread may be waiting for it in Run.
    const bool hasGuid = bRegister && EnsureGuidOnGuiThread(button);
    std::lock_guard lock(m_lock);
    const bool listed = m_pRemoteTriggers.contains(button);
    if (!hasGuid) {
        m_pRemoteTriggers.removeOne(button);
        return !bRegister;
    }
    if (!listed)
        m_pRemoteTriggers.append(button);
    return 1;
}

int CRemoteTriggers::Run(const BYTE* guid)
{
    if (g_bModalEditActive)
        return -1;
    // Compared in place: nothing is made before the click has reached its driver's queue.
    const QByteArrayView wanted(guid, 16);
    CUserButton* found = nullptr;
    int index = -1;
    {
        std::lock_guard lock(m_lock);
        for (int i = 0; i < m_pRemoteTriggers.size() && !found; ++i) {
            if (m_pRemoteTriggers[i]->m_aGuid == wanted) {
                found = m_pRemoteTriggers[i];
                index = i;
            }
        }
    }
    // Clicked without the lock: the click may register or unregister buttons. Buttons are deleted on this
    // thread only, so it stays alive.
    if (found)
        found->Click(1, 0, 0);
    return index;
}

void CRemoteTriggers::Prune(const std::function<bool(CObject*)>& isOwned)
{
    std::lock_guard lock(m_lock);
    for (qsizetype i = m_pRemoteTriggers.size() - 1; i >= 0; --i) {
        if (!isOwned(m_pRemoteTriggers[i]) || m_pRemoteTriggers[i]->m_aGuid.isEmpty())
            m_pRemoteTriggers.removeAt(i);
    }
}

int CRemoteTriggers::Count()
{
    std::lock_guard lock(m_lock);
    return int(m_pRemoteTriggers.size());
}
