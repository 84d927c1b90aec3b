// Whole programs in processes of their own: the program itself for its command lines, and a stand-in with
// the program's start-up and shutdown around a journalling main window for several instances and relaunches.
#include "support/QtPrinters.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace
{

constexpr int kWaitMs = 30000;

class AppProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Path("run")));
        QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("QVN4_REGISTRY", Path("registry.ini"));
        m_env.insert("QVN4_DATA", Path("data"));
        m_env.insert("XDG_DATA_HOME", Path("home"));
        m_env.insert("XDG_RUNTIME_DIR", Path("run"));
        m_env.insert("QVN4_TEST_JOURNAL", Path("journal"));
        m_env.insert("QVN4_TEST_RESTARTS", Path("restarts"));
        SetRestarts(0);
    }
    void TearDown() override
    {
        for (qint64 pid : m_detached) // relaunched programs the test did not see end
            kill(pid_t(pid), SIGKILL);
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

    // Waits until the process of pid has ended.
    bool WaitForEnd(qint64 pid)
    {
        const QDeadlineTimer deadline(kWaitMs);
        while (kill(pid_t(pid), 0) == 0 && !deadline.hasExpired())
            QThread::msleep(20);
        return kill(pid_t(pid), 0) != 0;
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QList<qint64> m_detached;
};

const QString kHost = QStringLiteral(QVN4_TEST_APPHOST);
const QString kProgram = QStringLiteral(QVN4_PROGRAM);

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

TEST_F(AppProcess, RelaunchGetsTheSameArgumentsAndIsNotRefused)
{
    SetRestarts(1);
    const QStringList arguments = {"two words", "-platform", "offscreen", "ünïcode", ""};
    auto first = Start(kHost, arguments);
    const QString firstPid = QString::number(first->processId());
    EXPECT_TRUE(first->waitForFinished(kWaitMs));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);

    const QString shown = QRegularExpression::escape(arguments.join('|'));
    const QStringList relaunched = WaitForLine("run (?!" + firstPid + " )(\\d+) " + shown);
    ASSERT_EQ(relaunched.size(), 2);
    const qint64 pid = relaunched[1].toLongLong();
    m_detached.append(pid);
    EXPECT_EQ(Journal().value(0), "run " + firstPid + " " + arguments.join('|'));

    EXPECT_EQ(Run(kHost, {}), 0);
    WaitForLine("restored " + relaunched[1] + " shown");
    EXPECT_TRUE(WaitForEnd(pid));
    EXPECT_EQ(Journal().size(), 3);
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

// The program with its configuration file: each start keeps the file it loaded as the saved copy and writes
// the configuration anew, and the end of the session writes it once more.
TEST_F(AppProcess, ProgramKeepsItsConfigurationFile)
{
    QByteArray empty(102, '\0');
    empty[0] = char(0x53);
    empty[1] = char(0x01);
    ASSERT_TRUE(QDir().mkpath(Path("data")));
    QFile file(Path("data/Quilvane.cfg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(empty);
    file.close();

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
