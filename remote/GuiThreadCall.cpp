#include "remote/GuiThreadCall.h"

#include "platform/MessageLayer.h"

#include <QCoreApplication>

namespace
{

// Runs one function on the user-interface thread for the thread that sends it the message.
class CGuiCall : public CMessageTarget
{
public:
    explicit CGuiCall(std::function<void()> call) : m_call(std::move(call)) {}
    LRESULT OnMessage(UINT, WPARAM, LPARAM) override
    {
        m_call();
        return 0;
    }

private:
    std::function<void()> m_call;
};

} // namespace

bool RunOnGuiThread(std::function<void()> call, const std::atomic_bool* pStop)
{
    auto* target = new CGuiCall(std::move(call));
    target->moveToThread(QCoreApplication::instance()->thread());
    const bool ran = SendMessage(target, WM_USER, 0, 0, pStop).has_value();
    target->deleteLater();
    return ran;
}
