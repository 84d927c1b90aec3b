// logind's sleep lock while a slot listens, on a bus of the test's own standing in for the system bus, with a
// stand-in logind that hands out locks and sees when they are let go.
#include "MainDlgHarness.h"

#include "drivers/DongleTypes.h"
#include "support/PrivateSessionBus.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace
{

// A bus like the system bus: anyone may own names and send anything to anyone.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// Answers Inhibit with the write end of a pipe and keeps the read end: once every copy of the write end is
// closed, the lock counts as let go.
class CStandInLogind : public QDBusVirtualObject
{
public:
    ~CStandInLogind() override
    {
        for (int fd : m_readEnds)
            close(fd);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Inhibit"))
            return false;
        calls.append(message.arguments());
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        m_readEnds.append(ends[0]);
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        close(ends[1]);
        return true;
    }
    // Whether the lock of that call is let go.
    bool Released(int call) const
    {
        pollfd read{m_readEnds.value(call, -1), POLLIN, 0};
        return poll(&read, 1, 0) == 1 && (read.revents & POLLHUP);
    }

    QList<QVariantList> calls;

private:
    QList<int> m_readEnds;
};

} // namespace

// A slot that listens holds a "sleep" lock from the start; when no slot listens any more the lock is let go.
TEST(MainDlgSleepLock, AListeningSlotHoldsTheLockUntilItStops)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath("bus.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QString::fromLatin1(kBusConfig).arg(dir.path()).toUtf8());
    config.close();
    CPrivateSessionBus bus(QString(), config.fileName());
    if (bus.Address().isEmpty())
        GTEST_SKIP() << "no bus could be started";
    CStandInLogind logind;
    ASSERT_TRUE(bus.Connection().registerVirtualObject("/org/freedesktop/login1", &logind));
    ASSERT_TRUE(bus.Connection().registerService("org.freedesktop.login1"));

    CScopedDongleSlots dongles;
    dongles.Set(1, DTYPE_SPECIAL, 1);
    CMainDlgHarness h;
    h.systemBus = bus.Address();
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.dlg->m_bListening);
    ASSERT_TRUE(WaitFor([&] { return logind.calls.size() == 1; }));
    EXPECT_EQ(logind.calls[0], (QVariantList{"sleep", "Quilvane2", "An interface listens for remote control codes",
                                              "block"}));
    EXPECT_FALSE(logind.Released(0));

    theApp.m_aDongleSlots[1].RXMode = 0;
    h.dlg->UpdateListenState();
    EXPECT_FALSE(h.dlg->m_bListening);
    EXPECT_TRUE(WaitFor([&] { return logind.Released(0); }));
    EXPECT_EQ(logind.calls.size(), 1);
}
