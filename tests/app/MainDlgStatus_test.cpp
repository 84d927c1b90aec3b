/*
 * Checks what the main window shows while it runs: the text of the status line, the two lamps, and
 * the tray icon with the ways into and out of the tray. Most tests hand messages straight to
 * OnMessage, which gives exact results without waiting, and a few let the real timers run and wait
 * with WaitFor. Options and the tray's answer are set before the start, because the icon is added
 * during it. The status text is worked out from shared globals, so a test that changes these puts
 * them back.
 */
#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/MainDlgIds.h"
#include "app/QuilvaneSETDialog.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include "support/QtPrinters.h"

#include <QAction>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <gtest/gtest.h>

namespace
{

// An object whose only use here is its address: the state text depends on whether g_pClickSink is
// set. It accepts no button and does nothing at the end.
class CNullSink : public CQuilvaneSETDialog
{
public:
    BOOL OfferButton(CQuilvaneButton*, WORD, BOOL) override { return false; }
    void FinishSet() override {}
};

// Both parts are needed. A lamp goes out by dropping the background fill, so the colour in the
// palette alone does not prove that it is lit.
bool IsLit(const QLabel* lamp, const QColor& colour)
{
    return lamp->autoFillBackground() && lamp->palette().color(QPalette::Window) == colour;
}

QString StatusText(const CMainDlgHarness& h)
{
    return h.Control(IDC_STATUS_LINE)->text();
}

} // namespace

struct StatusCase {
    const char* what;
    QString text;
    // Zero means that no timer is started and the text stays until the next message.
    int timeoutMs;
    BOOL beep;
};

// A message shows at once; with a time-out the state text follows when timer 1 expires, without one it stays.
TEST(MainDlgStatus, MessagesAndTheirTimeOuts)
{
    const StatusCase cases[] = {
        {"three seconds", "Saved", 3000, false},
        {"until the next message", "Adding Device Set...", 0, false},
        {"with a beep", "Invalid file type selected!", 5000, true},
        {"the state refresh", "", 10, false},
    };
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the beep of one case would still be found in the case after it.
        h.journal.clear();
        h.dlg->ShowStatusMessage(c.text, c.timeoutMs, c.beep);
        EXPECT_EQ(StatusText(h), c.text);
        EXPECT_EQ(h.dlg->m_strStatus, c.text);
        EXPECT_EQ(h.journal.contains("beep"), bool(c.beep));
        // With a time-out of 0 the period must read 0 as well, so a timer of an earlier message
        // must not linger.
        EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_STATUS_CLEAR), c.timeoutMs);
        // The expiry is delivered by hand, so the three- and five-second cases finish at once.
        if (c.timeoutMs > 0)
            h.dlg->OnMessage(WM_TIMER, TIMER_STATUS_CLEAR, 0);
        EXPECT_EQ(StatusText(h), c.timeoutMs > 0 ? QString("Ready") : c.text);
        EXPECT_FALSE(h.dlg->IsTimerRunning(TIMER_STATUS_CLEAR));
    }
}

// The same through the real timer: a new message cancels the time-out of the one before.
TEST(MainDlgStatus, TimeOutRunsOnItsOwn)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    // The 20 ms of "first" must not end "third" early: each new message drops the running timer
    // before it sets its own, if it has one.
    h.dlg->ShowStatusMessage("first", 20, false);
    h.dlg->ShowStatusMessage("second", 0, false);
    h.dlg->ShowStatusMessage("third", 30, false);
    EXPECT_TRUE(WaitFor([&] { return StatusText(h) == "Ready"; }));
    h.dlg->ShowStatusMessage("stays", 0, false);
    h.dlg->ShowStatusMessage("short", 20, false);
    // A message without a time-out has to cancel the 20 ms of "short" too. If that timer ran on,
    // its expiry would replace "stays" with "Ready".
    h.dlg->ShowStatusMessage("stays", 0, false);
    EXPECT_TRUE(WaitFor([&] { return !h.dlg->IsTimerRunning(TIMER_STATUS_CLEAR); }));
    EXPECT_EQ(StatusText(h), "stays");
}

// One combination of the four inputs to the state text, with the text expected for it.
struct StateCase {
    const char* what;
    bool sink;
    bool sheet;
    BOOL listening;
    int learnMode;
    const char* text;
};

// The rows fix the precedence: a waiting sink hides an open sheet, and either one hides the
// listening state. With everything set the text is "Learn Mode / Button Selection". Learn Mode is
// put after the Ready texts but in front of the other two.
TEST(MainDlgStatus, StateTexts)
{
    const StateCase cases[] = {
        {"ready", false, false, false, 0, "Ready"},
        {"ready in Learn Mode", false, false, false, 1, "Ready / Learn Mode"},
        {"listening", false, false, true, 0, "Ready and Listening"},
        {"listening in Learn Mode", false, false, true, 1, "Ready and Listening / Learn Mode"},
        {"sheet open", false, true, true, 1, "Learn Mode / Property Sheet Active"},
        {"sink waiting", true, true, true, 1, "Learn Mode / Button Selection"},
        {"another program's pick outside Learn Mode", true, false, true, 0, "Button Selection"},
    };
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    // The globals point at these two locals, which are destroyed before the harness declared above
    // them. The resets after the loop must therefore run, or the window would be torn down with
    // dangling pointers; the loop uses EXPECT, which does not return early.
    CNullSink sink;
    QWidget sheet;
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_pClickSink = c.sink ? &sink : nullptr;
        g_pActivePropSheet = c.sheet ? &sheet : nullptr;
        h.dlg->m_bListening = c.listening;
        g_bLearnMode = c.learnMode;
        // The state text is only refreshed when the status timer expires, so a short empty message
        // is shown and its expiry delivered by hand.
        h.dlg->ShowStatusMessage("", 10, false);
        h.dlg->OnMessage(WM_TIMER, TIMER_STATUS_CLEAR, 0);
        EXPECT_EQ(StatusText(h), c.text);
    }
    g_pClickSink = nullptr;
    g_pActivePropSheet = nullptr;
    g_bLearnMode = 0;
}

// The two message parameters as a driver would post them, and the time that the lamp should really
// stay lit.
struct LampCase {
    const char* what;
    WPARAM lamp;
    LPARAM ms;
    int litMs;
};

// Times from 1 to 10000 ms are taken as given, the upper limit included. Zero, negative and larger
// values fall back to 40 ms, so 20000 lights the lamp for 40 ms and not for ten seconds.
TEST(MainDlgStatus, LampTimes)
{
    const LampCase cases[] = {
        {"send, no time", 0, 0, 40},
        {"send, beyond ten seconds", 0, 20000, 40},
        {"send, ten seconds", 0, 10000, 10000},
        {"receive, half a second", 1, 500, 500},
        {"receive, any non-zero lamp number", 7, 300, 300},
        {"send, a negative time", 0, -1, 40},
    };
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    for (const LampCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Only zero selects the send lamp. Any other number means receive, as the case with lamp 7
        // shows.
        const UINT timer = c.lamp ? TIMER_RECEIVE_LAMP : TIMER_SEND_LAMP;
        QLabel* lamp = h.Control(c.lamp ? IDC_RECEIVE_LAMP : IDC_SEND_LAMP);
        const QColor colour = c.lamp ? QColor(0, 255, 0) : QColor(255, 0, 0);
        EXPECT_EQ(h.dlg->OnMessage(UM_FLASH_INDICATOR, c.lamp, c.ms), 0);
        EXPECT_EQ(h.dlg->GetTimerPeriod(timer), c.litMs);
        EXPECT_TRUE(IsLit(lamp, colour));
        // The lamps have separate timers, so flashing one must leave the other's alone.
        EXPECT_FALSE(h.dlg->IsTimerRunning(c.lamp ? TIMER_SEND_LAMP : TIMER_RECEIVE_LAMP));
        h.dlg->OnMessage(WM_TIMER, timer, 0);
        EXPECT_FALSE(h.dlg->IsTimerRunning(timer));
        EXPECT_FALSE(lamp->autoFillBackground());
    }
}

// A new flash while the lamp is lit starts its time again; the real timer puts the lamp out.
TEST(MainDlgStatus, FlashExtendsAndGoesOut)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    h.dlg->OnMessage(UM_FLASH_INDICATOR, 0, 10000);
    // The later time replaces the earlier one even when it is shorter: 30 ms takes over from
    // 10000. That also lets the wait below end quickly.
    h.dlg->OnMessage(UM_FLASH_INDICATOR, 0, 30);
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_SEND_LAMP), 30);
    QLabel* lamp = h.Control(IDC_SEND_LAMP);
    EXPECT_TRUE(WaitFor([&] { return !lamp->autoFillBackground(); }));
}

// With the tray option: the icon is shown, minimising and the close box hide the window in the tray and
// leave Learn Mode, a left click on the icon brings it back, the exit removes the icon.
TEST(MainDlgStatus, TrayFlow)
{
    CMainDlgHarness h;
    g_dwOptions = OPT_TRAY_ICON;
    ASSERT_TRUE(h.Start());
    ASSERT_NE(h.tray, nullptr);
    EXPECT_TRUE(h.dlg->IsInTray());
    EXPECT_EQ(h.tray->iconId, 100u);
    EXPECT_EQ(h.tray->callbackMessage, UM_TRAY_NOTIFY);
    EXPECT_EQ(h.tray->tip, "Click to restore Quilvane2");
    EXPECT_TRUE(h.tray->hasIcon);
    QDialog* window = h.dlg->GetWindow();
    QAction* learnItem = window->findChild<QAction*>(QString::number(IDM_LEARN_MODE));

    // With the icon shown, the close box must act like minimise: the window hides and the program
    // goes on.
    for (UINT command : {SC_MINIMIZE, SC_CLOSE}) {
        SCOPED_TRACE(command == SC_MINIMIZE ? "minimise" : "close");
        h.dlg->SetLearnMode(true);
        // Remembered before the window is hidden, because the click on the icon has to bring it
        // back to the same place.
        const QPoint home = window->pos();
        h.dlg->OnMessage(WM_SYSCOMMAND, command, 0);
        EXPECT_EQ(g_bLearnMode, 0);
        EXPECT_FALSE(learnItem->isEnabled());
        EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }));
        // The window is hidden and not minimised as well, so that showing it again brings it back
        // at its normal size.
        EXPECT_FALSE(window->isMinimized());
        EXPECT_FALSE(h.dlg->IsEnded());
        h.tray->Click(WM_RBUTTONUP); // ignored
        h.tray->Click(WM_LBUTTONUP);
        // Visibility and position are tested in one condition, as the position may settle only
        // after the window is shown.
        EXPECT_TRUE(WaitFor([&] { return window->isVisible() && window->pos() == home; }));
        EXPECT_TRUE(learnItem->isEnabled());
    }
    // The window system's own minimise ends in the tray as well.
    window->showMinimized();
    EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }));
    EXPECT_FALSE(window->isMinimized());

    h.dlg->ExitProgram(false);
    EXPECT_EQ(h.tray, nullptr);
    EXPECT_FALSE(h.dlg->IsInTray());
}

// Minimising and restoring through the window system (the task bar, the window manager's buttons), with the
// tray icon and without: afterwards "Learn Mode" is offered again and Alt+L switches it. Back from the tray
// the device's panel is made afresh.
TEST(MainDlgStatus, WindowSystemMinimiseAndRestore)
{
    const struct {
        const char* what;
        DWORD options;
        bool trayAccepts;
    } cases[] = {
        {"no tray option", 0, true},
        {"a desktop without a tray", OPT_TRAY_ICON, false},
        {"in the tray", OPT_TRAY_ICON, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMainDlgHarness h;
        g_dwOptions = c.options;
        // This must be set before the start, which is when the icon is offered to the tray.
        h.trayAccepts = c.trayAccepts;
        ASSERT_TRUE(h.StartWith({"TV"}));
        QDialog* window = h.dlg->GetWindow();
        QAction* learnItem = window->findChild<QAction*>(QString::number(IDM_LEARN_MODE));
        // A QPointer turns null when its widget is deleted. A plain pointer could compare equal to
        // a new panel that happened to be allocated at the old address.
        const QPointer<QWidget> panel = h.Device(0)->GetPanel();
        ASSERT_TRUE(panel);

        window->showMinimized();
        EXPECT_FALSE(learnItem->isEnabled());
        // The icon exists only in the third case; in the second it was asked for but refused, and
        // the window has to behave as if there were no tray option.
        if (h.tray) {
            EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }));
            h.tray->Click(WM_LBUTTONUP);
            EXPECT_TRUE(WaitFor([&] { return window->isVisible(); }));
            EXPECT_NE(h.Device(0)->GetPanel(), panel.data()) << "the tab selected again";
        } else {
            EXPECT_TRUE(window->isMinimized());
            window->showNormal();
        }
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(learnItem->isEnabled());
        h.dlg->TranslateAccelerator(IDM_LEARN_MODE); // Alt+L
        EXPECT_EQ(g_bLearnMode, 1);
        // The second switch proves the toggle and leaves the global at 0 for the next case.
        h.dlg->TranslateAccelerator(IDM_LEARN_MODE);
        EXPECT_EQ(g_bLearnMode, 0);
    }
}

// A desktop without a tray: the icon counts as not shown, minimising minimises and the close box exits.
TEST(MainDlgStatus, RefusedTrayIcon)
{
    CMainDlgHarness h;
    g_dwOptions = OPT_TRAY_ICON;
    h.trayAccepts = false;
    ASSERT_TRUE(h.Start());
    EXPECT_TRUE(h.journal.contains("tray refused"));
    EXPECT_FALSE(h.dlg->IsInTray());
    // A later attempt is refused as well and must say so, rather than report an icon that is not
    // there.
    EXPECT_FALSE(h.dlg->ShowTrayIcon(true));
    h.dlg->OnMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(h.dlg->GetWindow()->isMinimized());
    h.dlg->OnMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(h.dlg->GetWindow()->isMinimized());
    // Without an icon there would be no way back to a hidden window, so the close box ends the
    // program here.
    h.dlg->OnMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(h.dlg->IsEnded());
}

// The options dialog switches the icon and the top-most state while the program runs.
TEST(MainDlgStatus, TrayIconAndTopmostSwitchedLater)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.tray, nullptr);
    EXPECT_TRUE(h.dlg->ShowTrayIcon(true));
    EXPECT_NE(h.tray, nullptr);
    EXPECT_TRUE(h.dlg->ShowTrayIcon(true)); // already shown: nothing more
    // The second request found the icon in place, so the tray was asked only once.
    EXPECT_EQ(h.journal.count("tray add"), 1);
    EXPECT_TRUE(h.dlg->ShowTrayIcon(false));
    EXPECT_EQ(h.tray, nullptr);
    QDialog* window = h.dlg->GetWindow();
    const QRect geometry = window->geometry();
    h.dlg->SetTopmost(true);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a widget when its window flags change, so the window has to be shown again and must
    // keep its geometry.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), geometry);
    h.dlg->SetTopmost(false);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

// Minimising at start with the tray icon starts the program hidden in the tray.
TEST(MainDlgStatus, MinimizeAtStartGoesToTheTray)
{
    CMainDlgHarness h;
    g_dwOptions = OPT_TRAY_ICON | OPT_MINIMIZE_AT_START;
    ASSERT_TRUE(h.Start());
    // No timer message is given by hand here: the window has to reach the tray by itself. Its
    // start timer must be stopped afterwards, or it would hide a restored window again.
    EXPECT_TRUE(WaitFor([&] { return !h.dlg->GetWindow()->isVisible(); }));
    EXPECT_FALSE(h.dlg->IsTimerRunning(TIMER_MINIMIZE));
}
