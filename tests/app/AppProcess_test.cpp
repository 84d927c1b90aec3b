// Whole programs in processes of their own: the program itself for its command lines, and a stand-in with
// the program's start-up and shutdown around a journalling main window for several instances and relaunches.
#include "support/KilledSave.h"
#include "support/PrivateSessionBus.h"
#include "support/ProgramEnvironment.h"
#include "support/QtPrinters.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace
{

constexpr int kWaitMs = 30000;

class AppProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_env = ProgramEnvironmentIn(QDir(m_dir.path()));
        ASSERT_TRUE(QDir(Path("run")).exists());
        m_env.insert("QVN4_TEST_JOURNAL", Path("journal"));
        m_env.insert("QVN4_TEST_RESTARTS", Path("restarts"));
        SetRestarts(0);
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    void SetRestarts(int count)
    {
        QFile file(Path("restarts"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(count));
    }

    std::unique_ptr<QProcess> Start(const QString& program, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(kWaitMs)) << program.toStdString();
        return process;
    }

    // Runs the program to its end; its exit code, or -1 when it did not end.
    int Run(const QString& program, const QStringList& arguments)
    {
        auto process = Start(program, arguments);
        if (!process->waitForFinished(kWaitMs))
            return -1;
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    struct Output {
        int status = -1; // -1: did not end, or ended by a signal
        QString out;
        QString err;
    };

    // Runs the program to its end with its output kept.
    Output RunKeepingOutput(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(program, arguments);
        Output output;
        if (process.waitForStarted(kWaitMs) && process.waitForFinished(kWaitMs) &&
            process.exitStatus() == QProcess::NormalExit)
            output.status = process.exitCode();
        output.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        output.err = QString::fromLocal8Bit(process.readAllStandardError());
        return output;
    }

    // Waits until the process has written a line that starts with prefix on stderr; all it wrote so far.
    static QString WaitForStderr(QProcess& process, const QString& prefix)
    {
        QString err;
        const QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            err += QString::fromLocal8Bit(process.readAllStandardError());
            if (err.startsWith(prefix) || err.contains('\n' + prefix))
                return err;
        }
        ADD_FAILURE() << "no line " << prefix.toStdString() << " in " << err.toStdString();
        return err;
    }

    void WriteData(const QString& name, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(Path("data")));
        QFile file(Path("data/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QStringList Journal() const
    {
        QFile file(Path("journal"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Waits until the journal has a line matching pattern; its captures, or none after the wait.
    QStringList WaitForLine(const QString& pattern)
    {
        const QRegularExpression re('^' + pattern + '$');
        const QDeadlineTimer deadline(kWaitMs);
        do {
            for (const QString& line : Journal()) {
                if (const auto match = re.match(line); match.hasMatch())
                    return match.capturedTexts();
            }
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        ADD_FAILURE() << "no journal line " << pattern.toStdString() << " in " << Journal().join(" / ").toStdString();
        return {};
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

const QString kHost = QStringLiteral(QVN4_TEST_APPHOST);
const QString kProgram = QStringLiteral(QVN4_PROGRAM);

// A configuration of the current format with no devices, and one of a newer format that cannot be loaded.
QByteArray EmptyConfiguration()
{
    QByteArray empty(102, '\0');
    empty[0] = char(0x53);
    empty[1] = char(0x01);
    return empty;
}
const QByteArray kNewerFormat = QByteArray::fromHex("5401000000000000");

} // namespace

TEST_F(AppProcess, SecondStartRestoresTheFirstAndEnds)
{
    auto first = Start(kHost, {"first"});
    const QString pid = QString::number(first->processId());
    WaitForLine("run " + pid + " first");

    EXPECT_EQ(Run(kHost, {"second"}), 0);

    EXPECT_TRUE(first->waitForFinished(kWaitMs)) << "the first ends once restored";
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(Journal(), QStringList({"run " + pid + " first", "restored " + pid + " shown"}))
        << "the second start never ran a window";
}

// The relaunch takes the place of the process that asked for it: the same process id (and so the same terminal
// and parent), the same arguments, and its lock is not refused.
TEST_F(AppProcess, RelaunchReplacesTheProcessWithTheSameArguments)
{
    SetRestarts(1);
    const QStringList arguments = {"two words", "-platform", "offscreen", "ünïcode", ""};
    auto first = Start(kHost, arguments);
    const QString pid = QString::number(first->processId());
    const QString run = "run " + pid + " " + arguments.join('|');
    const QDeadlineTimer deadline(kWaitMs);
    while (Journal().count(run) < 2 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(Journal(), QStringList({run, run}));
    EXPECT_EQ(first->state(), QProcess::Running);

    EXPECT_EQ(Run(kHost, {}), 0);
    EXPECT_TRUE(first->waitForFinished(kWaitMs));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(Journal().value(2), "restored " + pid + " shown");
}

TEST_F(AppProcess, CrashedInstanceDoesNotBlockTheNextStart)
{
    auto first = Start(kHost, {"first"});
    WaitForLine("run " + QString::number(first->processId()) + " first");
    first->kill();
    first->waitForFinished(kWaitMs);

    auto next = Start(kHost, {"next"});
    WaitForLine("run " + QString::number(next->processId()) + " next");
    EXPECT_EQ(Run(kHost, {}), 0);
    EXPECT_TRUE(next->waitForFinished(kWaitMs));
}

// The program itself: what each command line leaves behind.
TEST_F(AppProcess, ProgramCommandLines)
{
    const QString service = Path("home/dbus-1/services/Quilvane2.App.service");
    const QString lock = Path("run/Quilvane2-Quilvane.lock");

    EXPECT_EQ(Run(kProgram, {"/RegServer", "more"}), 0);
    QFile file(service);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Exec='" + QFileInfo(kProgram).canonicalFilePath().toUtf8() + "'"));
    EXPECT_FALSE(QFile::exists(Path("registry.ini"))) << "nothing else done";

    EXPECT_EQ(Run(kProgram, {"/unregserver"}), 0);
    EXPECT_FALSE(QFile::exists(service));

    EXPECT_EQ(Run(kProgram, {"auto"}), 0);
    EXPECT_TRUE(QFile::exists(Path("registry.ini"))) << "the settings were read";
    EXPECT_FALSE(QFile::exists(lock)) << "ended before the one-instance test";

    QSettings(Path("registry.ini"), QSettings::IniFormat).setValue("Option", "dword:00000100");
    auto running = Start(kProgram, {"Auto"});
    const QDeadlineTimer deadline(kWaitMs);
    while (!QFile::exists(Path("run/Quilvane2-Quilvane.socket")) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(Path("run/Quilvane2-Quilvane.socket"))) << "honoured: it runs";
    EXPECT_EQ(Run(kProgram, {}), 0) << "a second start ends";
    EXPECT_EQ(running->state(), QProcess::Running) << "and the first goes on";
    running->kill();
    running->waitForFinished(kWaitMs);
}

// A service file that cannot be written or removed ends the program with a failure that names it (a file
// standing where the services folder should be, a folder where the file should be: refused to root too).
TEST_F(AppProcess, ServiceFileThatCannotBeWrittenOrRemovedFails)
{
    const QString services = Path("home/dbus-1/services");
    const struct {
        const char* argument;
        const char* blocked; // made where the program writes or removes
        bool bFolder;
        const char* reason;
    } cases[] = {
        {"/regserver", "home/dbus-1/services", false, "cannot be written"},
        {"/unregserver", "home/dbus-1/services/Quilvane2.App.service", true, "cannot be removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        QDir(Path("home/dbus-1")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(c.bFolder ? Path(c.blocked) : Path("home/dbus-1")));
        if (!c.bFolder) {
            QFile blocker(Path(c.blocked));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        const Output run = RunKeepingOutput(kProgram, {c.argument});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(
            run.err.contains(QStringLiteral("Quilvane2: %1/Quilvane2.App.service: %2\n").arg(services, c.reason)))
            << run.err.toStdString();
    }
    QDir(Path("home/dbus-1")).removeRecursively();
}

// The program with its configuration file: each start keeps the file it loaded as the saved copy and writes
// the configuration anew, and the end of the session writes it once more.
TEST_F(AppProcess, ProgramKeepsItsConfigurationFile)
{
    const QByteArray empty = EmptyConfiguration();
    WriteData("Quilvane.cfg", empty);

    auto running = Start(kProgram, {});
    const QDeadlineTimer deadline(kWaitMs);
    while (!QFile::exists(Path("data/Quilvane.cfg")) || !QFile::exists(Path("data/Quilvane.SAVcfg"))) {
        ASSERT_FALSE(deadline.hasExpired());
        QThread::msleep(20);
    }
    QFile::remove(Path("data/Quilvane.cfg"));
    running->terminate();
    ASSERT_TRUE(running->waitForFinished(kWaitMs));
    QFile saved(Path("data/Quilvane.SAVcfg"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), empty);
    QFile written(Path("data/Quilvane.cfg"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(bytes.size(), 102);
    EXPECT_EQ(bytes.left(4), empty.left(4));
}

// Saves of the configuration and of the settings killed at each step leave temporary files beside them; the
// next start removes them and leaves the user's own files.
TEST_F(AppProcess, TheStartRemovesWhatKilledSavesLeft)
{
    WriteData("Quilvane.cfg", EmptyConfiguration());
    WriteData("Quilvane.cfg.backup", "mine");
    const QString saved[] = {Path("data/Quilvane.cfg"), Path("registry.ini")};
    for (const QString& path : saved) {
        for (const DurableStep step : kEverySaveStep)
            ASSERT_TRUE(KilledWhileSaving(path, step)) << path.toStdString();
    }
    const auto leftovers = [&] {
        QStringList names = QDir(Path("data")).entryList({"Quilvane.cfg.saving-*"}, QDir::Files | QDir::Hidden);
        names += QDir(m_dir.path()).entryList({"registry.ini.saving-*"}, QDir::Files | QDir::Hidden);
        return names;
    };
    ASSERT_EQ(leftovers().size(), 6) << leftovers().join(' ').toStdString();

    auto running = Start(kProgram, {});
    const QDeadlineTimer deadline(kWaitMs);
    while (!QFile::exists(Path("data/Quilvane.SAVcfg")) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(Path("data/Quilvane.SAVcfg"))) << "the start went as far as saving";
    running->terminate();
    EXPECT_TRUE(running->waitForFinished(kWaitMs));
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_TRUE(QFile::exists(Path("data/Quilvane.cfg.backup")));
}

// --help, -h and --version are answered without a display and without touching any file; a start without a
// display says so and fails instead of aborting.
TEST_F(AppProcess, ProgramWithoutADisplay)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        m_env.remove(name);
    for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"/pickcfg", "--help"}}) {
        const Output help = RunKeepingOutput(kProgram, arguments);
        EXPECT_EQ(help.status, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: Quilvane2")) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("/unregserver"));
        EXPECT_EQ(help.err, "");
    }
    const Output version = RunKeepingOutput(kProgram, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Quilvane2 7.0.7\n");

    const Output start = RunKeepingOutput(kProgram, {});
    EXPECT_EQ(start.status, 1);
    EXPECT_TRUE(start.err.startsWith("Quilvane2: no display: WAYLAND_DISPLAY is not set and DISPLAY is not set."))
        << start.err.toStdString();
    EXPECT_EQ(RunKeepingOutput(kProgram, {"-platform", "offscreen", "--version"}).status, 0);
    EXPECT_FALSE(QFile::exists(Path("registry.ini"))) << "nothing started";

    // The bus's service file is only written or removed.
    const QString service = Path("home/dbus-1/services/Quilvane2.App.service");
    const Output registered = RunKeepingOutput(kProgram, {"/regserver"});
    EXPECT_EQ(registered.status, 0) << registered.err.toStdString();
    EXPECT_TRUE(QFile::exists(service));
    const Output unregistered = RunKeepingOutput(kProgram, {"/UnRegServer"});
    EXPECT_EQ(unregistered.status, 0) << unregistered.err.toStdString();
    EXPECT_FALSE(QFile::exists(service));
    EXPECT_FALSE(QFile::exists(Path("registry.ini")));
}

enum class Cfg { Untouched, Saved, None };

struct SignalCase {
    const char* what;
    int signalNumber;
    QString boxLine;    // how the open box shows on stderr
    int status;         // the program's exit status
    Cfg cfg;            // what became of Quilvane.cfg
    QByteArray damaged; // the file loaded at the start, and Quilvane.BADcfg afterwards when not empty
};

// Ctrl+C and SIGTERM while a box is open close it and end the program in order: a start-up failure still
// fails, the configuration is saved, and a configuration that failed to load is kept aside, never replaced.
TEST_F(AppProcess, SignalDuringAnOpenBox)
{
    QTcpServer taken; // the web server's port
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    const QString registryFailure =
        "Quilvane2: Problem accessing Registry!! " + Path("blocked/registry.ini") + ": Not a directory";
    const QString damagedFile = "Quilvane2: Quilvane: The configuration file is corrupted";
    const QString webFailure = "Quilvane2: QVN4Web: ";
    const SignalCase cases[] = {
        {"Ctrl+C in a start-up failure", SIGINT, registryFailure, 1, Cfg::Untouched, {}},
        {"SIGTERM in a start-up failure", SIGTERM, registryFailure, 1, Cfg::Untouched, {}},
        {"Ctrl+C over a damaged configuration", SIGINT, damagedFile, 1, Cfg::None, kNewerFormat},
        {"SIGTERM over a damaged configuration", SIGTERM, damagedFile, 1, Cfg::None, kNewerFormat},
        {"Ctrl+C while the program runs", SIGINT, webFailure, 0, Cfg::Saved, {}},
        {"SIGTERM while the program runs", SIGTERM, webFailure, 0, Cfg::Saved, {}},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        m_env.insert("QVN4_DATA", dir.filePath("data"));
        m_env.insert("QVN4_REGISTRY", dir.filePath("registry.ini"));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
        if (c.boxLine == registryFailure) {
            QFile(Path("blocked")).open(QIODevice::WriteOnly);
            m_env.insert("QVN4_REGISTRY", Path("blocked/registry.ini"));
        }
        QFile cfg(dir.filePath("data/Quilvane.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(c.damaged.isEmpty() ? EmptyConfiguration() : c.damaged);
        cfg.close();
        QSettings settings(dir.filePath("registry.ini"), QSettings::IniFormat);
        settings.setValue("Option", "dword:00000200");
        settings.setValue("WebPort", QStringLiteral("dword:%1").arg(taken.serverPort(), 8, 16, QLatin1Char('0')));
        settings.setValue("WebBindAddress", "sz:127.0.0.1");
        settings.sync();

        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(kProgram, {});
        ASSERT_TRUE(process.waitForStarted(kWaitMs));
        WaitForStderr(process, c.boxLine);
        if (c.cfg == Cfg::Saved) // written at the start already: what is there at the end, the end wrote
            QFile::remove(dir.filePath("data/Quilvane.cfg"));
        ::kill(pid_t(process.processId()), c.signalNumber);
        EXPECT_TRUE(process.waitForFinished(kWaitMs)) << "the box does not hold the end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.status);
        QFile written(dir.filePath("data/Quilvane.cfg"));
        const QByteArray bytes = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
        switch (c.cfg) {
        case Cfg::Untouched:
            EXPECT_EQ(bytes, EmptyConfiguration());
            break;
        case Cfg::Saved: // the same format, the panel size filled in
            EXPECT_EQ(bytes.size(), EmptyConfiguration().size());
            EXPECT_EQ(bytes.left(4), EmptyConfiguration().left(4));
            break;
        case Cfg::None:
            EXPECT_FALSE(written.exists()) << "no empty configuration in place of the damaged one";
            break;
        }
        QFile damaged(dir.filePath("data/Quilvane.BADcfg"));
        EXPECT_EQ(damaged.open(QIODevice::ReadOnly) ? damaged.readAll() : QByteArray(), c.damaged);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kWaitMs);
        }
    }
}

namespace
{
const QString kBusName = QStringLiteral("Quilvane2.App");

QDBusMessage AppCall(const QString& member, const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusName, "/Quilvane2/App", kBusName, member);
    call.setArguments(args);
    return call;
}

bool WaitForBus(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(kWaitMs);
    while (!condition() && !deadline.hasExpired())
        QThread::msleep(20);
    return condition();
}
} // namespace

// A pick whose caller left the bus ends and lets the next caller pick; a signal ends the program while that
// pick waits, and the configuration is saved.
TEST_F(AppProcess, APickEndsWithItsCallerAndOnASignal)
{
    CPrivateSessionBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    m_env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    WriteData("Quilvane.cfg", EmptyConfiguration());
    auto running = Start(kProgram, {});
    QDBusConnectionInterface* daemon = bus.Connection().interface();
    ASSERT_TRUE(WaitForBus([&] { return daemon->isServiceRegistered(kBusName).value(); }));
    ASSERT_TRUE(WaitForBus([&] { return QFile::exists(Path("data/Quilvane.SAVcfg")); }));
    QFile::remove(Path("data/Quilvane.cfg"));
    QDBusConnection observer = bus.Connect("observer");
    // The program answers in turn: an answer to a later call means the pick before it has started.
    const auto settle = [&] { EXPECT_EQ(observer.call(AppCall("DeviceCount")).type(), QDBusMessage::ReplyMessage); };

    QString pickerName;
    {
        QDBusConnection picker = bus.Connect("picker"); // a reference held here would keep it on the bus
        pickerName = picker.baseService();
        ASSERT_TRUE(picker.send(AppCall("GetClick", {QStringLiteral("Pick one")})));
        settle();
    }
    bus.Disconnect("picker");
    ASSERT_TRUE(WaitForBus([&] { return !daemon->isServiceRegistered(pickerName).value(); }));

    const QDBusPendingCall next = bus.Connect("next").asyncCall(AppCall("GetClick", {QStringLiteral("Pick two")}));
    settle();
    ::kill(pid_t(running->processId()), SIGTERM);
    EXPECT_TRUE(running->waitForFinished(kWaitMs)) << "the pick holds the end";
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running->exitCode(), 0);
    EXPECT_TRUE(QFile::exists(Path("data/Quilvane.cfg"))) << "the end saved nothing";
    QDBusPendingCall(next).waitForFinished();
    const QDBusMessage answer = next.reply();
    EXPECT_FALSE(answer.errorMessage().contains("another pick runs")) << "the departed caller's pick goes on";
    EXPECT_NE(answer.type(), QDBusMessage::InvalidMessage);
    if (running->state() != QProcess::NotRunning) {
        running->kill();
        running->waitForFinished(kWaitMs);
    }
}

// A settings file that cannot be used is named with the reason, a bad line with its number, and the start
// ends with status 1 once its box is closed.
TEST_F(AppProcess, SettingsThatCannotBeUsedEndTheStart)
{
    struct Case {
        const char* what;
        std::function<void(const QString& file)> make;
        QString detail;
    };
    const Case cases[] = {
        {"a line that is no setting",
         [](const QString& file) {
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             out.write("[General]\nOption=0\nWebPort 80\n");
         },
         ": line 3 is neither"},
        {"a link into a folder that is gone",
         [this](const QString& file) { ASSERT_TRUE(QFile::link(Path("gone/registry.ini"), file)); },
         ": " + Path("gone") + " cannot be written: " + QString::fromLocal8Bit(std::strerror(ENOENT))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Path("registry.ini"));
        c.make(Path("registry.ini"));
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(kProgram, {});
        ASSERT_TRUE(process.waitForStarted(kWaitMs));
        const QString prefix = "Quilvane2: Problem accessing Registry!! " + Path("registry.ini");
        const QString err = WaitForStderr(process, prefix);
        EXPECT_TRUE(err.contains(prefix + c.detail)) << err.toStdString();
        ::kill(pid_t(process.processId()), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(kWaitMs));
        EXPECT_EQ(process.exitCode(), 1);
    }
}
