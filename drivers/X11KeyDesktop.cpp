// The keystroke engine's desktop on the X server.
#include "drivers/KeyEvent_IO.h"
#include "platform/KeySyms.h"
#include "platform/X11Windows.h"

#include <QProcess>

namespace
{

// Passes window requests on to the X helper it owns; window ids are 64 bits wide in the interface
// and are cut to the 32 bits of an X window id.
class CX11KeyDesktop : public IKeyDesktop
{
public:
    std::vector<KeyWindow> ListWindows() override
    {
        std::vector<KeyWindow> windows;
        for (const X11TopWindow& top : m_windows.TopWindows())
            windows.push_back({top.id, top.pid, ExecutableOfProcess(top.pid), top.title});
        return windows;
    }
    QStringList ChildTitles(quint64 window) override { return m_windows.ChildTitles(quint32(window)); }
    bool StartProgram(const QString& executable, const QStringList& arguments, const QString& directory) override
    {
        return QProcess::startDetached(executable, arguments, directory);
    }
    void Activate(quint64 window) override { m_windows.Activate(quint32(window)); }
    bool HasFocus(quint64 window) override { return m_windows.HasFocus(quint32(window)); }
    bool SendKey(unsigned virtualKey, unsigned scanCode, bool down) override
    {
        unsigned long keysym = KeysymOfVirtualKey(virtualKey);
        // The scan code serves only when the virtual key has no keysym.
        if (keysym == 0)
            keysym = KeysymOfScanCode(scanCode);
        return m_windows.SendKeysym(keysym, down);
    }
    std::function<bool()> WatchProcess(qint64 pid) override
    {
        // std::function needs a copyable callable, so the watch is shared: copies use the same
        // one, which goes with the last of them. When the process cannot be opened the result is
        // an empty function, which the caller must test before calling.
        auto watch = std::make_shared<CProcessWatch>();
        if (!watch->Open(pid))
            return {};
        return [watch] { return watch->IsRunning(); };
    }

private:
    CX11Windows m_windows;
};

} // namespace

std::unique_ptr<IKeyDesktop> CreateX11KeyDesktop()
{
    return std::make_unique<CX11KeyDesktop>();
}
