#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/Configuration.h"
#include "app/GetPasswordDialog.h"
#include "app/MainDlgIds.h"
#include "app/Quilvane2App.h"
#include "app/QuilvaneSETDialog.h"
#include "drivers/DongleTypes.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/MessageLayer.h"
#include "platform/RegistryStore.h"
#include "platform/ResString.h"
#include "platform/Settings.h"
#include "platform/WindowMessages.h"

#include "support/PtyPeer.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace
{

class CRecordingSink : public CQuilvaneSETDialog
{
public:
    BOOL OfferButton(CQuilvaneButton*, WORD, BOOL) override { return false; }
    void FinishSet() override { ++finished; }
    int finished = 0;
};

QAction* LearnModeItem(const CMainDlgHarness& h)
{
    return h.dlg->GetWindow()->findChild<QAction*>(QString::number(IDM_LEARN_MODE));
}

} // namespace

// Leaving Learn Mode saves, and the exit then does not save again.
TEST(MainDlgExit, SavesExactlyOnceInAndOutOfLearnMode)
{
    for (bool bLearnMode : {false, true}) {
        SCOPED_TRACE(bLearnMode ? "in Learn Mode" : "outside Learn Mode");
        CMainDlgHarness h;
        ASSERT_TRUE(h.Start());
        if (bLearnMode) {
            EXPECT_FALSE(h.dlg->SetLearnMode(true));
            EXPECT_EQ(g_bLearnMode, 1);
            EXPECT_TRUE(LearnModeItem(h)->isChecked());
        }
        const int before = h.store->filesWritten;
        EXPECT_EQ(h.dlg->ExitProgram(false), 0);
        EXPECT_EQ(h.store->filesWritten - before, 1);
        EXPECT_EQ(g_bLearnMode, 0);
        EXPECT_FALSE(LearnModeItem(h)->isChecked());
        EXPECT_TRUE(h.dlg->IsEnded());
    }
}

TEST(MainDlgExit, RemoteUsersAreAskedAboutOnce)
{
    CMainDlgHarness h;
    h.remoteUsers = true;
    ASSERT_TRUE(h.Start());
    h.dlg->SetLearnMode(true);
    h.prompts.answer = IDNO;
    EXPECT_EQ(h.dlg->ExitProgram(false), IDNO);
    EXPECT_FALSE(h.dlg->IsEnded());
    EXPECT_TRUE(h.dlg->GetWindow()->isVisible());
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_EQ(h.prompts.boxes[0].text, LoadResString(2073));
    EXPECT_EQ(h.prompts.boxes[0].type & 0x0F, MB_YESNO);
    // What went before the question stays done: Learn Mode left and the configuration saved.
    EXPECT_EQ(g_bLearnMode, 0);
    EXPECT_EQ(h.store->filesWritten, 1); // on leaving Learn Mode

    h.prompts.answer = IDYES;
    EXPECT_EQ(h.dlg->ExitProgram(false), 0);
    EXPECT_EQ(h.prompts.boxes.size(), 2);
    EXPECT_TRUE(h.dlg->IsEnded());
}

TEST(MainDlgExit, SessionEndNeverAsksAndIsRefusedInLearnMode)
{
    CMainDlgHarness h;
    h.remoteUsers = true;
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.dlg->OnMessage(WM_QUERYENDSESSION, 0, 0), 1);
    h.dlg->SetLearnMode(true);
    EXPECT_EQ(h.dlg->OnMessage(WM_QUERYENDSESSION, 0, 0), 0);
    h.dlg->OnMessage(WM_ENDSESSION, false, 0); // the session goes on
    EXPECT_FALSE(h.dlg->IsEnded());
    h.dlg->OnMessage(WM_ENDSESSION, true, 0);
    EXPECT_TRUE(h.dlg->IsEnded());
    EXPECT_TRUE(h.prompts.boxes.isEmpty());
}

// The service manager's SIGTERM at log-out ends the program in order, with the configuration saved.
TEST(MainDlgExit, TerminationSignalRunsTheOrderedExit)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    h.dlg->SetLearnMode(true);
    const int before = h.store->filesWritten;
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(WaitFor([&] { return h.dlg->IsEnded(); }));
    EXPECT_EQ(h.store->filesWritten - before, 1);
}

// Ctrl+C or SIGTERM while a modal dialog is open: the dialog ends as cancelled, the program ends in order with
// the configuration saved, and the desktop's prompts answer at once as cancelled from then on. (Each wait has a
// safety net that ends it as a failure rather than hanging the test.)
TEST(MainDlgExit, SignalEndsTheOpenDialogAndTheProgram)
{
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        CMainDlgHarness h;
        ASSERT_TRUE(h.Start());
        h.dlg->SetLearnMode(true);
        const int before = h.store->filesWritten;
        QDialog dialog(h.dlg->GetWindow());
        QTimer::singleShot(0, [signalNumber] { raise(signalNumber); });
        QTimer::singleShot(20000, &dialog, [&dialog] { dialog.done(-1); });
        EXPECT_EQ(dialog.exec(), IDCANCEL);
        EXPECT_TRUE(WaitFor([&h] { return h.dlg->IsEnded(); }));
        EXPECT_EQ(h.store->filesWritten - before, 1);
        EXPECT_EQ(g_bLearnMode, 0);

        SetPrompts(nullptr);
        QDialog later;
        QTimer::singleShot(20000, &later, [&later] { later.done(-1); });
        EXPECT_EQ(Prompts().RunModal(later), IDCANCEL);
        QTimer safety;
        QObject::connect(&safety, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                box->done(-1);
        });
        safety.start(20000);
        EXPECT_EQ(Prompts().MessageBox("Sure?", "Quilvane2", MB_YESNO | MB_ICONQUESTION), IDNO);
        EXPECT_EQ(Prompts().MessageBox("Keep?", "Quilvane2", MB_OKCANCEL | MB_ICONEXCLAMATION), IDCANCEL);
        SetPrompts(&h.prompts);
    }
}

// The modal loop runs until the exit; Escape does not end it.
TEST(MainDlgExit, ModalLoopEndsWithTheExitCommand)
{
    CMainDlgHarness h;
    CQuilvane2Dlg& dlg = h.NewWindow();
    QTimer::singleShot(0, [&dlg] {
        dlg.GetWindow()->reject();
        EXPECT_TRUE(dlg.GetWindow()->isVisible());
        PostMessage(dlg.MessageTarget(), WM_COMMAND, ID_APP_EXIT, 0);
    });
    dlg.DoModal();
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(h.ReadConfig("\\Quilvane.cfg"), "339\n*New");
}

TEST(MainDlgExit, ExitStopsTimersRemovesTheTrayIconAndSavesSettings)
{
    CMainDlgHarness h;
    g_dwOptions = OPT_TRAY_ICON | OPT_MINIMIZE_AT_START;
    ASSERT_TRUE(h.Start());
    ASSERT_NE(h.tray, nullptr);
    h.dlg->OnMessage(UM_FLASH_INDICATOR, 0, 5000);
    h.dlg->ExitProgram(false);
    for (UINT id : {TIMER_STATUS_CLEAR, TIMER_SEND_LAMP, TIMER_MINIMIZE})
        EXPECT_FALSE(h.dlg->IsTimerRunning(id)) << id;
    EXPECT_EQ(h.tray, nullptr);
    EXPECT_TRUE(h.journal.contains("tray delete"));
    EXPECT_EQ(CRegistryKey(qEnvironmentVariable("QVN4_REGISTRY")).QueryDword("Option"),
              std::optional<DWORD>(OPT_TRAY_ICON | OPT_MINIMIZE_AT_START));
}

// The settings file became unusable during the run: the exit says so, naming the file and the reason.
TEST(MainDlgExit, SettingsThatCannotBeSavedAreNamedOnStderr)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    const QString file = qEnvironmentVariable("QVN4_REGISTRY");
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file)); // a folder where the file was
    testing::internal::CaptureStderr();
    h.dlg->ExitProgram(false);
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(h.dlg->IsEnded());
    EXPECT_TRUE(err.contains("Quilvane2: the settings were not saved: " + file + ": " +
                             QString::fromLocal8Bit(std::strerror(EISDIR))))
        << err.toStdString();
}

TEST(MainDlgExit, OpenDialogsAndTheClickSinkAreEnded)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CRecordingSink sink;
    g_pClickSink = &sink;
    QDialog first, second;
    first.show();
    second.show();
    h.dlg->RegisterModalDialog(&first, true);
    h.dlg->RegisterModalDialog(&second, true);
    h.dlg->ExitProgram(true);
    g_pClickSink = nullptr;
    EXPECT_EQ(first.result(), IDCANCEL);
    EXPECT_EQ(second.result(), IDCANCEL);
    EXPECT_FALSE(first.isVisible());
    EXPECT_EQ(sink.finished, 1);
}

TEST(MainDlgExit, RegisterOfModalDialogs)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CScopedPropSheet open;
    QWidget& sheet = open.sheet;
    QDialog dialogs[5];
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h.dlg->RegisterModalDialog(&dialogs[i], true), i);
    EXPECT_FALSE(sheet.isEnabled());
    EXPECT_EQ(h.dlg->RegisterModalDialog(&dialogs[4], true), 4); // a fifth finds no room
    EXPECT_EQ(h.dlg->RegisterModalDialog(&dialogs[2], true), 2); // already there
    EXPECT_EQ(h.dlg->RegisterModalDialog(&dialogs[1], false), 1);
    EXPECT_EQ(h.dlg->RegisterModalDialog(&dialogs[4], true), 1);  // takes the first free slot
    EXPECT_EQ(h.dlg->RegisterModalDialog(&dialogs[1], false), 4); // not registered
    for (int i : {0, 2, 3, 4})
        h.dlg->RegisterModalDialog(&dialogs[i], false);
    EXPECT_TRUE(sheet.isEnabled());
}

struct PasswordCase {
    const char* what;
    QString typed;
    int answer;
    bool learnMode;
};

// The system menu's Learn Mode item with a password set: only the right one, confirmed, opens Learn Mode.
TEST(MainDlgExit, LearnModeItemAsksForThePassword)
{
    const PasswordCase cases[] = {
        {"right password", "Secret", IDOK, true},
        {"wrong case", "secret", IDOK, false},
        {"cancelled", "Secret", IDCANCEL, false},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMainDlgHarness h;
        theApp.m_learnModePassword.TakeStored("Secret");
        ASSERT_TRUE(h.Start());
        h.prompts.answerDialog = [&c](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("1242")->setText(c.typed);
            if (c.answer == IDOK)
                dialog.accept();
            else
                dialog.reject();
            return dialog.result();
        };
        LearnModeItem(h)->trigger();
        EXPECT_EQ(g_bLearnMode, c.learnMode ? 1 : 0);
        EXPECT_EQ(LearnModeItem(h)->isChecked(), c.learnMode);
        EXPECT_EQ(h.journal.count("modal 180"), 1);
        EXPECT_EQ(h.Control(IDC_STATUS_LINE)->text(), "");
        h.dlg->OnMessage(WM_TIMER, TIMER_STATUS_CLEAR, 0);
        EXPECT_EQ(h.Control(IDC_STATUS_LINE)->text(), c.learnMode ? "Ready / Learn Mode" : "Ready");
        // Once on, the item turns it off without asking again, and that saves.
        h.journal.clear();
        EXPECT_EQ(h.dlg->SetLearnMode(true), c.learnMode);
        if (c.learnMode) {
            EXPECT_FALSE(h.journal.contains("modal 180"));
            LearnModeItem(h)->trigger();
            EXPECT_EQ(g_bLearnMode, 0);
            EXPECT_TRUE(h.journal.contains("save"));
        }
        theApp.m_learnModePassword.Clear();
    }
}

TEST(MainDlgExit, CloseBoxEndsTheProgramWithoutTheTray)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    h.dlg->GetWindow()->close();
    EXPECT_TRUE(h.dlg->IsEnded());
    EXPECT_FALSE(LearnModeItem(h)->isEnabled());
}

TEST(MainDlgExit, SystemMenuHasLearnModeBeforeClose)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    auto* menu = h.dlg->GetWindow()->findChild<QMenu*>("SystemMenu");
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Learn Mode");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "Close");
    items[2]->trigger();
    EXPECT_TRUE(h.dlg->IsEnded());
}

struct AcceleratorCase {
    const char* what;
    QList<QKeyCombination> keys;
    QString password; // set for Learn Mode; empty: none
    QString typed;    // into the password prompt
    bool minimized;
    bool learnMode; // afterwards
    bool ended;
    int prompts; // password prompts shown
};

// The accelerator table through real key events on the main window: Alt+L is the system menu's Learn Mode
// with its password, Alt+X the menu's Exit, Alt+E the timer event schedule, whose item stays greyed until the
// schedule is built. As the system translates them, a greyed item takes no key, and only a system menu
// command acts on a minimised window.
TEST(MainDlgExit, AcceleratorsThroughKeyEvents)
{
    const QKeyCombination altL(Qt::AltModifier, Qt::Key_L);
    const QKeyCombination altX(Qt::AltModifier, Qt::Key_X);
    const QKeyCombination altE(Qt::AltModifier, Qt::Key_E);
    const AcceleratorCase cases[] = {
        {"Alt+L turns Learn Mode on", {altL}, "", "", false, true, false, 0},
        {"Alt+L twice turns it off again", {altL, altL}, "", "", false, false, false, 0},
        {"Alt+L with the right password", {altL}, "Secret", "Secret", false, true, false, 1},
        {"Alt+L with a wrong password", {altL}, "Secret", "secret", false, false, false, 1},
        {"Alt+L while minimised: the item is greyed", {altL}, "", "", true, false, false, 0},
        {"Alt+X exits", {altX}, "", "", false, false, true, 0},
        {"Alt+X in Learn Mode exits and leaves it", {altL, altX}, "", "", false, false, true, 0},
        {"Alt+X while minimised: no menu command then", {altX}, "", "", true, false, false, 0},
        {"Alt+E: the greyed schedule item takes no key", {altE}, "", "", false, false, false, 0},
        {"X without Alt is no accelerator", {QKeyCombination(Qt::Key_X)}, "", "", false, false, false, 0},
    };
    theApp.m_hAccel = LoadAccelerators();
    for (const AcceleratorCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMainDlgHarness h;
        if (!c.password.isEmpty())
            theApp.m_learnModePassword.TakeStored(c.password);
        ASSERT_TRUE(h.Start());
        QDialog* window = h.dlg->GetWindow();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        int prompts = 0;
        h.prompts.answerDialog = [&c, &prompts](QDialog& dialog) {
            ++prompts;
            dialog.findChild<QLineEdit*>("1242")->setText(c.typed);
            dialog.accept();
            return dialog.result();
        };
        if (c.minimized)
            h.dlg->OnMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        const int saved = h.store->filesWritten;
        for (const QKeyCombination& key : c.keys)
            QTest::keyClick(window, key.key(), key.keyboardModifiers());
        EXPECT_EQ(g_bLearnMode, c.learnMode ? 1 : 0);
        EXPECT_EQ(LearnModeItem(h)->isChecked(), c.learnMode);
        EXPECT_EQ(h.dlg->IsEnded(), c.ended);
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(h.store->filesWritten - saved, c.ended || c.keys.size() == 2 ? 1 : 0) << "saved on the way out";
        EXPECT_TRUE(h.prompts.boxes.isEmpty());
        h.dlg->SetLearnMode(false);
        theApp.m_learnModePassword.Clear();
    }
    theApp.m_hAccel = {};
}

namespace
{

// A CM11A that identifies itself when its port opens and then falls silent: its line has gone dead. Counts
// the bytes the driver writes after that.
class DeadCm11a
{
public:
    DeadCm11a()
    {
        m_thread = std::thread([this] {
            while (!m_bStop) {
                const QByteArray got = m_line.Read(1, std::chrono::milliseconds(5));
                if (got == "\x8B" && !m_bIdentified.exchange(true))
                    m_line.Write(QByteArray(14, '\0')); // the status answer
                else if (!got.isEmpty() && m_bIdentified)
                    ++m_nWritten;
            }
        });
    }
    ~DeadCm11a()
    {
        m_bStop = true;
        m_thread.join();
    }
    QString Port() const { return m_line.DevicePath(); }
    int Written() const { return m_nWritten; }

private:
    CPtyPeer m_line;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bIdentified{false};
    std::atomic<int> m_nWritten{0};
    std::thread m_thread;
};

// Ends the test binary with a message when it is not disarmed within its time: a program end that hangs
// fails instead of holding the run up.
class CEndWatch
{
public:
    explicit CEndWatch(std::chrono::seconds limit)
    {
        m_thread = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_disarmed.wait_for(lock, limit, [this] { return m_bDisarmed; })) {
                std::fprintf(stderr, "The program did not end within %lld s.\n", static_cast<long long>(limit.count()));
                std::_Exit(1);
            }
        });
    }
    ~CEndWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bDisarmed = true;
        }
        m_disarmed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_bDisarmed = false;
    std::thread m_thread;
};

} // namespace

// Ending the program while its X10 interface no longer answers and two devices have sends queued on it: the
// window goes with the devices and their queued sends, the slot closes, and the configuration is saved. The
// limit only catches an end that never comes.
TEST(MainDlgExit, EndsWithADeadX10InterfaceAndSendsQueued)
{
    DeadCm11a cm11a;
    CScopedDongleSlots dongles;
    dongles.UseProgramDrivers();
    dongles.Set(0, DTYPE_CM11A, 0).Port = cm11a.Port();
    CMainDlgHarness h;
    h.realStore = true;
    {
        CConfiguration config;
        config.BuildIconLists();
        const std::pair<const char*, QByteArray> devices[] = {{"Lamp", QByteArray::fromHex("04 66 06 62")},
                                                             {"Fan", QByteArray::fromHex("04 6e 06 62")}};
        for (const auto& [name, entries] : devices) {
            config.AppendNewDevice(name);
            CIRDevice* device = config.m_pDevices.last();
            device->m_aDongles = QByteArray::fromHex("01000000");
            CUserButton* on = AddButton(*device, "On");
            on->m_nAction = ACTION_SEND;
            on->m_sigCommand.SetX10Bytes(reinterpret_cast<const BYTE*>(entries.constData()), int(entries.size()));
        }
        config.SaveConfiguration(true);
    }
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(theApp.m_aDongleSlots[0].pDriver) << "the interface identified itself";
    for (int k = 0; k < 2; ++k) {
        auto* on = dynamic_cast<CUserButton*>(h.dlg->GetDevice(k)->GetItemAt(0));
        ASSERT_TRUE(on);
        on->Click(0, 0, 0);
    }
    ASSERT_TRUE(WaitFor([&] { return cm11a.Written() > 0; })) << "a send is being tried";
    QFile::remove(h.DataPath("Quilvane.cfg"));

    {
        CEndWatch watch(std::chrono::seconds(30));
        EXPECT_EQ(h.dlg->ExitProgram(false), 0);
        h.dlg.reset();
        theApp.CloseDongleSlot(0, false);
    }
    EXPECT_TRUE(h.Exists("Quilvane.cfg")) << "the configuration was saved";
    EXPECT_FALSE(theApp.m_aDongleSlots[0].pDriver);
}
