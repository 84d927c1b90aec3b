// The program asked to end while it loads a large configuration: the load stops, the program ends soon, and
// the file it was loading stays as it was, neither moved aside nor written over by what had been loaded of it.
#include "MainDlgHarness.h"
#include "app/AppGlobals.h"
#include "app/Configuration.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/Archive.h"
#include "platform/SessionEnd.h"
#include "support/ProgramEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <utility>

namespace
{

// One panel of 20,000 buttons.
constexpr int kButtons = 20000;
constexpr int kRowLength = 20;
// The load is well under way when the end is asked for.
constexpr qsizetype kObjectsBeforeTheRequest = 1000;
// The end asked for comes within this, however much is left to load.
constexpr int kEndMs = 2000;
constexpr int kWaitMs = 30000;

// As the program's own save writes them.
QByteArray LargeConfiguration(const QString& folder)
{
    const QString dataFolder = std::exchange(g_strDataFolder, folder);
    const QString configFile = std::exchange(g_strConfigFile, QStringLiteral("\\Quilvane.cfg"));
    {
        CConfiguration config;
        auto* device = new CIRDevice;
        device->SetName(QStringLiteral("Many"));
        config.m_pDevices.append(device);
        for (int i = 0; i < kButtons; ++i) {
            auto* button = new CUserButton;
            button->SetDevice(device);
            device->AddItem(button);
            const QPoint at(4 + 20 * (i % kRowLength), 4 + 12 * (i / kRowLength));
            button->CreateButton(device, QString::number(i), 0, RECT{at.x(), at.y(), at.x() + 18, at.y() + 10}, -1, -1,
                                 -1);
        }
        config.SaveConfiguration(true);
    }
    g_strDataFolder = dataFolder;
    g_strConfigFile = configFile;
    QFile file(QDir(folder).filePath("Quilvane.cfg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program holds the file open while it loads it.
bool HoldsOpen(qint64 pid, const QString& path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        if (fd.symLinkTarget() == path)
            return true;
    }
    return false;
}

// A load of the test's own, its file in the folder's data folder.
QString WriteLargeConfiguration(const QTemporaryDir& dir, QByteArray& bytes)
{
    const QString data = dir.filePath("data");
    if (!QDir().mkpath(data))
        return {};
    bytes = LargeConfiguration(data);
    return QDir(data).filePath("Quilvane.cfg");
}

} // namespace

// The load asks its stop poll as it makes objects, not only once they are all made: an end asked for between
// two polls stops it at the next one, within one poll's run of objects and long before its end, and the
// configuration keeps nothing of it.
TEST(EndDuringStart, TheLoadStopsAtThePollAfterTheRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray bytes;
    QFile file(WriteLargeConfiguration(dir, bytes));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    qsizetype requestedAt = -1;
    qsizetype stoppedAt = -1;
    CConfiguration config;
    config.SetLoadStopPoll([&] {
        const qsizetype made = g_pArchive->LoadedObjects().size();
        if (requestedAt >= 0) {
            stoppedAt = made;
            return true;
        }
        if (made >= kObjectsBeforeTheRequest)
            requestedAt = made; // the request comes just after this poll
        return false;
    });
    EXPECT_THROW(config.LoadConfiguration(file), CArchiveStopped);
    ASSERT_GE(requestedAt, kObjectsBeforeTheRequest);
    EXPECT_LE(stoppedAt - requestedAt, CArchive::kObjectsPerStopPoll);
    EXPECT_LT(stoppedAt, kButtons) << "the load made every object before it stopped";
    EXPECT_EQ(config.GetDeviceCount(), 0);
}

// The main window's configuration asks the session's end as it loads: an end signalled before the load stops it
// at its first poll.
TEST(EndDuringStart, TheWindowsLoadStopsForTheEndSignal)
{
    CMainDlgHarness h;
    h.realStore = true;
    const QString data = g_strDataFolder;
    ASSERT_FALSE(LargeConfiguration(data).isEmpty());
    auto* config = dynamic_cast<CConfiguration*>(h.NewWindow().GetConfigurationStore());
    ASSERT_TRUE(config);
    QFile file(h.DataPath("\\Quilvane.cfg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    CSessionEndWatcher sessionEnd;
    ASSERT_TRUE(sessionEnd.IsWatching());
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_THROW(config->LoadConfiguration(file), CArchiveStopped);
}

// SIGTERM once the load is under way, as the session's end sends it.
TEST(EndDuringStart, TerminationDuringTheLoadEndsSoonAndKeepsTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray bytes;
    const QString cfg = WriteLargeConfiguration(dir, bytes);
    ASSERT_GT(bytes.size(), kButtons);
    const QString data = QFileInfo(cfg).path();

    QProcess program;
    program.setProcessEnvironment(ProgramEnvironmentIn(QDir(dir.path())));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QVN4_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    const QDeadlineTimer loading(kWaitMs);
    while (!HoldsOpen(program.processId(), cfg) && !loading.hasExpired() && program.state() == QProcess::Running)
        QThread::usleep(200);
    ASSERT_TRUE(HoldsOpen(program.processId(), cfg)) << "the program did not load the file";
    ::kill(pid_t(program.processId()), SIGTERM);
    const bool bEnded = program.waitForFinished(kEndMs);
    EXPECT_TRUE(bEnded) << "the end waited for the load";
    if (!bEnded)
        program.waitForFinished(kWaitMs);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    QFile file(cfg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == bytes) << "the file changed";
    EXPECT_FALSE(QFile::exists(QDir(data).filePath("Quilvane.SAVcfg"))) << "the file was moved aside";
}
