/*
 * Checks the D-Bus service file through which the session bus can start the program: where it
 * lies, what it holds, and that a bus really runs the program it names. The fixture points
 * XDG_DATA_HOME at a temporary folder, so the user's own service folder stays untouched. The first
 * two tests look at the file and the return values; the last one registers a small script, starts
 * a private bus on the same folder and waits for the script to leave a marker file.
 */
#include "app/AutomationService.h"

#include "support/PrivateSessionBus.h"
#include "support/QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace
{

class AutomationService : public ::testing::Test
{
protected:
    // Must be set before any registering call, since the path of the service file is derived from
    // it.
    void SetUp() override { qputenv("XDG_DATA_HOME", m_dir.filePath("home").toUtf8()); }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    QTemporaryDir m_dir;
};

} // namespace

// Walks through register, register again, unregister and unregister again. Removing a file that is
// already gone counts as success.
TEST_F(AutomationService, FileInTheUsersServiceFolder)
{
    EXPECT_EQ(AutomationServiceFile(), m_dir.filePath("home/dbus-1/services/Quilvane2.App.service"));
    ASSERT_TRUE(RegisterAutomationService("/opt/quilvane2/Quilvane2"));
    QFile file(AutomationServiceFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[D-BUS Service]\nName=Quilvane2.App\nExec='/opt/quilvane2/Quilvane2' /automation\n");
    // The same QFile is opened again below, which Qt refuses while it is still open.
    file.close();

    ASSERT_TRUE(RegisterAutomationService("/usr/bin/Quilvane2"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("Exec='/usr/bin/Quilvane2' /automation\n")) << "registering again replaces it";
    file.close();

    EXPECT_TRUE(UnregisterAutomationService());
    EXPECT_FALSE(QFile::exists(AutomationServiceFile()));
    EXPECT_TRUE(UnregisterAutomationService()) << "already gone";
}

TEST_F(AutomationService, UnwritableFolderFails)
{
    // A plain file in place of the data folder keeps the service folder from being created,
    // whatever rights the user has.
    QFile blocker(m_dir.filePath("home"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(RegisterAutomationService("/usr/bin/Quilvane2"));
}

// The bus reads the file and starts the program it names, however odd its path: a stand-in program writes
// its own path where the test finds it.
TEST_F(AutomationService, TheBusStartsTheRegisteredProgram)
{
    // Collects characters that the shell, the bus or the service file could take as syntax: a
    // space, both kinds of quote, a dollar sign, a backslash and a percent sign.
    const QString folder = m_dir.filePath("my programs/it's \"here\" $HOME \\ %f");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/Quilvane2";
    const QString marker = m_dir.filePath("started");
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes its own path and first argument to the marker. arg() fills in the
        // numbered %1 and leaves the %s for printf.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s %s' \"$0\" \"$1\" > '%1'\n").arg(marker).toUtf8());
    }
    // The bus can run the script just with the execute bit, which a newly written file lacks.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(RegisterAutomationService(program));

    // Started after registering, with the same data folder, so the service file is there when the
    // bus looks for services.
    CPrivateSessionBus bus(m_dir.filePath("home"));
    ASSERT_TRUE(bus.Connection().isConnected());
    QDBusConnectionInterface* busItself = bus.Connection().interface();
    const QDBusReply<QStringList> activatable = busItself->call("ListActivatableNames");
    ASSERT_TRUE(activatable.isValid());
    EXPECT_TRUE(activatable.value().contains("Quilvane2.App"));

    // Not waited for: the stand-in never takes the name, so the bus would wait for it a long time.
    busItself->asyncCall("StartServiceByName", QStringLiteral("Quilvane2.App"), 0u);
    const QDeadlineTimer deadline(10000);
    // The script runs in a process of its own, so its marker file is the sign to wait for.
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // The path arrived unchanged through all quoting, with /automation as a separate argument.
    EXPECT_EQ(QString::fromUtf8(started.readAll()), program + " /automation");
}
