// The click sink the running program uses, also without a main window (the sink then only beeps).
#include "app/ClickSink.h"
#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"

namespace
{
constexpr int kStatusRefreshMs = 10;

class CMainSinkHost : public IClickSinkHost
{
public:
    void Beep() override { Prompts().Beep(); }
    // The button kit follows the registered dialogs of the main window; nothing more to do here until it
    // asks for the sink itself.
    void EnableButtonKit(bool) override {}
    void RefreshStatusSoon() override
    {
        if (g_pMainDlg)
            g_pMainDlg->ShowStatusMessage(QString(), kStatusRefreshMs, 0);
    }
};

ClickPrompt g_clickPrompt;

CClickSink& MainSink()
{
    static CMainSinkHost host;
    static CClickSink sink(host);
    return sink;
}
} // namespace

BOOL SetMainClickSink(CQuilvaneSETDialog* sink)
{
    return MainSink().SetClickSink(sink);
}

BOOL CancelMainClickSink()
{
    return MainSink().CancelClickSink();
}

void RegisterClickPrompt(ClickPrompt prompt)
{
    g_clickPrompt = std::move(prompt);
}

int WaitForClickedObject(CQuilvaneButton*& clicked, const QString& prompt)
{
    return g_clickPrompt ? g_clickPrompt(clicked, prompt) : -1;
}
