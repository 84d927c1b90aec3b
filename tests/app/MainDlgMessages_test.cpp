/*
 * Drives a started main window through its messages and menus and checks what reaches buttons,
 * drivers, tabs and the status line. The message tests post or send to the window's target, or
 * hand it device events, and read the results from recording fakes. The menu tests find actions by
 * their numeric object names, trigger or hover them and look at the enabled state, the tab texts
 * or the journal. Posted messages are handled only when events run, so those tests wait with
 * WaitFor before they check. Globals and driver slots changed here belong to the whole program and
 * are put back within the test or by the harness.
 */
#include "MainDlgHarness.h"

#include "ScopedXdgDesktop.h"
#include "app/AppGlobals.h"
#include "app/MainDialogWindow.h"
#include "app/MainDlgIds.h"
#include "app/Quilvane2App.h"
#include "app/QuilvaneSETDialog.h"
#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"
#include "fakes/UrlRecorder.h"
#include "panels/ClickableHandle.h"
#include "panels/IRDevice.h"
#include "panels/QuilvaneButton.h"
#include "platform/HotplugMonitor.h"
#include "platform/MessageLayer.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace
{

// One click as the button received it, with a note of whether it ran on the application's own
// thread.
struct ClickRecord {
    const CQuilvaneButton* object;
    DWORD flags;
    WORD code;
    LPARAM argument;
    bool bGuiThread;
};

// A button that does nothing but record its clicks in a list the test owns, so the list must
// outlive it. The list has no lock: it is meant to be filled on the user-interface thread.
class RecordingClickable : public CObject, public CQuilvaneButton
{
public:
    explicit RecordingClickable(QList<ClickRecord>* clicks) : m_clicks(clicks) {}
    int Click(DWORD flags, WORD code, LPARAM argument) override
    {
        m_clicks->append(
            {this, flags, code, argument, QThread::currentThread() == QCoreApplication::instance()->thread()});
        return 1;
    }

private:
    QList<ClickRecord>* m_clicks;
};

// A driver that writes each device notice into a journal as name, event in hexadecimal and device
// type in decimal, with the path after them if there is one. A test puts it into a slot of theApp
// by pointer and has to take it out again.
class DeviceChangeDriver : public CBase_IO
{
public:
    DeviceChangeDriver(QStringList* journal, QString name) : m_journal(journal), m_name(std::move(name)) {}
    BOOL OnDeviceChange(UINT event, DEV_BROADCAST_HDR* header) override
    {
        QString entry = QStringLiteral("%1 %2 %3").arg(m_name).arg(event, 0, 16).arg(header->dbch_devicetype);
        if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            // Only a header of this type is the start of the larger structure, so the type is
            // checked before the cast.
            const QString& path = static_cast<DEV_BROADCAST_DEVICEINTERFACE*>(header)->dbcc_name;
            if (!path.isEmpty())
                entry += QLatin1Char(' ') + path;
        }
        m_journal->append(entry);
        return true;
    }

private:
    QStringList* m_journal;
    QString m_name;
};

CMessageTarget* Target(const CMainDlgHarness& h)
{
    return h.dlg->MessageTarget();
}

QAction* Item(const CMainDlgHarness& h, const char* menu, UINT id)
{
    // Looks inside the named menu first, because a command such as ID_LOAD_SIGNAL_PAK stands in
    // both the menu bar "500" and the tab menu "501". Neither lookup is checked for null, so the
    // item must exist.
    return h.dlg->GetWindow()->findChild<QWidget*>(menu)->findChild<QAction*>(QString::number(id));
}

QAction* BarItem(const CMainDlgHarness& h, UINT id)
{
    return Item(h, "500", id);
}

QMenu* TabMenu(const CMainDlgHarness& h)
{
    return h.dlg->GetWindow()->findChild<QMenu*>("501");
}

void RightClickTab(const CMainDlgHarness& h, int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTabBar* bar = h.Tabs()->tabBar();
    const QPointF at = bar->tabRect(index).center();
    // A press is all that is sent, with no release, and sendEvent returns after it was handled.
    // The caller can check the menu straight away.
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::RightButton, Qt::RightButton, modifiers);
    QCoreApplication::sendEvent(bar, &press);
}

// Stands for a dialog waiting for a click; the tests need only its presence in g_pClickSink.
class IdleSink : public CQuilvaneSETDialog
{
public:
    BOOL OfferButton(CQuilvaneButton*, WORD, BOOL) override { return false; }
    void FinishSet() override {}
};

} // namespace

// The scheduler posts clicks and device panels send tab selections from other threads; both run on the
// user-interface thread, in the order sent.
TEST(MainDlgMessages, OtherThreadsReachTheHandlersOnTheGuiThread)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B", "C"}));
    QList<ClickRecord> clicks;
    RecordingClickable button(&clicks);
    const LPARAM handle = ClickableHandle(&button);
    // Starts at -1, and -2 would mean that the send brought no answer, so neither can be mistaken
    // for the handler's result.
    std::atomic<LRESULT> refused = -1;
    std::atomic_bool done = false;
    CMessageTarget* target = Target(h);
    std::thread worker([&] {
        // Posted before the sends, so it has to be handled before the tab selections are answered.
        PostMessage(target, UM_RUN_BUTTON_ACTION, 0x13, handle);
        SendMessage(target, UM_SELECT_TAB, 2, 0);
        // Three devices give the tabs 0 to 2, so index 3 is out of range. The handler answers 1
        // and tab 2 stays selected.
        refused = SendMessage(target, UM_SELECT_TAB, 3, 0).value_or(-2);
        done = true;
    });
    // This thread has to run events while the worker waits for its answers; joining first would
    // leave both waiting for each other.
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    worker.join();
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0].object, &button);
    EXPECT_EQ(clicks[0].flags, CLICK_DIRECT);
    // The first message parameter arrives as the code and the second, the handle, as the object
    // itself.
    EXPECT_EQ(clicks[0].code, 0x13);
    EXPECT_EQ(clicks[0].argument, 0u);
    EXPECT_TRUE(clicks[0].bGuiThread);
    EXPECT_EQ(h.Tabs()->currentIndex(), 2);
    EXPECT_EQ(refused.load(), 1);
}

// A click queued for a button that is deleted before the click is handled does nothing, even when a new
// button has taken the old one's address meanwhile.
TEST(MainDlgMessages, ClickForADeletedButtonDoesNothing)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    QList<ClickRecord> clicks;
    auto doomed = std::make_unique<RecordingClickable>(&clicks);
    PostMessage(Target(h), UM_RUN_BUTTON_ACTION, 0, ClickableHandle(doomed.get()));
    // A handle of 0 stands for no button and must be passed over as well.
    PostMessage(Target(h), UM_RUN_BUTTON_ACTION, 0, 0);
    // No events have run since the posts, so the first click is still queued when its button goes.
    doomed.reset();
    RecordingClickable successor(&clicks);
    PostMessage(Target(h), UM_RUN_BUTTON_ACTION, 4, ClickableHandle(&successor));
    // The successor's click was posted last, so once it is recorded the two before it have had
    // their turn. The further round of events would show a late one.
    ASSERT_TRUE(WaitFor([&] { return !clicks.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0].object, &successor);
    EXPECT_EQ(clicks[0].code, 4);
}

TEST(MainDlgMessages, DeviceChangesGoToEachSlotsDriverInSlotOrder)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    QStringList journal;
    DeviceChangeDriver second(&journal, "slot 1");
    DeviceChangeDriver fourth(&journal, "slot 3");
    // Two slots that are not neighbours, so the window has to go on past a slot this test leaves
    // alone.
    theApp.m_aDongleSlots[1].pDriver = &second;
    theApp.m_aDongleSlots[3].pDriver = &fourth;
    DEV_BROADCAST_DEVICEINTERFACE notice;
    notice.dbch_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // The handler reads the parameter as a pointer to the header, so the notice is cast to that
    // base before its type is lost in the integer.
    const LRESULT result = h.dlg->OnMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                                            reinterpret_cast<LPARAM>(static_cast<DEV_BROADCAST_HDR*>(&notice)));
    // The drivers live on this test's stack while theApp lives on, so the slots are emptied before
    // the checks and before the window closes.
    theApp.m_aDongleSlots[1].pDriver = nullptr;
    theApp.m_aDongleSlots[3].pDriver = nullptr;
    EXPECT_EQ(result, 1);
    // 8000 is DBT_DEVICEARRIVAL in hexadecimal and 5 is DBT_DEVTYP_DEVICEINTERFACE. No path
    // follows, as the notice has none.
    EXPECT_EQ(journal, (QStringList{"slot 1 8000 5", "slot 3 8000 5"}));
}

// No device can be plugged in for a test: the window's monitor is handed the events udev would send.
TEST(MainDlgMessages, PluggedAndUnpluggedDevicesReachEachSlotsDriverWithTheirPath)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    auto* monitor = h.dlg->GetWindow()->findChild<CHotplugMonitor*>();
    ASSERT_NE(monitor, nullptr);
    QStringList journal;
    DeviceChangeDriver driver(&journal, "slot 2");
    theApp.m_aDongleSlots[2].pDriver = &driver;
    // The expected path is made of these properties: PRODUCT "bc7/1/100" gives vendor 0BC7 and
    // product 0001, each padded to four digits, and the last part of DEVPATH gives "1-4".
    UDEV_PROPERTIES event{{"ACTION", "add"},
                          {"SUBSYSTEM", "usb"},
                          {"DEVTYPE", "usb_device"},
                          {"DEVPATH", "/devices/pci0000:00/0000:00:14.0/usb1/1-4"},
                          {"PRODUCT", "bc7/1/100"}};
    monitor->Deliver(event);
    // The same device leaving must give the same path, with event 8004 in place of 8000, so that a
    // driver can match the two.
    event["ACTION"] = "remove";
    monitor->Deliver(event);
    theApp.m_aDongleSlots[2].pDriver = nullptr;
    EXPECT_EQ(journal,
              (QStringList{"slot 2 8000 5 USB#VID_0BC7&PID_0001#1-4", "slot 2 8004 5 USB#VID_0BC7&PID_0001#1-4"}));
}

TEST(MainDlgMenus, EscapeIsSwallowedAndUnknownCommandsAreNotHandled)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    // Escape arrives as IDCANCEL. It is reported as handled, so nothing else acts on it, yet the
    // program goes on.
    EXPECT_TRUE(h.dlg->OnCommand(IDCANCEL, 0));
    EXPECT_FALSE(h.dlg->IsEnded());
    EXPECT_FALSE(h.dlg->OnCommand(ID_PRINT_REFERENCE_CARD - 1, 0)) << "no command has that id";
    // The low 16 bits alone would be the Exit command. Cutting the parameter down to them would
    // end the program here.
    EXPECT_FALSE(h.dlg->OnCommand(0x10000 | ID_APP_EXIT, 0)) << "the whole parameter is the id";
    EXPECT_FALSE(h.dlg->IsEnded());
    BarItem(h, ID_APP_EXIT)->trigger();
    EXPECT_TRUE(h.dlg->IsEnded());
}

// Commands whose dialogs or files are not there yet are greyed, in both menus and in every mode (the web site
// without an address set too).
TEST(MainDlgMenus, OnlyCommandsThatWorkAreOffered)
{
    // The commands expected to be enabled, together with the printing ones below. A command that
    // becomes available, or is withdrawn, has to be changed here too.
    const UINT working[] = {
        ID_DEVICE_DELETE,       ID_DEVICE_INSERT_EMPTY, ID_APP_EXIT,          ID_APP_ABOUT,       ID_HELP_BASIC,
        ID_HELP_ADVANCED,       ID_USER_GUIDANCE,       ID_SAVE_TEMPLATE,     ID_SAVE_SIGNAL_PAK, ID_SAVE_DEVICE_SET,
        ID_MAKE_BACKUP,         ID_RESTORE_BACKUP,      ID_INSERT_TV,         ID_INSERT_VCR,      ID_INSERT_DVD,
        ID_INSERT_SAT,          ID_INSERT_DVR,          ID_INSERT_BROWSE,     ID_ADD_DEVICE_SET,  ID_LOAD_SIGNAL_PAK,
        ID_CONFIG_DEFAULT,      ID_CONFIG_NEW_EMPTY,    ID_CONFIG_NEW_COPY,   ID_CONFIG_CHOOSE,   ID_DONGLE_SETUP,
        ID_VIEW_EVENT_SCHEDULE, ID_VIEW_TIME_TRIGGERS,  ID_VIEW_KEY_TRIGGERS, ID_PROGRAM_OPTIONS};
    const UINT printing[] = {ID_PRINT_REFERENCE_CARD, ID_PRINT_TIME_TRIGGERS};
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B"}));
    // Learn Mode and two devices, because outside it the Setup menu is greyed and with one device
    // Delete is.
    h.dlg->SetLearnMode(true);
    const QList<QAction*> items = h.dlg->GetWindow()->findChild<QMenuBar*>("500")->findChildren<QAction*>();
    int commands = 0;
    for (const QAction* item : items) {
        bool isCommand = false;
        const UINT id = item->objectName().toUInt(&isCommand);
        // Submenus and other entries without a numeric name are no commands and are not counted.
        if (!isCommand)
            continue;
        ++commands;
        EXPECT_EQ(item->isEnabled(), std::find(std::begin(working), std::end(working), id) != std::end(working) ||
                                         std::find(std::begin(printing), std::end(printing), id) != std::end(printing))
            << item->text().toStdString();
    }
    // Guards the loop, which would pass on an empty list. If each of the 31 ids listed above
    // stands in the bar once, four of the 35 are left greyed.
    EXPECT_EQ(commands, 35) << "every item of the menu bar is there";
}

TEST(MainDlgMenus, LearnModeEnablesSetupAndTheFileSubmenus)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B"}));
    const auto* bar = h.dlg->GetWindow()->findChild<QMenuBar*>("500");
    const QList<QAction*> top = bar->actions();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[2]->text(), "&Setup");
    // The checks below go by position in this menu, so an item added to it moves their indexes.
    const QList<QAction*> file = top[0]->menu()->actions();
    // The window menu's items stand above Exit: the desktop keeps the title bar's menu for itself.
    ASSERT_EQ(file.size(), 11);
    EXPECT_EQ(file[2]->text(), "&Save Device As");
    EXPECT_EQ(file[4]->text(), "&Backup/Restore");
    EXPECT_EQ(file[6], dynamic_cast<CMainDialogWindow*>(h.dlg->GetWindow())->LearnModeItem());
    EXPECT_EQ(file[8]->text(), "Close");
    // Off, on and off again, so that leaving Learn Mode is checked as well as entering it.
    for (bool bLearn : {false, true, false}) {
        SCOPED_TRACE(bLearn);
        h.dlg->SetLearnMode(bLearn);
        EXPECT_EQ(top[2]->isEnabled(), bLearn);
        EXPECT_EQ(file[2]->isEnabled(), bLearn);
        EXPECT_EQ(file[4]->isEnabled(), bLearn);
        EXPECT_TRUE(top[0]->isEnabled());
        EXPECT_EQ(file[6]->isChecked(), bLearn) << "Learn Mode";
        EXPECT_TRUE(file[10]->isEnabled()) << "Exit";
    }
}

TEST(MainDlgMenus, DeleteDeviceNeedsTwoDevicesAndNoEditLock)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A"}));
    h.dlg->SetLearnMode(true);
    EXPECT_FALSE(BarItem(h, ID_DEVICE_DELETE)->isEnabled()) << "only one device";
    h.dlg->OnCommand(ID_DEVICE_INSERT_EMPTY, 0);
    EXPECT_TRUE(BarItem(h, ID_DEVICE_DELETE)->isEnabled());
    h.dlg->GetCurrentDevice()->m_dwEditLock = 1;
    // The lock is written straight into the field, which tells nobody, so the menu has to be
    // brought up to date by hand.
    h.dlg->UpdateMenuState();
    EXPECT_FALSE(BarItem(h, ID_DEVICE_DELETE)->isEnabled());
}

// Signal paks hold IR signals: their items are greyed, in the menu bar and the tab menu, while the selected
// device sends through an X10 interface.
TEST(MainDlgMenus, SignalPakItemsFollowTheSelectedDevicesSignalFamily)
{
    // Declared before the harness: the slots must be set when the window starts, and they are
    // closed only after the window is gone.
    CScopedDongleSlots dongles;
    dongles.Set(0, DTYPE_CM11A, 0);
    dongles.Set(1, DTYPE_IR200L, 0);
    CMainDlgHarness h;
    // Has to be set before Start, which picks the store. It also leaves h.store null, so the
    // devices are reached through the window.
    h.realStore = true; // the devices send through the program's slots
    ASSERT_TRUE(h.Start());
    h.dlg->SetLearnMode(true);
    CIRDevice* x10 = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(x10);
    // One byte for each slot: the first selects slot 0, the X10 interface, and the second, set for
    // the other device below, slot 1, the IR one.
    x10->m_aDongles = QByteArray::fromHex("01000000");
    h.dlg->OnCommand(ID_DEVICE_INSERT_EMPTY, 0);
    h.dlg->GetCurrentDevice()->m_aDongles = QByteArray::fromHex("00010000");
    // Read after the insertion, which may have shifted the tabs.
    const int x10Tab = h.dlg->GetDeviceIndex(x10);
    const int irTab = h.dlg->GetSelectedTab();
    ASSERT_NE(x10Tab, irTab);

    // Returns to the X10 tab at the end, so the items must be greyed again and not just enabled
    // once.
    const std::pair<int, bool> cases[] = {{x10Tab, false}, {irTab, true}, {x10Tab, false}};
    for (const auto& [tab, bIr] : cases) {
        SCOPED_TRACE(tab);
        h.Tabs()->setCurrentIndex(tab);
        EXPECT_EQ(BarItem(h, ID_LOAD_SIGNAL_PAK)->isEnabled(), bIr);
        EXPECT_EQ(BarItem(h, ID_SAVE_SIGNAL_PAK)->isEnabled(), bIr);
        EXPECT_TRUE(BarItem(h, ID_SAVE_TEMPLATE)->isEnabled()) << "a template holds no signals";
        RightClickTab(h, tab);
        ASSERT_TRUE(TabMenu(h)->isVisible());
        EXPECT_EQ(Item(h, "501", ID_LOAD_SIGNAL_PAK)->isEnabled(), bIr);
        TabMenu(h)->hide();
    }
    // A greyed item does nothing when chosen.
    BarItem(h, ID_LOAD_SIGNAL_PAK)->trigger();
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
}

TEST(MainDlgMenus, PointingAtAnItemShowsItsHelpUntilTheMenuCloses)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    QLabel* status = h.Control(IDC_STATUS_LINE);
    BarItem(h, ID_APP_EXIT)->hover();
    EXPECT_EQ(status->text(), "Exit the program");
    EXPECT_FALSE(h.dlg->IsTimerRunning(TIMER_STATUS_CLEAR)) << "no time-out";
    BarItem(h, ID_VIEW_KEY_TRIGGERS)->hover();
    EXPECT_EQ(status->text(), "View buttons with Key Triggers");
    BarItem(h, ID_DEVICE_INSERT_EMPTY)->hover();
    EXPECT_EQ(status->text(), "") << "an item without help text shows the state";
    // An empty status text starts the clearing timer, while a help text, as checked above, runs
    // without one.
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_STATUS_CLEAR), 10);

    // Puts a help text back first, so that "Ready" can only come from the menu closing.
    BarItem(h, ID_APP_EXIT)->hover();
    QMenu* file = h.dlg->GetWindow()->findChild<QMenu*>("&File");
    // popup returns at once, unlike exec, so the test can close the menu itself.
    file->popup(QPoint(0, 0));
    file->hide();
    EXPECT_TRUE(WaitFor([&] { return status->text() == "Ready"; }));
}

TEST(MainDlgMenus, HelpAboutAndTheWebSite)
{
    const CScopedXdgDesktop noBrowser; // the desktop opens the pages
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    // Each recorder takes the addresses of one scheme, which keeps help pages and web pages apart.
    CUrlRecorder files("file");
    CUrlRecorder web("https");
    for (UINT id : {ID_HELP_BASIC, ID_HELP_ADVANCED, ID_DEFAULT_HELP})
        h.dlg->OnCommand(id, 0);
    h.dlg->OnMessage(WM_HELP, 0, 0);
    h.dlg->OnCommand(ID_HELP, 0);
    ASSERT_EQ(files.urls.size(), 5);
    // 131187 is 0x20000 + 115 and 257 is 0x101. The default help command opens the same page as
    // the basic one.
    EXPECT_EQ(files.urls[0].fragment(), "context-131187");
    EXPECT_EQ(files.urls[1].fragment(), "context-257");
    EXPECT_EQ(files.urls[2].fragment(), "context-131187");
    EXPECT_EQ(files.urls[3].fragment(), "context-131182") << "the main window's own: 0x20000 + 110";
    EXPECT_EQ(files.urls[4].fragment(), "context-131182");

    // No address is made up: the item is greyed until the setting names one.
    EXPECT_FALSE(BarItem(h, ID_VISIT_WEB_SITE)->isEnabled());
    // Sent straight to the window, past the greyed item, to show that the command itself opens
    // nothing without an address.
    h.dlg->OnCommand(ID_VISIT_WEB_SITE, 0);
    EXPECT_TRUE(web.urls.isEmpty());
    g_strWebSite = QStringLiteral("remote.example.net");
    // The setting is a plain global, so the item stays greyed until the menu state is worked out
    // again.
    h.dlg->UpdateMenuState();
    BarItem(h, ID_VISIT_WEB_SITE)->trigger();
    g_strWebSite.clear();
    EXPECT_EQ(web.urls, QList<QUrl>{QUrl("https://remote.example.net")});

    QString version;
    bool bRegistered = false;
    // Plays the user while the About box is open: shows it, registers it with the window, reads
    // the version label and closes it with OK.
    h.prompts.answerDialog = [&](QDialog& about) {
        about.show();
        // An index below the number of slots means the dialog was given one.
        bRegistered = h.dlg->RegisterModalDialog(&about, true) < CQuilvane2Dlg::kRegisteredDialogSlots;
        version = about.findChild<QLabel*>("1155")->text();
        about.done(IDOK);
        return IDOK;
    };
    BarItem(h, ID_APP_ABOUT)->trigger();
    EXPECT_TRUE(h.journal.contains("modal 102"));
    EXPECT_EQ(version, "7.0.7");
    EXPECT_TRUE(bRegistered);
}

// The device tab menu: a right click on the selected tab in Learn Mode, greyed what cannot apply, and
// the chosen command carried out.
TEST(MainDlgMenus, RightClickOnTheSelectedTabInLearnModeOffersTheDeviceMenu)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.StartWith({"A", "B"}));
    QMenu* menu = TabMenu(h);
    RightClickTab(h, 0);
    EXPECT_FALSE(menu->isVisible()) << "outside Learn Mode";

    h.dlg->SetLearnMode(true);
    RightClickTab(h, 1);
    EXPECT_FALSE(menu->isVisible()) << "not the selected tab";
    RightClickTab(h, 0, Qt::ControlModifier);
    EXPECT_FALSE(menu->isVisible()) << "with Control";
    IdleSink sink;
    // In place for this one click only. Left set, it would keep the menu closed for the clicks
    // that follow.
    g_pClickSink = &sink;
    RightClickTab(h, 0);
    g_pClickSink = nullptr;
    EXPECT_FALSE(menu->isVisible()) << "while a dialog waits for a click";

    RightClickTab(h, 0);
    ASSERT_TRUE(menu->isVisible());
    const auto enabled = [&](UINT id) { return Item(h, "501", id)->isEnabled(); };
    EXPECT_FALSE(enabled(ID_DEVICE_MOVE_LEFT)) << "first tab";
    EXPECT_TRUE(enabled(ID_DEVICE_MOVE_RIGHT));
    EXPECT_TRUE(enabled(ID_DEVICE_DELETE));
    EXPECT_TRUE(enabled(ID_DEVICE_INSERT_COPY));
    EXPECT_TRUE(enabled(ID_DEVICE_PROPERTIES)) << "the device tabs";
    // Triggering an action from code does not close the menu, so it is hidden by hand each time.
    Item(h, "501", ID_DEVICE_INSERT_COPY)->trigger();
    menu->hide();
    EXPECT_EQ(h.TabTexts(), (QStringList{"A", "A1", "B"}));

    // The copy A1 was put right after A and is now the selected tab; otherwise this click would
    // open nothing.
    RightClickTab(h, 1);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(enabled(ID_DEVICE_MOVE_LEFT));
    Item(h, "501", ID_DEVICE_MOVE_RIGHT)->trigger();
    menu->hide();
    // The moved tab stays selected, so the next click goes to index 2.
    EXPECT_EQ(h.TabTexts(), (QStringList{"A", "B", "A1"}));
    RightClickTab(h, 2);
    EXPECT_FALSE(enabled(ID_DEVICE_MOVE_RIGHT)) << "last tab";
    menu->hide();
}

// The option hides the menu bar outside Learn Mode; the window shrinks by it and keeps its bottom margin.
TEST(MainDlgMenus, HiddenMenuBarComesWithLearnMode)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    QWidget* window = h.dlg->GetWindow();
    auto* bar = window->findChild<QMenuBar*>("500");
    const int shownHeight = window->height();
    const QRect tabsShown = h.Tabs()->geometry();
    // The first window is measured and then destroyed, so window and bar point nowhere until they
    // are set again below. The height and the tab rectangle are copies and stay good.
    h.dlg.reset();

    // Set between the two starts: the harness clears the options when it is built, but Start
    // leaves them alone.
    g_dwOptions = OPT_HIDE_MENU;
    ASSERT_TRUE(h.Start());
    window = h.dlg->GetWindow();
    bar = window->findChild<QMenuBar*>("500");
    // QRect::bottom is the last row inside the rectangle, hence the 1: in a window 100 high, a
    // lamp from row 80 and 15 high ends at row 94 and leaves 5 rows.
    const auto bottomMargin = [&] { return window->height() - 1 - h.Control(IDC_RECEIVE_LAMP)->geometry().bottom(); };
    EXPECT_TRUE(bar->isHidden());
    // The height the window lost is taken as the menu bar's, and the tabs must have moved up by
    // just that much.
    const int menuHeight = shownHeight - window->height();
    EXPECT_GT(menuHeight, 0);
    EXPECT_EQ(h.Tabs()->geometry(), tabsShown.translated(0, -menuHeight));
    EXPECT_EQ(bottomMargin(), h.dlg->m_nBottomMargin);

    h.dlg->SetLearnMode(true);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(window->height(), shownHeight);
    EXPECT_EQ(bottomMargin(), h.dlg->m_nBottomMargin);
    h.dlg->SetLearnMode(false);
    EXPECT_TRUE(bar->isHidden());
    // The result tells whether anything changed: 1 when the hidden bar is shown, 0 when it is
    // shown already.
    EXPECT_EQ(h.dlg->SetMenuHidden(false), 1);
    EXPECT_EQ(h.dlg->SetMenuHidden(false), 0);
}
