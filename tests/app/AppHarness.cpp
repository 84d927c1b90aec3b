/*
 * Runs the program's application object inside a test, with its registry, data and runtime folders
 * redirected by environment variables to paths of the harness. The constructor must set these
 * before Start runs the program's initialisation, and it installs fakes that share one journal.
 * The fake key engine and drivers also get a callback to State, so they can read which resources
 * are held at the moment they are called.
 */
#include "AppHarness.h"

#include "app/AppGlobals.h"
#include "app/ProgramEnd.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

const char* const kVariables[] = {"QVN4_REGISTRY", "QVN4_DATA", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};

// TRUE when nobody holds the one-instance lock of the program titled "Quilvane" in folder.
bool LockIsFree(const QString& folder)
{
    // Opened without O_CREAT, so the probe never makes the file itself; a file that cannot be
    // opened counts as free.
    const int fd = open(QFile::encodeName(folder + "/Quilvane2-Quilvane.lock").constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    // An flock belongs to the open file description, so this fresh one conflicts even with a lock
    // held by this same process. If the probe gets the lock, the close below gives it up again.
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

} // namespace

CAppHarness::CAppHarness()
{
    qputenv("QVN4_REGISTRY", Path("registry.ini").toUtf8());
    qputenv("QVN4_DATA", Path("data").toUtf8());
    qputenv("XDG_DATA_HOME", Path("home").toUtf8());
    QDir().mkpath(Path("run"));
    // The XDG rules want the runtime folder accessible to its owner only.
    QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", Path("run").toUtf8());
    programFolder = Path("program");
    QDir().mkpath(programFolder);

    auto fakeShell = std::make_unique<CFakeShell>(&journal);
    // Taken before the move, which leaves fakeShell null.
    shell = fakeShell.get();
    app.SetShell(std::move(fakeShell));
    app.SetMainWindowFactory([this] { return std::make_unique<CFakeMainWindow>(&journal, whileRunning); });
    app.SetKeyEngine(std::make_unique<CFakeKeyEngine>(&journal, [this] { return State(); }));
    app.SetEventLogFactory([this] { return std::make_unique<CJournalEventLog>(&journal); });
    app.SetWaitBoxFactory([this] { return std::make_unique<CJournalWaitBox>(&journal); });
    SetDriverStatuses({});
}

CAppHarness::~CAppHarness()
{
    for (int slot = 0; slot < kDongleSlotCount; ++slot) // while the drivers can still read the state
        app.CloseDongleSlot(slot, false);
    for (const char* name : kVariables)
        qunsetenv(name);
    ResetProgramEnd(); // the next test is a new process as far as the program knows
}

BOOL CAppHarness::Start(const QStringList& arguments)
{
    // The program's path goes first, as in argv.
    return app.InitInstance(QStringList(programFolder + "/Quilvane2") + arguments);
}

void CAppHarness::SetDriverStatuses(QMap<DWORD, DWORD> statuses)
{
    m_driverStatuses = std::move(statuses);
    app.SetDriverFactory([this](DWORD type) -> CBase_IO* {
        // Tests for presence, not value: a type listed with status 0 still gets a driver, an
        // unlisted one gets null.
        if (!m_driverStatuses.contains(type))
            return nullptr;
        return new CFakeDriver(&journal, type, m_driverStatuses.value(type), [this] { return State(); });
    });
}

QString CAppHarness::State() const
{
    QStringList state;
    state.append(app.m_hKeyRecordLib ? "key library loaded" : "key library freed");
    state.append(g_hIconPack ? "icon pack loaded" : "icon pack freed");
    state.append(app.GetEventSourceHandle() ? "event source registered" : "event source released");
    state.append(LockIsFree(Path("run")) ? "lock free" : "lock held");
    return state.join(", ");
}

CRegistryKey CAppHarness::Registry() const
{
    return CRegistryKey(Path("registry.ini"));
}
