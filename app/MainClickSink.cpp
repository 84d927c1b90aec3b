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
    // Without a main window there is no button kit.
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

// The main window's own sink also disables its button kit while a dialog waits.
BOOL SetMainClickSink(CQuilvaneSETDialog* sink)
{
    return g_pMainDlg ? g_pMainDlg->SetClickSink(sink) : MainSink().SetClickSink(sink);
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
