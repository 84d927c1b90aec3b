#pragma once
// Numbered messages between threads. A message keeps its Windows number (WM_USER + n) and its two
// parameters; posting queues it for the target's thread, sending waits for the target's result.
#include "platform/WinTypes.h"

#include <QObject>
#include <atomic>
#include <optional>

// A receiver of numbered messages. OnMessage runs on the thread the object lives on (the GUI thread for
// windows), one message at a time, in the order posted.
class CMessageTarget : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    bool event(QEvent* e) override;
};

// Queues the message and returns at once. Safe from any thread while the target exists.
// Messages posted to a target that is destroyed before they are handled are dropped.
void PostMessage(CMessageTarget* target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Runs the message on the target's thread and returns OnMessage's result; on that thread itself the call
// is direct. A thread the target's thread may wait for while stopping passes its stop flag: once the flag
// is set the wait ends, the message is withdrawn if still queued, and the result is empty. The result is
// also empty when the target was destroyed before handling the message.
std::optional<LRESULT> SendMessage(CMessageTarget* target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                   const std::atomic_bool* pStop = nullptr);

// The receiver of a window's numbered messages: the window itself when it is a target, else its first direct
// child that is one; null when it has none.
CMessageTarget* FindMessageTarget(QObject* window);
