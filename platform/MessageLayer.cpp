#include "platform/MessageLayer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

const QEvent::Type kMessageEvent = QEvent::Type(QEvent::registerEventType());

// What a waiting sender and the handling thread share.
struct SendState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool withdrawn = false;
    std::optional<LRESULT> result;

    // The sender is woken once the lock is free, so that it need not wait for it again at once.
    void Finish(std::optional<LRESULT> value)
    {
        {
            std::lock_guard lock(mutex);
            if (finished)
                return;
            finished = true;
            result = value;
        }
        done.notify_all();
    }
};

class CMessageEvent : public QEvent
{
public:
    CMessageEvent(UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<SendState> state)
        : QEvent(kMessageEvent), m_message(message), m_wParam(wParam), m_lParam(lParam), m_state(std::move(state))
    {
    }
    // An event dropped with its target still releases its sender.
    ~CMessageEvent() override
    {
        if (m_state)
            m_state->Finish(std::nullopt);
    }

    void Deliver(CMessageTarget* target)
    {
        if (!m_state) {
            target->OnMessage(m_message, m_wParam, m_lParam);
            return;
        }
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->withdrawn)
                return;
        }
        m_state->Finish(target->OnMessage(m_message, m_wParam, m_lParam));
        // The woken sender often lands on this processor: it goes on with its answer before this thread's
        // work that can wait, its paints among it.
        std::this_thread::yield();
    }

private:
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    std::shared_ptr<SendState> m_state;
};

} // namespace

bool CMessageTarget::event(QEvent* e)
{
    if (e->type() != kMessageEvent)
        return QObject::event(e);
    static_cast<CMessageEvent*>(e)->Deliver(this);
    return true;
}

void PostMessage(CMessageTarget* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    QCoreApplication::postEvent(target, new CMessageEvent(message, wParam, lParam, nullptr));
}

std::optional<LRESULT> SendMessage(CMessageTarget* target, UINT message, WPARAM wParam, LPARAM lParam,
                                   const std::atomic_bool* pStop)
{
    if (target->thread() == QThread::currentThread())
        return target->OnMessage(message, wParam, lParam);

    // A sent message goes before the posted ones (and repaints): a thread waits for it.
    auto state = std::make_shared<SendState>();
    QCoreApplication::postEvent(target, new CMessageEvent(message, wParam, lParam, state), Qt::HighEventPriority);

    std::unique_lock lock(state->mutex);
    constexpr auto kStopPoll = std::chrono::milliseconds(5);
    while (!state->finished) {
        if (pStop && pStop->load()) {
            state->withdrawn = true;
            return std::nullopt;
        }
        state->done.wait_for(lock, kStopPoll);
    }
    return state->result;
}

CMessageTarget* FindMessageTarget(QObject* window)
{
    if (!window)
        return nullptr;
    if (auto* target = qobject_cast<CMessageTarget*>(window))
        return target;
    return window->findChild<CMessageTarget*>(QString(), Qt::FindDirectChildrenOnly);
}
