// The timer event schedule and the time trigger summary in the running program: opened from the View menu,
// filled from the main window's schedule, their buttons gated by Learn Mode and the timer options, their
// actions changing the schedule under its lock. Times are shown in UTC with the C locale.
#include "MainDlgHarness.h"
#include "PrivateXServer.h"
#include "app/AppGlobals.h"
#include "app/HotkeyText.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "editors/ButtonViewers.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "platform/ResString.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <clocale>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <thread>
// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{

constexpr qint64 kFri = 1800000000; // Fri 15 Jan 2027 08:00:00 UTC
constexpr qint64 kDay = 24 * 3600;

// Passes everything to the harness's prompts, noting whether another thread could take the schedule lock
// while a message box was up.
// A window's deleteLater is carried out outside an event loop too.
bool Deleted(const QPointer<CEventViewDialog>& view)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view.isNull();
}

QList<CEventViewDialog*> OpenViews()
{
    QList<CEventViewDialog*> open;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<CEventViewDialog*>(window); view && view->isVisible())
            open.append(view);
    }
    return open;
}

class CLockProbePrompts : public IPrompts
{
public:
    CLockProbePrompts(IPrompts& inner, std::recursive_mutex& lock) : m_inner(inner), m_lock(lock) { SetPrompts(this); }
    ~CLockProbePrompts() override { SetPrompts(&m_inner); }
    int MessageBox(const QString& text, const QString& caption, UINT type) override
    {
        std::thread([this] {
            if (m_lock.try_lock())
                m_lock.unlock();
            else
                lockHeldDuringBox = true;
        }).join();
        return m_inner.MessageBox(text, caption, type);
    }
    int RunModal(QDialog& dialog) override { return m_inner.RunModal(dialog); }
    void Beep() override { m_inner.Beep(); }
    void Help(DWORD context) override { m_inner.Help(context); }

    bool lockHeldDuringBox = false;

private:
    IPrompts& m_inner;
    std::recursive_mutex& m_lock;
};

// The first device with the buttons "Lamp" and "Fan"; Learn Mode off and no timer options.
class Viewers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedTz = qgetenv("TZ");
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "UTC");
        tzset();
        m_savedLocale = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        RegisterButtonViewers();
        h.realStore = true; // the configuration owns the buttons, so the scheduler takes their clicks
        ASSERT_TRUE(h.Start());
        device = h.dlg->GetCurrentDevice();
        ASSERT_TRUE(device);
        lamp = AddButton(*device, "Lamp");
        fan = AddButton(*device, "Fan");
        g_dwOptions &= ~(OPT_ALLOW_TRIGGER_TOGGLE | OPT_ALLOW_EVENT_CANCEL);
        m_savedOptions = g_dwOptions;
    }
    void TearDown() override
    {
        g_bLearnMode = 0;
        g_dwOptions = m_savedOptions;
        if (m_hadTz)
            qputenv("TZ", m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
        std::setlocale(LC_ALL, m_savedLocale.c_str());
    }

    CScheduler& Scheduler() const { return h.dlg->Scheduler(); }
    // Every day at 08:00 UTC, due at the given time.
    void SetTrigger(CUserButton* button, qint64 due, bool armed = true)
    {
        button->m_timeTrigger.m_dwFlags = TT_WEEKDAYS | (armed ? TT_ENABLED : 0);
        button->m_timeTrigger.m_tTimeOfDay = kFri;
        button->m_timeTrigger.m_tNextFire = due;
        Scheduler().UpdateTimeTrigger(button);
    }
    static QStringList Column(const QTreeWidget* list, int column)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts.append(list->topLevelItem(i)->text(column));
        return texts;
    }
    static void Select(CButtonViewerDialog& view, int row)
    {
        view.List()->setCurrentItem(view.List()->topLevelItem(row));
    }

    CMainDlgHarness h;
    CIRDevice* device = nullptr;
    CUserButton* lamp = nullptr;
    CUserButton* fan = nullptr;

private:
    DWORD m_savedOptions = 0;
    QByteArray m_savedTz;
    bool m_hadTz = false;
    std::string m_savedLocale;
};

TEST_F(Viewers, ScheduleOpensOnceFromItsMenuCommandAndListsEventsByDueTime)
{
    SetTrigger(lamp, kFri + kDay);
    Scheduler().AddClickDelayEvent(kFri, fan, 0, 0);
    SetTrigger(fan, kFri + 2 * kDay, false); // not armed: not scheduled
    ASSERT_TRUE(FindCommand(h.dlg->GetWindow(), ID_VIEW_EVENT_SCHEDULE)->isEnabled());

    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);
    const QList<CEventViewDialog*> open = OpenViews();
    ASSERT_EQ(open.size(), 1);
    CEventViewDialog& view = *open.first();
    EXPECT_EQ(view.windowTitle(), "Timer Event Schedule");
    EXPECT_EQ(Column(view.List(), CButtonViewerDialog::kColumnText),
              QStringList({"*Fri,\t01/15/27, 08:00:00 AM", " Sat,\t01/16/27, 08:00:00 AM"}));
    EXPECT_EQ(Column(view.List(), CButtonViewerDialog::kColumnName), QStringList({"Fan", "Lamp"}));
    EXPECT_EQ(Column(view.List(), CButtonViewerDialog::kColumnDevice),
              QStringList({device->GetName(), device->GetName()}));

    // A new event reaches the open view through the main window's rescheduling.
    Scheduler().AddClickDelayEvent(kFri - kDay, lamp, 0, 0);
    Scheduler().ScheduleNextWakeup(0);
    ASSERT_TRUE(WaitFor([&] { return view.List()->topLevelItemCount() == 3; }));
    EXPECT_EQ(view.List()->topLevelItem(0)->text(CButtonViewerDialog::kColumnName), "Lamp");

    // The command again closes the view.
    QPointer<CEventViewDialog> gone(&view);
    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);
    ASSERT_TRUE(WaitFor([&] { return Deleted(gone); }));
    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);
    EXPECT_EQ(OpenViews().size(), 1);
    gone = OpenViews().value(0);
    h.dlg.reset(); // the program ends
    EXPECT_TRUE(WaitFor([&] { return Deleted(gone); }));
}

TEST_F(Viewers, ScheduleButtonsFollowLearnModeAndTheTimerOptions)
{
    SetTrigger(lamp, kFri + kDay);
    Scheduler().AddClickDelayEvent(kFri, fan, 0, 0);
    struct Case {
        int learn;
        DWORD options;
        int row; // 0 the delayed click, 1 the time trigger
        bool cancel, disable;
    } cases[] = {
        {0, 0, 1, false, false},
        {0, 0, 0, false, false},
        {1, 0, 1, true, true},
        {1, 0, 0, true, false}, // a delayed click is never disabled
        {0, OPT_ALLOW_EVENT_CANCEL, 1, true, false},
        {0, OPT_ALLOW_TRIGGER_TOGGLE, 1, false, true},
        {0, OPT_ALLOW_TRIGGER_TOGGLE, 0, false, false},
    };
    CEventViewDialog view;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "learn " << c.learn << " options " << c.options << " row " << c.row);
        g_bLearnMode = c.learn;
        g_dwOptions = (g_dwOptions & ~0x6u) | c.options;
        view.List()->clearSelection();
        Select(view, c.row);
        EXPECT_EQ(view.ActionButton()->isEnabled(), c.cancel);
        EXPECT_EQ(view.DeleteButton()->isEnabled(), c.disable);
    }
    view.List()->clearSelection();
    EXPECT_FALSE(view.ActionButton()->isEnabled());
    EXPECT_FALSE(view.DeleteButton()->isEnabled());
}

TEST_F(Viewers, SummaryButtonsAreGatedByTheTriggerToggleOptionBothWays)
{
    SetTrigger(lamp, kFri + kDay, true);
    SetTrigger(fan, 0, false);
    struct Case {
        int learn;
        DWORD options;
        bool armed;
        bool disable, enable;
    } cases[] = {
        {0, 0, true, false, false},
        {0, 0, false, false, false},
        {1, 0, true, true, false},
        {1, 0, false, false, true},
        {0, OPT_ALLOW_TRIGGER_TOGGLE, true, true, false},
        {0, OPT_ALLOW_TRIGGER_TOGGLE, false, false, true},
        // Event cancelling says nothing about enabling a trigger.
        {0, OPT_ALLOW_EVENT_CANCEL, true, false, false},
        {0, OPT_ALLOW_EVENT_CANCEL, false, false, false},
    };
    CTimeTriggerViewDialog summary;
    // Due first, the one without a due time last.
    ASSERT_EQ(Column(summary.List(), CButtonViewerDialog::kColumnName), QStringList({"Lamp", "Fan"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "learn " << c.learn << " options " << c.options << " armed " << c.armed);
        g_bLearnMode = c.learn;
        g_dwOptions = (g_dwOptions & ~0x6u) | c.options;
        summary.List()->clearSelection();
        Select(summary, c.armed ? 0 : 1);
        EXPECT_EQ(summary.DeleteButton()->isEnabled(), c.disable);
        EXPECT_EQ(summary.ActionButton()->isEnabled(), c.enable);
    }
}

TEST_F(Viewers, SummaryOpensFromItsMenuCommandAndTogglesTheTrigger)
{
    const qint64 now = std::time(nullptr);
    SetTrigger(lamp, 0, false);
    g_bLearnMode = 1;
    bool ran = false;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        auto* summary = qobject_cast<CTimeTriggerViewDialog*>(&dialog);
        if (!summary)
            return int(IDCANCEL);
        ran = true;
        EXPECT_EQ(summary->windowTitle(), "Time Trigger Summary");
        summary->ActionButton()->setEnabled(true);
        summary->ActionButton()->click(); // nothing selected
        EXPECT_EQ(h.prompts.boxes.value(0).text, LoadResString(2032));
        Select(*summary, 0);
        summary->ActionButton()->click();
        EXPECT_TRUE(lamp->m_timeTrigger.IsArmed());
        qint64 due = 0;
        EXPECT_TRUE(lamp->m_timeTrigger.GetFireTime(due));
        EXPECT_GT(due, now);
        EXPECT_TRUE(summary->DeleteButton()->isEnabled());
        summary->DeleteButton()->click();
        EXPECT_FALSE(lamp->m_timeTrigger.IsArmed());
        return int(IDCANCEL);
    };
    h.dlg->OnCommand(ID_VIEW_TIME_TRIGGERS, 0);
    EXPECT_TRUE(ran);
}

TEST_F(Viewers, CancellingRemovesADelayedClickAndMovesATimeTriggerOn)
{
    g_bLearnMode = 1;
    const qint64 now = std::time(nullptr);
    lamp->m_timeTrigger.m_dwFlags = TT_WEEKDAYS | TT_ENABLED;
    lamp->m_timeTrigger.m_tTimeOfDay = kFri;
    lamp->m_timeTrigger.ComputeNextFire(1, now);
    Scheduler().UpdateTimeTrigger(lamp);
    const qint64 first = lamp->m_timeTrigger.m_tNextFire;
    Scheduler().AddClickDelayEvent(now + 5 * kDay, fan, 0, 0);
    CEventViewDialog view;
    ASSERT_EQ(Column(view.List(), CButtonViewerDialog::kColumnName), QStringList({"Lamp", "Fan"}));

    Select(view, 0);
    view.ActionButton()->click();
    EXPECT_EQ(lamp->m_timeTrigger.m_tNextFire, first + kDay);
    Select(view, 1);
    view.ActionButton()->click();
    EXPECT_EQ(Scheduler().GetClickDelayEventCount(), 0);
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
}

TEST_F(Viewers, CancellingAPowerOnWaitRunsItAtOnce)
{
    g_bLearnMode = 1;
    device->StartPowerOnWait(CTimeSpan(3 * kDay), POWERWAIT_DEVICE);
    ASSERT_TRUE(device->IsPowerOnWaitActive());
    CEventViewDialog view;
    ASSERT_EQ(view.List()->topLevelItemCount(), 1);
    Select(view, 0);
    view.ActionButton()->click();
    EXPECT_TRUE(WaitFor([&] { return !device->IsPowerOnWaitActive(); }));
    EXPECT_TRUE(WaitFor([&] { return view.List()->topLevelItemCount() == 0; }));
}

TEST_F(Viewers, ATriggerWithoutAFollowingEventStaysAndTheMessageWaitsForTheLock)
{
    g_bLearnMode = 1;
    const qint64 far = std::time(nullptr) + 20 * kDay; // past the trigger's search
    SetTrigger(lamp, far);
    CEventViewDialog view;
    CLockProbePrompts probe(h.prompts, Scheduler().ScheduleLock());
    Select(view, 0);
    view.ActionButton()->click();
    EXPECT_EQ(lamp->m_timeTrigger.m_tNextFire, far);
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_EQ(h.prompts.boxes[0].text, LoadResString(2136));
    EXPECT_EQ(h.prompts.boxes[0].caption, "Cancel Timer Event");
    EXPECT_EQ(h.prompts.boxes[0].type, UINT(MB_OK | MB_ICONSTOP));
    EXPECT_FALSE(probe.lockHeldDuringBox);
}

TEST_F(Viewers, AStaleRowBeepsAndTheListRefills)
{
    g_bLearnMode = 1;
    SetTrigger(lamp, kFri + kDay);
    Scheduler().AddClickDelayEvent(kFri, fan, 0, 0);
    CEventViewDialog view;
    ASSERT_EQ(view.List()->topLevelItemCount(), 2);
    for (QPushButton* button : {view.ActionButton(), view.DeleteButton()}) {
        Scheduler().AddClickDelayEvent(kFri, fan, 0, 0);
        view.RefreshList();
        Select(view, 0);
        // The selected event fires before the user acts.
        Scheduler().RemoveClickDelayEventAt(0);
        h.journal.clear();
        button->setEnabled(true);
        button->click();
        EXPECT_EQ(h.journal.count("beep"), 1);
        EXPECT_EQ(view.List()->topLevelItemCount(), 2);
    }
    EXPECT_TRUE(lamp->m_timeTrigger.IsArmed());
    EXPECT_EQ(Scheduler().GetClickDelayEventCount(), 1);
}

TEST_F(Viewers, DisablingATriggerFromTheScheduleTakesItOff)
{
    g_bLearnMode = 1;
    SetTrigger(lamp, kFri + kDay);
    CEventViewDialog view;
    view.DeleteButton()->setEnabled(true);
    view.DeleteButton()->click();
    EXPECT_EQ(h.prompts.boxes.value(0).text, LoadResString(2032));
    Select(view, 0);
    view.DeleteButton()->click();
    EXPECT_FALSE(lamp->m_timeTrigger.IsArmed());
    EXPECT_TRUE(WaitFor([&] { return view.List()->topLevelItemCount() == 0; }));
}

TEST_F(Viewers, KeyTriggerViewerListsTriggersDropsDeletedButtonsAndClearsInLearnMode)
{
    lamp->m_dwKeyTrigger = 0x0346; // higher code, listed first
    lamp->UpdateKeyTriggerRegistration();
    fan->m_dwKeyTrigger = 0x0141;
    fan->UpdateKeyTriggerRegistration();
    // A button that went while the device still lists it.
    auto* gone = new CUserButton;
    gone->m_dwKeyTrigger = 0x0142;
    device->UpdateKeyTriggerList(gone);
    ASSERT_EQ(device->GetKeyTriggers().size(), 3);
    delete gone;

    struct Case {
        CIRDevice* device;
        QStringList names;
    } cases[] = {{device, {"Fan", "Lamp"}}, {nullptr, {"Lamp", "Fan"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device ? "one device" : "every device");
        CDevLevKeyTrigDialog viewer(c.device);
        EXPECT_EQ(Column(viewer.List(), CButtonViewerDialog::kColumnName), c.names);
        EXPECT_EQ(viewer.List()->topLevelItem(0)->text(CButtonViewerDialog::kColumnText),
                  FormatHotkeyText(c.device ? 0x0141 : 0x0346));
        EXPECT_EQ(device->GetKeyTriggers().size(), 2);
        EXPECT_TRUE(viewer.ActionButton()->isHidden());
    }

    bool ran = false;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        auto* viewer = qobject_cast<CDevLevKeyTrigDialog*>(&dialog);
        if (!viewer)
            return int(IDCANCEL);
        ran = true;
        Select(*viewer, 0);
        EXPECT_FALSE(viewer->DeleteButton()->isEnabled()); // outside Learn Mode
        g_bLearnMode = 1;
        viewer->List()->clearSelection();
        Select(*viewer, 0);
        EXPECT_TRUE(viewer->DeleteButton()->isEnabled());
        viewer->DeleteButton()->click();
        EXPECT_EQ(Column(viewer->List(), CButtonViewerDialog::kColumnName), QStringList({"Fan"}));
        return int(IDCANCEL);
    };
    h.dlg->OnCommand(ID_VIEW_KEY_TRIGGERS, 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(lamp->m_dwKeyTrigger, 0u);
    EXPECT_EQ(device->GetKeyTriggers(), QList<CUserButton*>({fan}));
}

TEST_F(Viewers, ReferencesAreListedOncePerReferrerAndKind)
{
    fan->m_macroSteps.Add(lamp, 0);
    fan->m_macroSteps.Add(lamp, 0); // the same way twice
    fan->m_activators.Add(lamp, 0);
    device->m_pPowerOnButton = lamp;
    CButtonReferencesDialog references(lamp);
    EXPECT_EQ(references.windowTitle(), "Show References");
    const QStringList kinds = Column(references.List(), CButtonViewerDialog::kColumnText);
    EXPECT_EQ(kinds, QStringList({"Power-on Delay", "Macro Reference", "Activator"}));
    EXPECT_EQ(Column(references.List(), CButtonViewerDialog::kColumnName), QStringList({"", "Fan", "Fan"}));
    EXPECT_EQ(Column(references.List(), CButtonViewerDialog::kColumnDevice).value(0), device->GetName());
    EXPECT_TRUE(references.DeleteButton()->isHidden());
    EXPECT_TRUE(references.ActionButton()->isHidden());

    // From the View menu, on the object the property sheet shows; greyed without one.
    QAction* item = FindCommand(h.dlg->GetWindow(), ID_SHOW_REFERENCES);
    h.dlg->UpdateMenuState();
    EXPECT_FALSE(item->isEnabled());
    struct CSheetHost : CPanelHost {
        CObject* shown = nullptr;
        CObject* GetPropSheetObject() const override { return shown; }
    } sheetHost;
    sheetHost.shown = lamp;
    SetPanelHost(&sheetHost);
    h.dlg->UpdateMenuState();
    EXPECT_TRUE(item->isEnabled());
    QStringList shown;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        if (auto* opened = qobject_cast<CButtonReferencesDialog*>(&dialog))
            shown = Column(opened->List(), CButtonViewerDialog::kColumnText);
        return int(IDCANCEL);
    };
    item->trigger();
    EXPECT_EQ(shown, kinds);
    SetPanelHost(nullptr);
    device->m_pPowerOnButton = nullptr;
}

TEST_F(Viewers, PowerButtonChooserSelectsDisablesOrKeeps)
{
    auto* input =
        dynamic_cast<CStateGroup*>(AddGroup(*device, new CStateGroup, "Input", {120, 10, 220, 120}, {"TV", "HDMI"}));
    ASSERT_TRUE(input);
    CObject* tv = input->GetItemAt(0);
    CObject* hdmi = input->GetItemAt(1);
    struct Case {
        const char* name;
        int row;     // selected before the click, -1 none
        bool select; // "Select", else "Disable"
        int result;  // 0: still open
        CObject* chosen;
    } cases[] = {
        {"select another", 0, true, IDOK, tv},
        {"select with none selected", -1, true, 0, hdmi},
        {"disable", 0, false, IDOK, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.prompts.boxes.clear();
        CStateButtonViewerDialog chooser(device, hdmi);
        EXPECT_EQ(Column(chooser.List(), CButtonViewerDialog::kColumnName), QStringList({"Input-TV", "Input-HDMI"}));
        EXPECT_EQ(chooser.SelectedRow(), 1); // the current power button
        chooser.List()->clearSelection();
        if (c.row >= 0)
            Select(chooser, c.row);
        (c.select ? chooser.ActionButton() : chooser.DeleteButton())->click();
        EXPECT_EQ(chooser.result(), c.result);
        EXPECT_EQ(chooser.m_pChosen, c.chosen);
        EXPECT_EQ(h.prompts.boxes.size(), c.result ? 0 : 1);
    }
}

// Alt+E pressed while another X client's window has the focus closes the open schedule view. On an X server
// of the test's own: a view open in a test beside it would hold the key.
TEST_F(Viewers, AltEClosesTheScheduleFromAnywhere)
{
    const CPrivateXServer server;
    if (server.Display().isEmpty())
        GTEST_SKIP() << qPrintable(server.Error());
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.Display().toLocal8Bit());
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("DISPLAY", value); }
    } restore{savedDisplay};
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "no X display";
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        GTEST_SKIP() << "the X server has no XTEST";
    }
    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);
    QPointer<CEventViewDialog> view = OpenViews().value(0);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->HotKeyGrabbed());
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    const auto press = [display](KeySym key, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down, CurrentTime);
    };
    // E alone is not the hot key.
    press(XK_e, true);
    press(XK_e, false);
    XSync(display, False);
    QApplication::processEvents();
    EXPECT_TRUE(view);
    press(XK_Alt_L, true);
    press(XK_e, true);
    press(XK_e, false);
    press(XK_Alt_L, false);
    XSync(display, False);
    EXPECT_TRUE(WaitFor([&] { return Deleted(view); }));
    XDestroyWindow(display, other);
    XCloseDisplay(display);
}

} // namespace
