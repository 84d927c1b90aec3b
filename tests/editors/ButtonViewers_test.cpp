// The viewers in the running program: opened from the View menu and the device tab menu (after an open property
// sheet has closed), placed over the tab strip, sized within their limits, their rows painted with the buttons'
// icons and tab-aligned texts; the timer event schedule and the time trigger summary filled from the main
// window's schedule, their buttons gated by Learn Mode and the timer options, their actions changing the schedule
// under its lock. Times are shown in UTC with the C locale.
#include "MainDlgHarness.h"
#include "PrivateXServer.h"
#include "app/AppGlobals.h"
#include "app/HotkeyText.h"
#include "app/MainDlgIds.h"
#include "app/MainMenu.h"
#include "drivers/ConstantTables.h"
#include "editors/ButtonPropSheet.h"
#include "editors/ButtonViewers.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelHost.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "platform/MulDiv.h"
#include "platform/ResString.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <clocale>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{

// Anchor for the schedule tests: 1800000000 is 20833 whole days plus 28800 seconds, so it falls at
// 08:00 exactly, and kFri + kDay is Saturday at the same time. The expected list texts further
// down spell out these dates and must change with this number.
constexpr qint64 kFri = 1800000000; // Fri 15 Jan 2027 08:00:00 UTC
constexpr qint64 kDay = 24 * 3600;

// Passes everything to the harness's prompts, noting whether another thread could take the schedule lock
// while a message box was up.
// A window's deleteLater is carried out outside an event loop too.
bool Deleted(const QPointer<CEventViewDialog>& view)
{
    // The null receiver means that pending deletions of all objects in this thread are carried
    // out, not just the view's. Other pointers to widgets closed earlier can dangle after this
    // call, so the tests hold the view in a QPointer, which turns null by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view.isNull();
}

// A closed view stays among the top-level widgets until its deferred deletion runs. The visibility
// check leaves it out, so a test can see that a view is closed without first processing events.
QList<CEventViewDialog*> OpenViews()
{
    QList<CEventViewDialog*> open;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<CEventViewDialog*>(window); view && view->isVisible())
            open.append(view);
    }
    return open;
}

// The reference panel's width W and height H times units, over 40000 across and 80000 down, to the nearest pixel.
int AcrossPixels(int units)
{
    // With a horizontal scale of 800, 2500 units give 800 * 2500 / 40000 = 50 pixels. Expected
    // sizes go through this conversion so that the tests hold at whatever scale the dialogs are
    // using.
    return MulDiv(g_nDialogScaleX, units, 40000);
}

int DownPixels(int units)
{
    // The divisor is twice the one used across: with a vertical scale of 1600, 10000 units give
    // 1600 * 10000 / 80000 = 200 pixels.
    return MulDiv(g_nDialogScaleY, units, 80000);
}

// A list as the user sees it, read cell by cell.
class CListShot
{
public:
    // The picture is taken once, here, while Cell() asks the list for its geometry at each call.
    // The list must therefore outlive the shot and keep its rows, columns and scroll position
    // while the shot is in use. RGB32 makes every pixel opaque, so pixels compare directly with
    // the palette's background value.
    explicit CListShot(const QTreeWidget* list)
        : m_list(list), m_image(list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32)),
          m_background(list->palette().color(QPalette::Base).rgb())
    {
    }
    QRect Cell(int row, int column) const
    {
        // The row supplies the vertical extent and the header the horizontal one, both in viewport
        // coordinates, which are also the coordinates of the grabbed image. A row that does not
        // exist would pass a null item, so callers check the row count or add the rows themselves.
        const QRect line = m_list->visualItemRect(m_list->topLevelItem(row));
        return QRect(m_list->header()->sectionViewportPosition(column), line.top(),
                     m_list->header()->sectionSize(column), line.height());
    }
    // The leftmost pixel column of the cell that is not background; -1 when the cell is blank.
    int InkStart(int row, int column) const
    {
        // Clipping to the image keeps pixel() within bounds when a column reaches past the
        // viewport. A cell wholly outside gives an empty rectangle, the loops do not run, and the
        // cell counts as blank.
        const QRect cell = Cell(row, column) & m_image.rect();
        // Columns are the outer loop so that the first hit is the leftmost ink, whatever its
        // height in the row. Scanning line by line would return the start of the topmost ink
        // instead.
        for (int x = cell.left(); x <= cell.right(); ++x) {
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                if (m_image.pixel(x, y) != m_background)
                    return x;
            }
        }
        return -1;
    }
    // Whether the cell shows the picture on the background, its top on the row's top.
    bool Shows(int row, int column, const QPixmap& picture) const
    {
        // The picture is painted onto the list's background colour first, because its transparent
        // pixels show that colour in the grabbed list. Comparing with the bare picture would fail
        // at those pixels.
        QImage expected(picture.size(), QImage::Format_RGB32);
        expected.fill(m_background);
        // The painter is a temporary, so it ends at this semicolon and the image is free to be
        // compared below.
        QPainter(&expected).drawPixmap(0, 0, picture);
        const QRect cell = Cell(row, column);
        // right() is the last pixel inside the cell, hence the + 1. For a cell from 10 to 59 and a
        // picture 16 wide, the last position tried is 44, where the picture covers 44 to 59.
        // Trying each position spares the test from knowing the cell's left margin.
        for (int x = cell.left(); x + expected.width() <= cell.right() + 1; ++x) {
            if (m_image.copy(QRect(QPoint(x, cell.top()), expected.size())) == expected)
                return true;
        }
        return false;
    }

private:
    const QTreeWidget* m_list;
    QImage m_image;
    QRgb m_background;
};

using ViewerFactory = std::function<std::unique_ptr<CButtonViewerDialog>()>;

// Stands in front of the harness's prompts for as long as it lives: the constructor installs it
// and the destructor puts the inner prompts back. Both the inner prompts and the lock are held by
// reference and must outlive it. Since calls are passed on, the boxes are still recorded in the
// harness and can be checked there.
class CLockProbePrompts : public IPrompts
{
public:
    CLockProbePrompts(IPrompts& inner, std::recursive_mutex& lock) : m_inner(inner), m_lock(lock) { SetPrompts(this); }
    ~CLockProbePrompts() override { SetPrompts(&m_inner); }
    int MessageBox(const QString& text, const QString& caption, UINT type) override
    {
        // The attempt has to come from another thread: the mutex is recursive, so the thread that
        // shows the box could take it again even while holding it. Joining before the box is
        // passed on makes the flag's value settled when the test reads it.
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
    // Sets the process-wide state the tests depend on before the main window starts, and remembers
    // what TearDown puts back. Time zone and locale come first because the viewers' date texts are
    // compared literally.
    void SetUp() override
    {
        m_savedTz = qgetenv("TZ");
        // The value alone cannot tell an unset variable from an empty one, as qgetenv gives an
        // empty array for both. The flag lets TearDown remove the variable again instead of
        // leaving it set to nothing.
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "UTC");
        // The C library keeps its own copy of the zone, so it is told to read TZ again after the
        // change; TearDown does the same after restoring it.
        tzset();
        // The returned pointer refers to storage that the next setlocale call may overwrite, so
        // the name is copied into a string before the locale is switched.
        m_savedLocale = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        RegisterButtonViewers();
        h.realStore = true; // the configuration owns the buttons, so the scheduler takes their clicks
        ASSERT_TRUE(h.Start());
        device = h.dlg->GetCurrentDevice();
        ASSERT_TRUE(device);
        lamp = AddButton(*device, "Lamp");
        fan = AddButton(*device, "Fan");
        // Both options start cleared so that a button enabled in a test owes it to Learn Mode or
        // to an option which that test has set itself.
        g_dwOptions &= ~(OPT_ALLOW_TRIGGER_TOGGLE | OPT_ALLOW_EVENT_CANCEL);
        m_savedOptions = g_dwOptions;
        m_savedIcons = g_pResIconMap;
    }
    void TearDown() override
    {
        g_bLearnMode = 0;
        g_dwOptions = m_savedOptions;
        g_pResIconMap = m_savedIcons;
        // The count is a separate global and is set together with the map, here and in ShowIcon,
        // so that the two agree.
        g_nResIconCount = int(m_savedIcons.size());
        if (m_hadTz)
            qputenv("TZ", m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
        std::setlocale(LC_ALL, m_savedLocale.c_str());
    }

    // Reached through the main window, so it must not be called once a test has reset h.dlg.
    CScheduler& Scheduler() const { return h.dlg->Scheduler(); }
    // The program's own pictures are IDI_PLAY and IDI_DOT, and the button shows the first as its icon (the icon
    // lists are built as a configuration's load builds them).
    QPixmap ShowIcon(CUserButton* button)
    {
        g_pResIconMap = {RES_ICON_ENTRY{"IDI_PLAY", 0}, RES_ICON_ENTRY{"IDI_DOT", 0}};
        g_nResIconCount = int(g_pResIconMap.size());
        // The lists are built from the map, so this comes after the map is filled and before the
        // button is asked for its icon. The button then refers to the first entry by its index 0.
        h.dlg->GetConfigurationStore()->BuildIconLists();
        button->m_dwStyle |= BS_ICON;
        button->m_nIcon = 0;
        return button->GetIcon(0).pixmap(16, 16);
    }
    // Every day at 08:00 UTC, due at the given time.
    void SetTrigger(CUserButton* button, qint64 due, bool armed = true)
    {
        button->m_timeTrigger.m_dwFlags = TT_WEEKDAYS | (armed ? TT_ENABLED : 0);
        // A full timestamp is stored, but with the daily flags it serves for its time of day,
        // 08:00.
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
    // Makes the row current, which also selects it and so brings the view's buttons up to date.
    // Tests that change Learn Mode or the options clear the selection first, so that choosing the
    // same row again counts as a change.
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
    QList<RES_ICON_ENTRY> m_savedIcons;
    QByteArray m_savedTz;
    bool m_hadTz = false;
    std::string m_savedLocale;
};

TEST_F(Viewers, ScheduleOpensOnceFromItsMenuCommandAndListsEventsByDueTime)
{
    // The trigger is added before the earlier click, so the expected order Fan, Lamp can come from
    // sorting by due time and not from the order of insertion.
    SetTrigger(lamp, kFri + kDay);
    Scheduler().AddClickDelayEvent(kFri, fan, 0, 0);
    SetTrigger(fan, kFri + 2 * kDay, false); // not armed: not scheduled
    ASSERT_TRUE(FindCommand(h.dlg->GetWindow(), ID_VIEW_EVENT_SCHEDULE)->isEnabled());

    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);
    const QList<CEventViewDialog*> open = OpenViews();
    ASSERT_EQ(open.size(), 1);
    CEventViewDialog& view = *open.first();
    EXPECT_EQ(view.windowTitle(), "Timer Event Schedule");
    // The star marks the delayed click and a blank stands in its place for the time trigger. The
    // tab after the weekday is part of the cell's text; it is turned into alignment when the row
    // is painted.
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
    // Destroying the main window has to take the open view with it, although the view is a
    // top-level window of its own.
    h.dlg.reset(); // the program ends
    EXPECT_TRUE(WaitFor([&] { return Deleted(gone); }));
}

// A closed view is forgotten by the command at once, before its window is deleted: the next command opens it
// again rather than closing it a second time.
TEST_F(Viewers, TheScheduleOpensAgainRightAfterItWasClosed)
{
    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);
    ASSERT_EQ(OpenViews().size(), 1);
    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);
    // No events are processed between the three commands. The check would lose its point with a
    // wait here, because the closed window would then be deleted before the command runs again.
    EXPECT_TRUE(OpenViews().isEmpty());
    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);
    EXPECT_EQ(OpenViews().size(), 1);
    // Closes the view that the third command opened, so that none is left open when the fixture is
    // taken down.
    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);
}

TEST_F(Viewers, ScheduleButtonsFollowLearnModeAndTheTimerOptions)
{
    SetTrigger(lamp, kFri + kDay);
    Scheduler().AddClickDelayEvent(kFri, fan, 0, 0);
    // Expected rule: cancelling needs Learn Mode or the event cancel option, and disabling needs
    // Learn Mode or the trigger toggle option and also a time trigger in the row. Row 0 is the
    // click because it is due a day before the trigger.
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
        // Bits 0x6 are replaced for each case and the other options keep their values, so nothing
        // carries over from the case before.
        g_dwOptions = (g_dwOptions & ~0x6u) | c.options;
        // Two cases in succession use row 1 and differ only in the options. Without clearing,
        // selecting that row again would change nothing and the buttons would keep the state of
        // the previous case.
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
    // The summary's two buttons are opposites: DeleteButton disables an armed trigger and
    // ActionButton enables one that is not armed. For the same row at most one of them is enabled,
    // and neither is without Learn Mode or the toggle option.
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
        // Lamp is armed and due, so it is in row 0; Fan has no due time and is in row 1. The row
        // therefore follows from whether the case wants an armed trigger.
        Select(summary, c.armed ? 0 : 1);
        EXPECT_EQ(summary.DeleteButton()->isEnabled(), c.disable);
        EXPECT_EQ(summary.ActionButton()->isEnabled(), c.enable);
    }
}

TEST_F(Viewers, SummaryOpensFromItsMenuCommandAndTogglesTheTrigger)
{
    // Read before the dialog runs, so a due time computed while it is open can be compared with
    // it.
    const qint64 now = std::time(nullptr);
    SetTrigger(lamp, 0, false);
    g_bLearnMode = 1;
    bool ran = false;
    // Called in place of a user while the command is running its modal dialog, so all the work on
    // the summary happens inside OnCommand. The ran flag shows that the right dialog came up;
    // otherwise the expectations in here would be skipped without a failure.
    h.prompts.answerDialog = [&](QDialog& dialog) {
        auto* summary = qobject_cast<CTimeTriggerViewDialog*>(&dialog);
        if (!summary)
            return int(IDCANCEL);
        ran = true;
        EXPECT_EQ(summary->windowTitle(), "Time Trigger Summary");
        // With nothing selected the button is disabled, and click() on a disabled button does
        // nothing. Enabling it by hand reaches the handler's own check, which must answer with a
        // message.
        summary->ActionButton()->setEnabled(true);
        summary->ActionButton()->click(); // nothing selected
        EXPECT_EQ(h.prompts.boxes.value(0).text, LoadResString(2032));
        Select(*summary, 0);
        summary->ActionButton()->click();
        EXPECT_TRUE(lamp->m_timeTrigger.IsArmed());
        qint64 due = 0;
        // The trigger began with a due time of 0, so a time later than now shows that enabling it
        // computed the next occurrence rather than just setting the flag.
        EXPECT_TRUE(lamp->m_timeTrigger.GetFireTime(due));
        EXPECT_GT(due, now);
        // The buttons must follow the trigger's new state without the row being selected again, as
        // the next click relies on this.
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
    // The first due time is computed from the real clock here, unlike in SetTrigger, because the
    // cancel must find a following occurrence relative to it.
    lamp->m_timeTrigger.ComputeNextFire(1, now);
    Scheduler().UpdateTimeTrigger(lamp);
    const qint64 first = lamp->m_timeTrigger.m_tNextFire;
    // Five days keeps the click behind the trigger both before and after the trigger moves on by a
    // day. Fan is therefore in row 1 for both steps of the test.
    Scheduler().AddClickDelayEvent(now + 5 * kDay, fan, 0, 0);
    CEventViewDialog view;
    ASSERT_EQ(Column(view.List(), CButtonViewerDialog::kColumnName), QStringList({"Lamp", "Fan"}));

    Select(view, 0);
    view.ActionButton()->click();
    // The trigger runs on all weekdays, so the following occurrence is exactly 24 hours on. The
    // UTC zone set by the fixture keeps a clock change from making that day longer or shorter.
    EXPECT_EQ(lamp->m_timeTrigger.m_tNextFire, first + kDay);
    Select(view, 1);
    view.ActionButton()->click();
    EXPECT_EQ(Scheduler().GetClickDelayEventCount(), 0);
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
}

TEST_F(Viewers, CancellingAPowerOnWaitRunsItAtOnce)
{
    g_bLearnMode = 1;
    // Three days cannot run out during the test, so the wait can end only through the cancel
    // below.
    device->StartPowerOnWait(CTimeSpan(3 * kDay), POWERWAIT_DEVICE);
    ASSERT_TRUE(device->IsPowerOnWaitActive());
    CEventViewDialog view;
    ASSERT_EQ(view.List()->topLevelItemCount(), 1);
    Select(view, 0);
    view.ActionButton()->click();
    // The end of the wait and the emptied list are both waited for, as neither has to be in place
    // when click() returns.
    EXPECT_TRUE(WaitFor([&] { return !device->IsPowerOnWaitActive(); }));
    EXPECT_TRUE(WaitFor([&] { return view.List()->topLevelItemCount() == 0; }));
}

TEST_F(Viewers, ATriggerWithoutAFollowingEventStaysAndTheMessageWaitsForTheLock)
{
    g_bLearnMode = 1;
    const qint64 far = std::time(nullptr) + 20 * kDay; // past the trigger's search
    SetTrigger(lamp, far);
    CEventViewDialog view;
    // Declared after the view and so destroyed before it, which puts the harness's prompts back
    // first. Boxes shown in between pass through the probe and are still recorded in h.prompts.
    CLockProbePrompts probe(h.prompts, Scheduler().ScheduleLock());
    Select(view, 0);
    view.ActionButton()->click();
    // When no later occurrence is found, the cancel must leave the trigger as it was instead of
    // clearing its due time.
    EXPECT_EQ(lamp->m_timeTrigger.m_tNextFire, far);
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_EQ(h.prompts.boxes[0].text, LoadResString(2136));
    EXPECT_EQ(h.prompts.boxes[0].caption, "Cancel Timer Event");
    EXPECT_EQ(h.prompts.boxes[0].type, UINT(MB_OK | MB_ICONSTOP));
    // A message box stays up until the user answers, and the lock held that long would block any
    // other thread that needs the schedule.
    EXPECT_FALSE(probe.lockHeldDuringBox);
}

TEST_F(Viewers, AStaleRowBeepsAndTheListRefills)
{
    g_bLearnMode = 1;
    SetTrigger(lamp, kFri + kDay);
    Scheduler().AddClickDelayEvent(kFri, fan, 0, 0);
    CEventViewDialog view;
    ASSERT_EQ(view.List()->topLevelItemCount(), 2);
    // Both buttons must notice that the selected event has gone. Each pass adds a click, making
    // two clicks and the trigger, then removes one behind the view's back. That leaves two rows
    // after the refill and one click for the next pass.
    for (QPushButton* button : {view.ActionButton(), view.DeleteButton()}) {
        Scheduler().AddClickDelayEvent(kFri, fan, 0, 0);
        view.RefreshList();
        Select(view, 0);
        // The selected event fires before the user acts.
        Scheduler().RemoveClickDelayEventAt(0);
        h.journal.clear();
        // Row 0 is a delayed click, for which the disable button is off, so it is switched on by
        // hand to reach its handler.
        button->setEnabled(true);
        button->click();
        EXPECT_EQ(h.journal.count("beep"), 1);
        EXPECT_EQ(view.List()->topLevelItemCount(), 2);
    }
    // The stale row's action must not fall on the event that has moved up into its place: the
    // trigger is still armed and the remaining click is still there.
    EXPECT_TRUE(lamp->m_timeTrigger.IsArmed());
    EXPECT_EQ(Scheduler().GetClickDelayEventCount(), 1);
}

// The schedule may change before the view hears of it: a row whose event went is left blank, and the list refills.
TEST_F(Viewers, AnEventThatWentIsNotDrawnAndTheListRefills)
{
    Scheduler().AddClickDelayEvent(kFri, fan, 0, 0);
    Scheduler().AddClickDelayEvent(kFri + kDay, lamp, 0, 0);
    CEventViewDialog view;
    view.show();
    Scheduler().RemoveClickDelayEventAt(0);
    // Grabbing paints the list at once, before the event loop can deliver any news of the removal.
    // The view therefore still has two rows, and the first one refers to an event that no longer
    // exists.
    const CListShot shot(view.List());
    for (const int column : {CButtonViewerDialog::kColumnName, CButtonViewerDialog::kColumnText})
        EXPECT_EQ(shot.InkStart(0, column), -1);
    // The surviving event must still be drawn in its old row 1; a blank first row alone could also
    // mean that nothing was painted.
    EXPECT_GE(shot.InkStart(1, CButtonViewerDialog::kColumnName), 0);
    EXPECT_TRUE(WaitFor([&] { return view.List()->topLevelItemCount() == 1; }));
    EXPECT_EQ(Column(view.List(), CButtonViewerDialog::kColumnName), QStringList({"Lamp"}));
}

TEST_F(Viewers, DisablingATriggerFromTheScheduleTakesItOff)
{
    g_bLearnMode = 1;
    SetTrigger(lamp, kFri + kDay);
    CEventViewDialog view;
    // As in the summary, the button is enabled by hand because it is off without a selection, and
    // the handler must ask for one.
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
    // Puts the button on the device's list directly, since it was never added to the device. After
    // it is deleted below, the list holds three entries for two living buttons.
    device->UpdateKeyTriggerList(gone);
    ASSERT_EQ(device->GetKeyTriggers().size(), 3);
    delete gone;

    // A null device makes the viewer list the triggers of all devices. The two forms show the same
    // buttons in a different order, which is why the names and the first row's key text depend on
    // the case.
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
        // Opening the viewer removes the deleted button from the device's own list and not merely
        // from the rows shown, so the count has already dropped from 3 to 2 in the first case.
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
        // Learn Mode was switched on with the row already selected. Clearing and selecting again
        // makes the viewer evaluate its button afresh.
        viewer->List()->clearSelection();
        Select(*viewer, 0);
        EXPECT_TRUE(viewer->DeleteButton()->isEnabled());
        viewer->DeleteButton()->click();
        EXPECT_EQ(Column(viewer->List(), CButtonViewerDialog::kColumnName), QStringList({"Fan"}));
        return int(IDCANCEL);
    };
    h.dlg->OnCommand(ID_VIEW_KEY_TRIGGERS, 0);
    EXPECT_TRUE(ran);
    // Clearing works on the button and the device together: the key code is 0 and the device no
    // longer lists it. A leftover on either side would bring the trigger back or leave a dead
    // entry.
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
    // Two macro steps to the same button give one row, while the activator in the same referrer
    // gives another because its kind differs. The power-on reference comes from the device, so its
    // name cell is empty and just the device column is filled.
    EXPECT_EQ(kinds, QStringList({"Power-on Delay", "Macro Reference", "Activator"}));
    EXPECT_EQ(Column(references.List(), CButtonViewerDialog::kColumnName), QStringList({"", "Fan", "Fan"}));
    EXPECT_EQ(Column(references.List(), CButtonViewerDialog::kColumnDevice).value(0), device->GetName());
    EXPECT_TRUE(references.DeleteButton()->isHidden());
    EXPECT_TRUE(references.ActionButton()->isHidden());

    // From the View menu, on the object the property sheet shows; greyed without one.
    QAction* item = FindCommand(h.dlg->GetWindow(), ID_SHOW_REFERENCES);
    h.dlg->UpdateMenuState();
    EXPECT_FALSE(item->isEnabled());
    // Replaces the panel host so that a sheet seems to be open on whatever shown points to. The
    // menu state asks the host for that object, and null means that no sheet is open.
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
    // The host is a local object, so it is taken out before the function ends; otherwise the
    // program would keep a pointer to a destroyed host.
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
    // Selecting takes the chosen row, and without a row it shows a message, stays open and keeps
    // the button it was given. Disabling ends with IDOK and a null choice, which the caller can
    // tell from keeping the old button by the result.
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
        // A new chooser is made for each case, because the result and the choice of the previous
        // one would otherwise carry over.
        CStateButtonViewerDialog chooser(device, hdmi);
        EXPECT_EQ(Column(chooser.List(), CButtonViewerDialog::kColumnName), QStringList({"Input-TV", "Input-HDMI"}));
        EXPECT_EQ(chooser.SelectedRow(), 1); // the current power button
        chooser.List()->clearSelection();
        if (c.row >= 0)
            Select(chooser, c.row);
        (c.select ? chooser.ActionButton() : chooser.DeleteButton())->click();
        EXPECT_EQ(chooser.result(), c.result);
        EXPECT_EQ(chooser.m_pChosen, c.chosen);
        // One message is expected exactly where the dialog stays open, that is where the expected
        // result is 0.
        EXPECT_EQ(h.prompts.boxes.size(), c.result ? 0 : 1);
    }
}

TEST_F(Viewers, RowsShowTheButtonsIconAndTheirTextsAtTheViewersTabStops)
{
    const QPixmap icon = ShowIcon(lamp);
    ASSERT_FALSE(icon.isNull());
    // Its name matches the second picture that ShowIcon put into the map, so this button must be
    // created after that call has set the map up.
    CUserButton* dot = AddButton(*device, "IDI_DOT");
    dot->m_dwStyle |= BS_BITMAP;
    struct Case {
        const char* name;
        ViewerFactory make;
        int first, second; // the first two tab stops in pixels
    } cases[] = {
        {"any viewer",
         [] { return std::make_unique<CButtonViewerDialog>(0, CEditorDialog::Registration::WithMainWindow, nullptr); },
         AcrossPixels(2500), 2 * AcrossPixels(2500)},
        // The summary's stops line up the fields of a trigger's schedule.
        {"time trigger summary", [] { return std::make_unique<CTimeTriggerViewDialog>(); }, AcrossPixels(800),
         AcrossPixels(5666)},
    };
    const int text = CButtonViewerDialog::kColumnText;
    const int name = CButtonViewerDialog::kColumnName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CButtonViewerDialog> viewer = c.make();
        // Counting from the rows that are already there keeps the test independent of what a
        // viewer fills in when it is created.
        const int row = viewer->List()->topLevelItemCount();
        viewer->AddItem(lamp, "X");
        viewer->AddItem(fan, "\tX");
        viewer->AddItem(fan, "\t\tX");
        viewer->AddItem(dot, "X");
        // Leaves room past the second stop for the letter itself; in a narrower column it would be
        // cut off and InkStart would find nothing.
        viewer->List()->setColumnWidth(text, c.second + 100);
        viewer->resize(AcrossPixels(42384), viewer->height()); // every column in view
        viewer->show();
        const CListShot shot(viewer->List());
        // The row without a tab gives the reference position. Measuring the other two rows from it
        // cancels the cell's margin and the blank edge of the letter, leaving the tab distance
        // alone.
        const int start = shot.InkStart(row, text);
        ASSERT_GE(start, 0);
        EXPECT_EQ(shot.InkStart(row + 1, text) - start, c.first);
        EXPECT_EQ(shot.InkStart(row + 2, text) - start, c.second);
        EXPECT_TRUE(shot.Shows(row, name, icon)) << "the icon button's icon";
        EXPECT_FALSE(shot.Shows(row + 1, name, icon)) << "a plain button has none";
        EXPECT_FALSE(viewer->List()->topLevelItem(row + 3)->icon(name).isNull()) << "the bitmap button's picture";
        EXPECT_TRUE(viewer->List()->topLevelItem(row + 1)->icon(name).isNull());
    }
}

TEST_F(Viewers, ViewersKeepTheirSizeLimitsAndFitTheirColumns)
{
    lamp->m_dwKeyTrigger = 0x0141;
    lamp->UpdateKeyTriggerRegistration();
    SetTrigger(lamp, kFri + kDay);
    fan->m_macroSteps.Add(lamp, 0);
    // The viewers are created by factories since each is built from the state prepared above: a
    // key trigger, a time trigger and a macro reference on the same button, so the first four have
    // something to list.
    struct Case {
        const char* name;
        ViewerFactory make;
        bool deviceMinimum; // the device column at least its minimum width
    } cases[] = {
        {"references", [&] { return std::make_unique<CButtonReferencesDialog>(lamp); }, false},
        {"key triggers", [&] { return std::make_unique<CDevLevKeyTrigDialog>(device); }, true},
        {"time trigger summary", [] { return std::make_unique<CTimeTriggerViewDialog>(); }, true},
        {"timer event schedule", [] { return std::make_unique<CEventViewDialog>(); }, true},
        {"power button chooser", [&] { return std::make_unique<CStateButtonViewerDialog>(device, nullptr); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CButtonViewerDialog> viewer = c.make();
        viewer->show();
        if (c.deviceMinimum)
            EXPECT_GE(viewer->List()->columnWidth(CButtonViewerDialog::kColumnDevice), AcrossPixels(4500));
        // Asking for an impossible size shows the limits directly. The height of 400 in the second
        // request lies within them and is kept, while the width of 5000 is cut to 42384 units.
        viewer->resize(1, 1);
        EXPECT_EQ(viewer->size(), QSize(AcrossPixels(10000), DownPixels(10000)));
        viewer->resize(5000, 400);
        EXPECT_EQ(viewer->size(), QSize(AcrossPixels(42384), 400));
    }

    // The window widens with its name column, up to its limit.
    const auto opened = [this] {
        auto viewer = std::make_unique<CDevLevKeyTrigDialog>(device);
        viewer->show();
        return viewer;
    };
    const auto narrow = opened();
    lamp->m_strLabel = "Lamp by the window";
    const auto wide = opened();
    const int nameColumn = CButtonViewerDialog::kColumnName;
    EXPECT_GT(wide->List()->columnWidth(nameColumn), narrow->List()->columnWidth(nameColumn));
    // The whole growth of the name column must go into the window and none may be taken from other
    // columns. This holds as long as the limit is not reached, which the 200 wide letters then
    // test.
    EXPECT_EQ(wide->width() - narrow->width(),
              wide->List()->columnWidth(nameColumn) - narrow->List()->columnWidth(nameColumn));
    lamp->m_strLabel = QString(200, 'W');
    EXPECT_EQ(opened()->width(), AcrossPixels(42384));

    // A fitted list shows every column beside its scroll bar.
    lamp->m_strLabel = "Lamp";
    // Forty rows are more than the view shows at its opening height, so the vertical scroll bar
    // appears. The due times are a second apart to keep the events distinct.
    for (int i = 0; i < 40; ++i)
        Scheduler().AddClickDelayEvent(kFri + i, fan, 0, 0);
    CEventViewDialog schedule;
    schedule.show();
    QTreeWidget* list = schedule.List();
    ASSERT_TRUE(WaitFor([list] { return list->verticalScrollBar()->isVisible(); }));
    // A maximum of 0 means there is nothing to scroll sideways. The fit must have allowed for the
    // vertical bar's width, or the last column would reach under it.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(list->header()->length(), list->viewport()->width());
}

TEST_F(Viewers, ViewersOpenOverTheMainWindowsTabStrip)
{
    lamp->m_dwKeyTrigger = 0x0141;
    lamp->UpdateKeyTriggerRegistration();
    QWidget* window = h.dlg->GetWindow();
    // Moving the window away from the corner leaves room to the left for a viewer centred on the
    // tab strip. The move may take effect later, so the position is awaited before the anchor is
    // computed from it.
    window->move(window->screen()->availableGeometry().topLeft() + QPoint(200, 40));
    ASSERT_TRUE(WaitFor([&] { return window->pos().x() >= 200; }));
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    // Half the tab control's width across and 2000 panel units down from the window's client
    // origin. With a vertical panel scale of 800 that is 2000 * 800 / 80000 = 20 pixels.
    const QPoint anchor(origin.x() + h.Tabs()->width() / 2, origin.y() + MulDiv(2000, g_nPanelScaleY, 80000));
    // Below the anchor, centred on it.
    const auto placed = [&anchor](const QWidget* viewer) {
        // The frame with its title bar and borders is what is placed, not the client area. For an
        // anchor at x = 600 and a frame 301 wide, the left edge is 600 - 150 = 450.
        const QRect frame = viewer->frameGeometry();
        return frame.topLeft() == QPoint(anchor.x() - frame.width() / 2, anchor.y());
    };
    QRect seen;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        // The harness answers dialogs without showing them, so the dialog is shown here to give it
        // a real position and frame.
        dialog.show();
        EXPECT_TRUE(placed(&dialog)) << qPrintable(dialog.windowTitle());
        seen = dialog.frameGeometry();
        return int(IDCANCEL);
    };
    for (const UINT command : {ID_VIEW_KEY_TRIGGERS, ID_VIEW_TIME_TRIGGERS}) {
        // Reset for each command, so that a command which opens no dialog is not hidden by the
        // rectangle left from the one before.
        seen = QRect();
        h.dlg->OnCommand(command, 0);
        EXPECT_FALSE(seen.isNull()) << command;
    }
    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);
    ASSERT_EQ(OpenViews().size(), 1);
    EXPECT_TRUE(placed(OpenViews().first())) << "the timer event schedule";
    h.dlg->OnCommand(ID_VIEW_EVENT_SCHEDULE, 0);

    CStateButtonViewerDialog chooser(device, nullptr);
    chooser.show();
    EXPECT_TRUE(placed(&chooser)) << "the power button chooser";
}

// While the property sheet is open, a summary viewer's command closes it first and the viewer opens after it.
TEST_F(Viewers, SummaryViewersOpenOnceTheOpenPropertySheetHasClosed)
{
    RegisterButtonPropSheet();
    for (const UINT command : {ID_VIEW_KEY_TRIGGERS, ID_VIEW_TIME_TRIGGERS, ID_VIEW_DEVICE_KEY_TRIGGERS}) {
        SCOPED_TRACE(command);
        bool ran = false;
        bool overSheet = false;
        h.prompts.answerDialog = [&](QDialog& dialog) {
            if (!qobject_cast<CButtonViewerDialog*>(&dialog))
                return int(IDCANCEL);
            ran = true;
            // If a viewer did open over the sheet, closing the sheet here lets OpenPropSheet below
            // return. The test then fails through overSheet instead of hanging.
            if (CPropSheetMain* sheet = CPropSheetMain::Active()) {
                overSheet = true;
                sheet->CloseSheet();
            }
            return int(IDCANCEL);
        };
        QAction* item = FindCommand(h.dlg->GetWindow(), command);
        ASSERT_TRUE(item);
        // OpenPropSheet does not return while the sheet is open, so the menu command is queued
        // beforehand and is delivered by the event loop that the sheet runs.
        QTimer::singleShot(0, item, &QAction::trigger);
        PanelHost().OpenPropSheet(lamp); // runs until the sheet closes
        // The viewer may open after the sheet's loop has ended, so its appearance is awaited
        // instead of being expected as soon as OpenPropSheet returns.
        EXPECT_TRUE(WaitFor([&] { return ran; }));
        EXPECT_FALSE(overSheet);
        EXPECT_EQ(CPropSheetMain::Active(), nullptr);
    }
}

TEST_F(Viewers, TheDeviceTabMenuShowsTheKeyTriggersOfItsDeviceOnly)
{
    lamp->m_dwKeyTrigger = 0x0141;
    lamp->UpdateKeyTriggerRegistration();
    h.dlg->OnCommand(ID_DEVICE_INSERT_EMPTY, 0);
    // The inserted device becomes the current one. The fixture's device pointer still means the
    // first, whose key trigger must not show up in the tab menu's viewer.
    CIRDevice* other = h.dlg->GetCurrentDevice();
    ASSERT_NE(other, device);
    CUserButton* tv = AddButton(*other, "TV");
    tv->m_dwKeyTrigger = 0x0142;
    tv->UpdateKeyTriggerRegistration();
    QStringList listed;
    h.prompts.answerDialog = [&](QDialog& dialog) {
        if (auto* viewer = qobject_cast<CDevLevKeyTrigDialog*>(&dialog))
            listed = Column(viewer->List(), CButtonViewerDialog::kColumnName);
        return int(IDCANCEL);
    };

    // In Learn Mode a right click on the current tab opens the device tab menu.
    h.dlg->SetLearnMode(true);
    ASSERT_TRUE(g_bLearnMode);
    QTabBar* bar = h.Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(bar->currentIndex()).center());
    // Menus are found by object name, which is the resource number written out as text.
    auto* menu = h.dlg->GetWindow()->findChild<QMenu*>(QString::number(IDR_DEVICE_TAB_MENU));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }));
    QAction* item = FindCommand(menu, ID_VIEW_DEVICE_KEY_TRIGGERS);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "View key triggers");
    EXPECT_TRUE(item->isEnabled());
    // The open popup is hidden before the command runs, as the command brings up a dialog. The
    // item is then triggered directly instead of by a click at a screen position.
    menu->hide();
    item->trigger();
    EXPECT_EQ(listed, QStringList({"TV"}));

    listed.clear();
    h.dlg->OnCommand(ID_VIEW_KEY_TRIGGERS, 0); // the View menu's: every device
    EXPECT_EQ(listed, QStringList({"Lamp", "TV"}));
}

TEST_F(Viewers, ReferencesShowTheTargetsIconBesideItsName)
{
    ASSERT_FALSE(ShowIcon(lamp).isNull());
    struct Case {
        CUserButton* target;
        bool icon;
    } cases[] = {{lamp, true}, {fan, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.target->GetName(0)));
        CButtonReferencesDialog references(c.target);
        auto* icon = references.findChild<QLabel*>(QString::number(CButtonReferencesDialog::IDC_TARGET_ICON));
        auto* name = references.findChild<QLabel*>(QString::number(CButtonReferencesDialog::IDC_TARGET_NAME));
        ASSERT_TRUE(icon && name);
        EXPECT_EQ(name->text(), c.target->GetName(0));
        // The dialog is never shown, so isVisible() would be false for both buttons. isVisibleTo
        // asks whether the label would appear if the dialog were shown.
        EXPECT_EQ(icon->isVisibleTo(&references), c.icon);
        // Pixmaps have no comparison of their content, so both are turned into images first.
        if (c.icon)
            EXPECT_EQ(icon->pixmap().toImage(), c.target->GetIcon(0).pixmap(16, 16).toImage());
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
    // Set before the view opens and before XOpenDisplay(nullptr), which takes its server from this
    // variable, so that the test's key presses and the view's hot key meet on the same private
    // server.
    qputenv("DISPLAY", server.Display().toLocal8Bit());
    // Puts DISPLAY back on every way out, including the skips and failed assertions that return
    // early. It is declared after the server and so runs before the server object is destroyed.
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
    // Without the grab the key presses below could not reach the view, so the test stops here
    // instead of waiting for a close that cannot happen.
    ASSERT_TRUE(view->HotKeyGrabbed());
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(display, other);
    // A window must be viewable before it can take the focus, or X reports an error. The sync
    // waits until the server has processed the mapping.
    XSync(display, False);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    const auto press = [display](KeySym key, bool down) {
        // XTEST takes the keycodes of the current keyboard layout, so the key symbol is translated
        // first. The last argument is a delay in milliseconds, and CurrentTime is 0, meaning none.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down, CurrentTime);
    };
    // E alone is not the hot key.
    press(XK_e, true);
    press(XK_e, false);
    // Pushes the key events to the server and waits until it has handled them; the view's side can
    // then process what arrived. Otherwise the check that the view is still there could pass just
    // because the key had not been sent yet.
    XSync(display, False);
    QApplication::processEvents();
    EXPECT_TRUE(view);
    // Alt goes down before E and comes up after it, so the modifier is set at the moment E is
    // pressed, which is what a grab on the combination requires.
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
