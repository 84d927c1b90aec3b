#pragma once
// The one dialog that waits for a clicked object (macro, activator and cluster editors, the get-click
// prompt): while it waits, clicks are offered to it instead of running, and the button kit is disabled.
#include "platform/WinTypes.h"

#include <QString>
#include <functional>

class CQuilvaneButton;
class CQuilvaneSETDialog;

class IClickSinkHost
{
public:
    virtual ~IClickSinkHost() = default;
    virtual void Beep() = 0;
    // The button kit window, when it exists.
    virtual void EnableButtonKit(bool bEnable) = 0;
    // The status line names the state again shortly.
    virtual void RefreshStatusSoon() = 0;
};

class CClickSink
{
public:
    explicit CClickSink(IClickSinkHost& host) : m_host(host) {}
    // 0 with a beep when another dialog already waits; the waiting dialog is g_pClickSink.
    BOOL SetClickSink(CQuilvaneSETDialog* sink);
    // Offers the clicked object to the waiting dialog, when one waits.
    static void NotifyClickSink(CQuilvaneButton* object, WORD code);
    // Ends the waiting dialog's selection; 0 when none waits.
    BOOL CancelClickSink();

private:
    IClickSinkHost& m_host;
};

// The program's own: the beep through the prompts, the status line of the main window when there is one.
BOOL SetMainClickSink(CQuilvaneSETDialog* sink);
BOOL CancelMainClickSink();

// The prompt that waits for one clicked object, for the automation interface: 0 with clicked set, 1 when the
// user cancelled, -1 when it could not start (a property sheet edits, another dialog waits for a click, or no
// prompt is registered). It runs an event loop of its own on the user-interface thread until it ends.
using ClickPrompt = std::function<int(CQuilvaneButton*& clicked, const QString& prompt)>;
void RegisterClickPrompt(ClickPrompt prompt);
int WaitForClickedObject(CQuilvaneButton*& clicked, const QString& prompt);
