#include "AppHarness.h"

#include "app/AppGlobals.h"
#include "app/AutomationService.h"
#include "app/DriverFactory.h"
#include "app/ProgramEnd.h"
#include "platform/Settings.h"

#include "support/PtyPeer.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

// The entry is journalled before the whileRunning hook is called, so its presence shows that the
// main window's run was reached, not that it finished.
const QString kEndOfRun = QStringLiteral("run main window");

// Makes an empty file. A failed ASSERT leaves just this helper: the test is marked as failed but
// goes on.
void WriteFile(const QString& path)
{
    // Opening for writing creates the file but no folders, so the parents have to exist first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Stores the option bits where the start-up reads them, so the call has to come before Start.
void SetOptions(CAppHarness& h, DWORD options)
{
    CRegistryKey key = h.Registry();
    ASSERT_TRUE(key.SetDword("Option", options));
}

// Spins the event loop until the journal holds the entry; FALSE after 10 s without it.
bool WaitForEntry(const QStringList& journal, const QString& entry)
{
    // Guards against a hang: an entry that does not come makes the test fail instead of blocking
    // the run.
    const QDeadlineTimer deadline(10000);
    // The journal is looked at before the clock, so an entry that is already there costs no wait.
    while (!journal.contains(entry) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Looks once more instead of judging by the deadline, so an entry that came in the last pass
    // still counts.
    return journal.contains(entry);
}

// One row of the command line table: the state before the start, then what must hold after it. The
// text in what serves the failure messages alone.
struct CommandLineCase {
    const char* what;
    QStringList arguments;
    // Zero leaves the setting unwritten, so such a row starts without a stored Option.
    DWORD options;
    // Whether a service file exists before the start; serviceAfter is the same question after it.
    bool serviceBefore;
    bool settingsRead;
    bool mainWindowRuns;
    bool serviceAfter;
};

} // namespace

// What each command line does that the user or the system can see.
TEST(AppStart, CommandLines)
{
    // Case is ignored and the first argument decides: "/pickcfg" after "/RegServer" opens no
    // prompt, and "auto" after "x" runs the main window as a plain start does. The row with
    // ~OPT_HONOUR_AUTO sets every bit but the one in question, so a test of the wrong bit, or of a
    // nonzero Option, would let the main window run and fail the row.
    const CommandLineCase cases[] = {
        {"register", {"/regserver"}, 0, false, false, false, true},
        {"register in capitals, a second argument ignored", {"/RegServer", "/pickcfg"}, 0, false, false, false, true},
        {"unregister", {"/unregserver"}, 0, true, false, false, false},
        {"unregister without a service file", {"/UNREGSERVER"}, 0, false, false, false, false},
        {"auto without the option", {"auto"}, 0, false, true, false, false},
        {"auto without the option, other bits set", {"AUTO"}, ~OPT_HONOUR_AUTO, false, true, false, false},
        {"auto with the option", {"Auto"}, OPT_HONOUR_AUTO, false, true, true, false},
        {"no argument", {}, 0, false, true, true, false},
        {"started by the bus", {"/Automation"}, 0, false, true, true, false},
        {"an argument of no meaning", {"/help"}, 0, false, true, true, false},
        {"auto as the second argument", {"x", "auto"}, 0, false, true, true, false},
        {"the service file stays on a plain start", {}, 0, true, true, true, true},
    };
    for (const CommandLineCase& c : cases) {
        // A new harness for each row keeps the journal and the recorded message boxes of one row
        // out of the next.
        CAppHarness h;
        if (c.options)
            SetOptions(h, c.options);
        if (c.serviceBefore) {
            // The path differs from the program's own on purpose of the setup alone; later just
            // the existence of the file is compared, so a row with serviceAfter set does not prove
            // which path it holds.
            ASSERT_TRUE(RegisterAutomationService("/old/Quilvane2"));
        }

        // FALSE is right even for rows whose main window runs, because that run takes place inside
        // Start and leaves nothing for the caller to run.
        EXPECT_FALSE(h.Start(c.arguments)) << c.what;

        // The existence of the file would not be proof enough, since SetOptions stores a value in
        // the rows that have options. FontScale is set by no row, so finding it means the start-up
        // wrote it.
        const bool settingsWritten = QFile::exists(h.Path("registry.ini")) && h.Registry().Exists("FontScale");
        EXPECT_EQ(settingsWritten, c.settingsRead) << c.what << ": loading the settings writes them back";
        EXPECT_EQ(h.journal.contains(kEndOfRun), c.mainWindowRuns) << c.what;
        EXPECT_EQ(QFile::exists(AutomationServiceFile()), c.serviceAfter) << c.what;
        EXPECT_TRUE(h.shell->boxes.isEmpty()) << c.what;
        // A start that ends early must leave no trace at all: no wait box, no prompt, no key
        // engine, even in the row that has every other option bit set.
        if (!c.mainWindowRuns) {
            EXPECT_TRUE(h.journal.isEmpty()) << c.what << ": " << h.journal.join(" / ").toStdString();
        }
    }
}

// The folder has a space and an apostrophe, so the path needs two layers of quoting. For the
// command line it stands in single quotes, and the apostrophe becomes '\'' (close, escaped
// apostrophe, open again). The service file's own syntax takes a backslash as an escape, so that
// backslash is doubled and the file holds it'\\''s.
TEST(AppStart, RegisteringWritesTheBusServiceForThisProgram)
{
    CAppHarness h;
    h.programFolder = h.Path("my programs/it's here");
    h.Start({"/regserver"});
    QFile file(h.Path("home/dbus-1/services/Quilvane2.App.service"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "[D-BUS Service]\nName=Quilvane2.App\nExec='" +
                                                     h.Path("my programs/it'\\\\''s here") +
                                                     "/Quilvane2' /automation\n");
}

// A plain start and end: every step in its order, with the event log on and no libraries beside the program.
TEST(AppStart, StartUpAndShutdownInOrder)
{
    // The harness's own program folder is kept here, which is why both libraries read as freed
    // from the first snapshot on.
    CAppHarness h;
    SetOptions(h, OPT_EVENT_LOG);
    // Takes the snapshot during the run; after Start returns it would show the released state.
    h.whileRunning = [&h] { h.journal.append("running; " + h.State()); };

    EXPECT_FALSE(h.Start({}));

    // The whole list is compared, so a missing, extra or swapped entry fails. The two event
    // entries enclose the rest of the work, and the wait box stays open until the main window is
    // destroyed.
    EXPECT_EQ(h.journal, QStringList({
                             "event 1 0x100 ''",
                             "wait box open",
                             "wait text Initializing Hardware...",
                             "key engine init with none",
                             "run main window",
                             "running; key library freed, icon pack freed, event source registered, lock held",
                             "destroy main window",
                             "wait box closed",
                             "key engine stop; key library freed, icon pack freed, event source registered, "
                             "lock held",
                             "event 2 0x101 ''",
                             "destroy main window object",
                         }));
    // The event source and the lock were still held when the key engine stopped, so both were
    // given up after that entry.
    EXPECT_EQ(h.State(), "key library freed, icon pack freed, event source released, lock free");
    EXPECT_EQ(h.app.m_pMainWnd, nullptr);
    EXPECT_EQ(h.app.m_strTitle, "Quilvane");
    EXPECT_EQ(g_strProgramFolder, h.programFolder);
    EXPECT_EQ(g_strDataFolder, h.Path("data"));
    // The path is relative to the data folder and keeps its leading backslash.
    EXPECT_EQ(g_strConfigFile, "\\Quilvane.cfg");
    EXPECT_FALSE(g_bConfigPicked);
    EXPECT_GT(h.app.m_dwOSMajorVersion, 0u);
    // An ASSERT, because the lines below index the three entries.
    ASSERT_EQ(h.app.m_hAccel.size(), 3u);
    EXPECT_EQ(h.app.m_hAccel[0].key, 'E');
    EXPECT_EQ(h.app.m_hAccel[0].cmd, 32790);
    EXPECT_EQ(h.app.m_hAccel[1].key, 'L');
    EXPECT_EQ(h.app.m_hAccel[1].cmd, 32);
    EXPECT_EQ(h.app.m_hAccel[2].key, 'X');
    EXPECT_EQ(h.app.m_hAccel[2].cmd, 32780);
    // This entry is Alt+X; the modifiers of the other two are not checked here.
    EXPECT_EQ(h.app.m_hAccel[2].fVirt, FVIRTKEY | FALT);
}

// With the key-recording library and the icon pack beside the program, drivers open and a restart asked
// for: libraries go before the drivers, the event source before the relaunch, and the relaunch finds the
// lock free and gets the same arguments.
TEST(AppStart, ShutdownOrderAndRelaunch)
{
    // Slots 0 and 2 are configured and slot 1 is left empty, so the shutdown also has to cope with
    // a gap between open drivers.
    CAppHarness h;
    h.programFolder = QVN4_TEST_ICONPACK_DIR;
    SetOptions(h, OPT_EVENT_LOG);
    {
        CRegistryKey key = h.Registry();
        // Each slot keeps its settings in a subkey named by its number, here Dongles\0 and
        // Dongles\2.
        key.CreateSubKey("Dongles\\0").SetDword("Type", DTYPE_ITACH);
        key.CreateSubKey("Dongles\\2").SetDword("Type", DTYPE_TIRA2);
    }
    h.SetDriverStatuses({{DWORD(DTYPE_ITACH), 0u}, {DWORD(DTYPE_TIRA2), 0u}});
    // The slots are opened before the marker is journalled, so entries made by the opening stay
    // out of the part that is compared below.
    h.whileRunning = [&h] {
        for (int slot = 0; slot < kDongleSlotCount; ++slot)
            h.app.OpenDongleSlot(slot, false);
        // Asks for the relaunch, which is carried out late in the shutdown, after the drivers are
        // gone.
        h.app.m_bRestart = true;
        h.journal.append("--- the main window ends");
    };
    // Called at the moment of the relaunch, so the snapshot shows what the new program would find.
    h.shell->onStart = [&h] { h.journal.append("starting; " + h.State()); };
    // Arguments that are easily damaged on the way: one with a space, an option that Qt itself
    // understands together with its value, and one with letters outside ASCII.
    const QStringList arguments = {"two words", "-platform", "offscreen", "ünïcode"};

    h.Start(arguments);

    EXPECT_TRUE(h.journal.contains("key engine init with library"));
    const QString closing = "key library freed, icon pack freed, event source registered, lock held";
    // The stop entry still reads "loaded" and the first close reads "freed", which places the
    // freeing of both libraries between them. Each driver is deleted before the next one is
    // closed, and the closing event is logged while its source is still registered.
    const QStringList expected = {
        "--- the main window ends",
        "destroy main window",
        "wait box closed",
        "key engine stop; key library loaded, icon pack loaded, event source registered, lock held",
        "close driver 13; " + closing,
        "delete driver 13",
        "close driver 4; " + closing,
        "delete driver 4",
        "event 2 0x101 ''",
        "replace " + (QStringList(QCoreApplication::applicationFilePath()) + arguments).join('|'),
        "starting; key library freed, icon pack freed, event source released, lock free",
        "destroy main window object",
    };
    // Cuts off the start-up entries. Without the marker the index would be -1 and the comparison
    // below would tell nothing useful, hence the ASSERT.
    const qsizetype end = h.journal.indexOf("--- the main window ends");
    ASSERT_GE(end, 0);
    EXPECT_EQ(h.journal.mid(end), expected);
    // The pointers must be cleared with the deletion, or the slots would still point at drivers
    // that are gone.
    EXPECT_EQ(h.app.m_aDongleSlots[0].pDriver, nullptr);
    EXPECT_EQ(h.app.m_aDongleSlots[2].pDriver, nullptr);
}

// Looks for both ways of relaunching: "replace " for taking over this process and "start " for a
// new one. The trailing space belongs to the search text, as the command follows it.
TEST(AppStart, NoRelaunchUnlessAsked)
{
    CAppHarness h;
    h.Start({"/x"});
    EXPECT_TRUE(h.journal.filter("start ").isEmpty());
    EXPECT_TRUE(h.journal.filter("replace ").isEmpty());
}

// A restart asked for and then a signal: the program ends and does not start again.
TEST(AppStart, NoRelaunchWhenTheProgramIsEndedFromOutside)
{
    // BeginProgramEnd stands in for the signal here. It comes after the restart was asked for, so
    // the test shows that ending wins over an earlier request.
    CAppHarness h;
    h.whileRunning = [&h] {
        h.app.m_bRestart = true;
        BeginProgramEnd();
    };
    h.Start({"/x"});
    EXPECT_TRUE(h.journal.filter("replace ").isEmpty());
    EXPECT_TRUE(h.journal.filter("start ").isEmpty());
}

// Where the process cannot be replaced, the new program still starts, as a process of its own.
TEST(AppStart, RelaunchStartsAProcessWhenThisOneCannotBeReplaced)
{
    CAppHarness h;
    h.shell->replaces = false;
    h.whileRunning = [&h] { h.app.m_bRestart = true; };
    h.Start({"/x"});
    // The program relaunches the executable that is running, here the test itself, followed by the
    // arguments it was given.
    const QString command = QStringList{QCoreApplication::applicationFilePath(), "/x"}.join('|');
    const qsizetype replaced = h.journal.indexOf("replace " + command);
    ASSERT_GE(replaced, 0);
    // The new process must follow directly on the failed attempt. value() gives an empty string
    // past the end of the list, so a missing entry fails the comparison instead of crashing.
    EXPECT_EQ(h.journal.value(replaced + 1), "start " + command);
}

// Ctrl+C or SIGTERM during the start-up goes no further than the main window; during the main window's run it
// asks the window to end its session. Either way the shutdown runs in order.
TEST(AppStart, SignalEndsTheRunInOrder)
{
    // Four runs: each signal once in the file prompt and once in the main window's run.
    for (int signalNumber : {SIGINT, SIGTERM}) {
        for (bool bWhileRunning : {false, true}) {
            SCOPED_TRACE(QStringLiteral("signal %1 %2")
                             .arg(signalNumber)
                             .arg(bWhileRunning ? "while running" : "in the file prompt")
                             .toStdString());
            CAppHarness h;
            // Raises the signal from inside the run and then turns the event loop until the
            // program knows that it is ending, so the hook does not return too early. After 10 s
            // it gives up and the checks below fail.
            const auto signal = [&h, signalNumber] {
                raise(signalNumber);
                const QDeadlineTimer deadline(10000);
                while (!IsProgramEnding() && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            };
            (bWhileRunning ? h.whileRunning : h.shell->onPick) = signal;
            // The prompt is asked for in all four runs; where the signal comes during the main
            // window's run, onPick is unset and the prompt passes without a signal.
            h.Start({"/pickcfg"});
            EXPECT_TRUE(IsProgramEnding());
            // In the prompt case the main window must not run, and so no window is asked to end
            // its session.
            EXPECT_EQ(h.journal.contains(kEndOfRun), bWhileRunning);
            EXPECT_EQ(h.journal.contains("end session"), bWhileRunning);
            // Exactly one stop: the shutdown is neither left out nor run twice.
            EXPECT_EQ(h.journal.filter("key engine stop").size(), 1) << "the shutdown ran";
            EXPECT_EQ(h.State(), "key library freed, icon pack freed, event source released, lock free");
        }
    }
}

// The first instance is running its main window when a second start comes.
TEST(AppStart, SecondStartRestoresTheFirstAndEnds)
{
    // Both instances live in this process. The second is built inside the first one's run, while
    // the lock is held, and has a journal of its own so that its steps cannot be mistaken for
    // those of the first.
    CAppHarness h;
    QStringList secondJournal;
    h.whileRunning = [&] {
        CQuilvane2App second;
        auto shell = std::make_unique<CFakeShell>(&secondJournal);
        // SetShell takes over the ownership, so a plain pointer is kept for reading the boxes; it
        // is used just while second is alive.
        CFakeShell* secondShell = shell.get();
        second.SetShell(std::move(shell));
        second.SetMainWindowFactory([&] { return std::make_unique<CFakeMainWindow>(&secondJournal, nullptr); });
        second.SetWaitBoxFactory([&] { return std::make_unique<CJournalWaitBox>(&secondJournal); });
        // "/pickcfg" shows that the lock is tried before the prompt: the second journal stays
        // empty, so no file was asked for.
        EXPECT_FALSE(second.InitInstance({h.programFolder + "/Quilvane2", "/pickcfg"}));
        EXPECT_TRUE(secondJournal.isEmpty()) << secondJournal.join(" / ").toStdString();
        EXPECT_TRUE(secondShell->boxes.isEmpty());
        // The request reaches the first instance through the event loop, which has to be turned
        // here because this hook is holding up its run.
        EXPECT_TRUE(WaitForEntry(h.journal, "restore"));
    };
    h.Start({});
    EXPECT_EQ(h.journal.count("restore"), 1);

    h.journal.clear(); // the first has ended: the next start runs
    // Without this the hook would run again and start another second instance.
    h.whileRunning = nullptr;
    h.Start({});
    EXPECT_TRUE(h.journal.contains(kEndOfRun));
}

// A plain file stands where the settings file's folder should be. Unlike a folder without write
// permission, that fails for root as well.
TEST(AppStart, RegistryThatCannotBeOpenedEndsTheStart)
{
    CAppHarness h;
    WriteFile(h.Path("blocked"));
    // Set after the harness is built and before Start, so that this path is the one in force when
    // the registry is opened.
    qputenv("QVN4_REGISTRY", h.Path("blocked/registry.ini").toUtf8());
    h.Start({});
    // Exactly one box, and an ASSERT because the checks below read it.
    ASSERT_EQ(h.shell->boxes.size(), 1);
    // The box names the file and the system's reason, and the process is to end with a failure.
    EXPECT_EQ(h.shell->boxes[0].text,
              "Problem accessing Registry!!\n" + h.Path("blocked/registry.ini") + ": Not a directory");
    EXPECT_EQ(h.app.m_nExitCode, 1);
    EXPECT_EQ(h.shell->boxes[0].caption, "Quilvane2");
    EXPECT_EQ(h.shell->boxes[0].icon, MsgIcon::Stop);
    EXPECT_FALSE(h.journal.contains(kEndOfRun));
    // An early failure, too, must leave the lock free for the next start.
    EXPECT_EQ(h.State(), "key library freed, icon pack freed, event source released, lock free");
}

// Without a private runtime folder nothing can tell whether another instance runs; the program runs.
TEST(AppStart, WithoutAPrivateRuntimeFolderTheProgramRuns)
{
    CAppHarness h;
    // Read access for others is what makes the folder no longer private.
    QFile::setPermissions(h.Path("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // Blocks the fallback as well: a plain file takes the name that the per-user folder in TMPDIR
    // would have.
    WriteFile(h.Path(QStringLiteral("tmp/quilvane2-%1").arg(geteuid())));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", h.Path("tmp").toUtf8());
    h.Start({});
    // The environment belongs to the whole process, so the old value is put back before later
    // tests run.
    qputenv("TMPDIR", savedTmp);
    EXPECT_TRUE(h.journal.contains(kEndOfRun));
    EXPECT_TRUE(h.shell->boxes.isEmpty());
}

namespace
{

// One row of the configuration file table: the pick and the stored override go in; the chosen
// file, the picked flag and the beep come out.
struct ConfigCase {
    const char* what;
    bool pick;
    const char* answer; // relative to the harness folder; empty: Cancel
    const char* cfgOverride;
    // Expected g_strConfigFile, relative to the data folder with backslashes: picking
    // data/sub/a.cfg gives \sub\a.cfg.
    const char* configFile;
    bool picked;
    // A refused pick beeps; a refused override is passed over silently, as the last two rows show.
    bool beep;
};

} // namespace

// The configuration file: a picked file, else the override, else the default; nothing outside the data
// folder, however it is reached.
TEST(AppStart, ConfigurationFileChoice)
{
    // The refusals need more than a comparison of text. "dataX/x.cfg" begins with the same letters
    // as the data folder, "data/sub/../../outside/x.cfg" begins inside it and resolves to
    // outside/x.cfg, and the links have names inside but targets outside. A refused pick falls
    // back to the override if there is one, as with notes.txt, and otherwise to the default.
    const ConfigCase cases[] = {
        {"no pick, no override", false, "", "", "\\Quilvane.cfg", false, false},
        {"pick cancelled", true, "", "", "\\Quilvane.cfg", false, false},
        {"pick cancelled, override", true, "", "\\UserConfigs\\mine.cfg", "\\UserConfigs\\mine.cfg", false, false},
        {"a file in the data folder", true, "data/top.cfg", "", "\\top.cfg", true, false},
        {"a file in a subfolder", true, "data/sub/a.cfg", "\\UserConfigs\\mine.cfg", "\\sub\\a.cfg", true, false},
        {"upper-case extension", true, "data/b.CFG", "", "\\b.CFG", true, false},
        {"another extension", true, "data/notes.txt", "\\UserConfigs\\mine.cfg", "\\UserConfigs\\mine.cfg", false,
         true},
        {"outside the data folder", true, "outside/x.cfg", "", "\\Quilvane.cfg", false, true},
        {"a folder whose name begins like the data folder's", true, "dataX/x.cfg", "", "\\Quilvane.cfg", false, true},
        {"up and out of the data folder", true, "data/sub/../../outside/x.cfg", "", "\\Quilvane.cfg", false, true},
        {"a link in the data folder to a file outside", true, "data/link.cfg", "", "\\Quilvane.cfg", false, true},
        {"override", false, "", "\\UserConfigs\\mine.cfg", "\\UserConfigs\\mine.cfg", false, false},
        {"override of a file not made yet", false, "", "\\UserConfigs\\new.cfg", "\\UserConfigs\\new.cfg", false,
         false},
        {"override through a link to outside", false, "", "\\link.cfg", "\\Quilvane.cfg", false, false},
        {"override through a linked folder to outside", false, "", "\\away\\x.cfg", "\\Quilvane.cfg", false, false},
    };
    for (const ConfigCase& c : cases) {
        CAppHarness h;
        // Every file that a row can pick exists, so a refusal comes from its place or extension
        // and not from its absence. UserConfigs/new.cfg is left out on purpose of its row, which
        // needs a file not made yet.
        for (const char* file : {"data/top.cfg", "data/sub/a.cfg", "data/b.CFG", "data/notes.txt", "outside/x.cfg",
                                 "dataX/x.cfg", "data/UserConfigs/mine.cfg"})
            WriteFile(h.Path(file));
        // One link to a file and one to a folder: the second catches a check that looks at the
        // last part of the path alone.
        ASSERT_TRUE(QFile::link(h.Path("outside/x.cfg"), h.Path("data/link.cfg")));
        ASSERT_TRUE(QFile::link(h.Path("outside"), h.Path("data/away")));
        h.Registry().SetString("CfgOverride", QString::fromUtf8(c.cfgOverride));
        h.shell->pickAnswer = *c.answer ? h.Path(c.answer) : QString();

        h.Start(c.pick ? QStringList{"/PickCfg"} : QStringList{});

        EXPECT_EQ(g_strConfigFile, QString::fromUtf8(c.configFile)) << c.what;
        EXPECT_EQ(bool(g_bConfigPicked), c.picked) << c.what;
        EXPECT_EQ(h.journal.contains("beep"), c.beep) << c.what;
        // The prompt opens in the data folder, and it appears just in the rows that ask for it.
        EXPECT_EQ(h.journal.contains("pick in " + h.Path("data")), c.pick) << c.what;
        EXPECT_TRUE(h.journal.contains(kEndOfRun)) << c.what;
        // Refusing an override does not erase or correct what the user stored.
        EXPECT_EQ(g_strCfgOverride, QString::fromUtf8(c.cfgOverride)) << c.what << ": the setting stays as it is";
    }
}

// A settings file written by hand, without the store's types, drives the start: the web server's port and
// option, and a slot whose driver opens the port named there (a pseudo-terminal in place of the adapter).
TEST(AppStart, AHandWrittenSettingsFileDrivesTheStart)
{
    // Joins the settings file, the slot table and a real driver; the pseudo-terminal lets that
    // driver open a port without hardware.
    CAppHarness h;
    CPtyPeer adapter;
    ASSERT_TRUE(adapter.IsOpen());
    {
        // Written as plain text and not through CRegistryKey, so the reader has to manage without
        // type marks. The block closes the file, and so flushes it, before Start reads it.
        QFile file(h.Path("registry.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Mixes spaces around the equals sign, a decimal and a hexadecimal number; 0x200 has to
        // come out as OPT_WEB_SERVER. The key 1\Type in the Dongles section is the Type of slot 1.
        file.write("; written by hand\n[General]\nWebPort = 8080\nOption=0x200\n\n[Dongles]\n1\\Type=1\n1\\Port=" +
                   adapter.DevicePath().toUtf8() + "\n");
    }
    // Puts the real driver factory into the application, so that slot 1 gets a driver that opens
    // the port.
    h.app.SetDriverFactory(CreateDongleDriver);
    // A start value other than 0, so that success cannot be read from a hook that did not run.
    DWORD status = 0xDEAD;
    bool exclusive = false;
    h.whileRunning = [&] {
        status = h.app.OpenDongleSlot(1, false);
        // Has to be asked while the slot is open, before the close on the next line.
        exclusive = adapter.IsExclusive();
        h.app.CloseDongleSlot(1, false);
    };

    h.Start({});

    EXPECT_TRUE(h.journal.contains(kEndOfRun));
    EXPECT_TRUE(h.shell->boxes.isEmpty());
    EXPECT_EQ(g_nWebPort, 8080);
    EXPECT_EQ(g_dwOptions, OPT_WEB_SERVER);
    EXPECT_EQ(h.app.m_aDongleSlots[1].Type, 1u);
    EXPECT_EQ(h.app.m_aDongleSlots[1].Port, adapter.DevicePath());
    EXPECT_EQ(status, 0u) << "the slot's driver opened the port";
    EXPECT_TRUE(exclusive) << "the driver holds the line";
    // Reads the file again after the run, to see that the start and the shutdown kept the values
    // written by hand.
    const CRegistryKey stored = h.Registry();
    EXPECT_EQ(stored.QueryDword("WebPort"), 8080u) << "a value the program never writes stays as written";
    EXPECT_EQ(stored.CreateSubKey("Dongles\\1").QueryString("Port"), adapter.DevicePath());
}
