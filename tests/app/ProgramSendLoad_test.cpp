// The real program sending far more than a device's ring holds to a network gateway on loopback (the fake
// gateway answers each line after a pause, so the sends take seconds to go out): the clicks that queue them
// return at once, the session bus and the web server go on answering while the sends drain, and an end request
// ends the program with the rest of them dropped and said on stderr. Answers and the end are judged by how many
// sends the gateway had when they came (a window held by a full ring answers only when nearly all are out); the
// times are recorded beside the results.
#include "app/Configuration.h"
#include "drivers/DongleTypes.h"
#include "fakes/FakeItach.h"
#include "panels/ButtonFiles.h"
#include "panels/PanelBuild.h"
#include "support/FreePort.h"
#include "support/PrivateSessionBus.h"
#include "support/ProgramEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace
{

constexpr int kWaitMs = 60000;
constexpr int kAnswerPauseMs = 30; // the gateway's pause before each "sendir" answer
constexpr int kRounds = 5;         // of asking the bus and the web server while the sends drain
const QString kBusName = QStringLiteral("Quilvane2.App");

// A configuration of one device "TV" sending through slot 0: a group "Num" of digit buttons, and "Macro",
// whose steps click them in turn.
QByteArray SendingConfiguration(int nMacroSteps)
{
    ButtonFileEnvironment env;
    CConfiguration config;
    config.BuildIconLists();
    config.AppendNewDevice(QStringLiteral("TV"));
    CIRDevice* device = config.m_pDevices.last();
    device->m_aDongles = QByteArray::fromHex("01000000");
    const QByteArray timing("\x14\x28\x14\x50", 4);
    CButtonGroup* digits = AddGroup(*device, QStringLiteral("Num"));
    QList<CUserButton*> keys;
    for (int digit = 0; digit < 10; ++digit) {
        CUserButton* key = AddButton(*digits, QString::number(digit), RECT{10 + 20 * digit, 10, 28 + 20 * digit, 30});
        key->m_nAction = ACTION_SEND;
        key->m_sigCommand.SetData(timing, 0, false, true);
        keys.append(key);
    }
    CUserButton* macro = AddButton(*device, QStringLiteral("Macro"), RECT{20, 220, 80, 250});
    macro->m_nAction = ACTION_MACRO;
    for (int step = 0; step < nMacroSteps; ++step)
        macro->m_macroSteps.Add(keys[step % keys.size()], 0);
    return config.StoreConfiguration();
}

QDBusMessage AppCall(const QString& member, const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusName, "/Quilvane2/App", kBusName, member);
    call.setArguments(args);
    return call;
}

// The status line of a GET of the path from the web server on the port; empty when none came.
QByteArray StatusLine(quint16 port, const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(kWaitMs))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n") && socket.waitForReadyRead(kWaitMs))
        answer += socket.readAll();
    return answer.left(answer.indexOf("\r\n"));
}

struct LoadCase {
    const char* name;
    QString member;
    QVariantList args;
    int nSends;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramSendLoad : public ::testing::TestWithParam<LoadCase>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(m_gateway.IsListening());
        ASSERT_NE(m_webPort, 0);
        m_gateway.SetDevices({"device,0,0 ETHERNET", "device,1,1 IR"}); // one line per send
        m_gateway.SetHandler([](const QByteArray& line) -> std::optional<QByteArray> {
            if (line.startsWith("sendir,"))
                std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerPauseMs));
            return std::nullopt;
        });
        ASSERT_TRUE(QDir().mkpath(Path("data")));
        QFile cfg(Path("data/Quilvane.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(SendingConfiguration(300));
        cfg.close();
        QSettings settings(Path("registry.ini"), QSettings::IniFormat);
        settings.setValue("Option", "dword:00000200"); // the web server
        settings.setValue("WebPort", QStringLiteral("dword:%1").arg(m_webPort, 8, 16, QLatin1Char('0')));
        settings.setValue("WebBindAddress", "sz:127.0.0.1");
        settings.setValue("Dongles/0/Type", QStringLiteral("dword:%1").arg(DTYPE_ITACH, 8, 16, QLatin1Char('0')));
        settings.setValue("Dongles/0/Port", "sz:" + m_gateway.Address());
        settings.sync();

        QProcessEnvironment env = ProgramEnvironmentIn(QDir(m_dir.path()));
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_bus.Address());
        m_program.setProcessEnvironment(env);
        m_program.start(QStringLiteral(QVN4_PROGRAM), {});
        ASSERT_TRUE(m_program.waitForStarted(kWaitMs));
    }
    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(kWaitMs);
        }
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    int Sent() const { return int(m_gateway.LinesStartingWith("sendir,").size()); }
    // A call on a connection of the test's, blocking; the reply.
    QDBusMessage Call(const QDBusMessage& call) { return m_client.call(call, QDBus::Block, kWaitMs); }
    bool WaitForBusName()
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_bus.Connection().interface()->isServiceRegistered(kBusName).value() && timer.elapsed() < kWaitMs)
            QThread::msleep(20);
        return m_bus.Connection().interface()->isServiceRegistered(kBusName).value();
    }

    QTemporaryDir m_dir;
    CPrivateSessionBus m_bus;
    CFakeItach m_gateway;
    const quint16 m_webPort = FreePortBelowEphemeralRange();
    QProcess m_program;
    QDBusConnection m_client{QString()};
};

TEST_P(ProgramSendLoad, TheClickReturnsEveryoneIsAnsweredAndTheEndDropsTheRest)
{
    const LoadCase& c = GetParam();
    ASSERT_TRUE(WaitForBusName());
    m_client = m_bus.Connect("client");
    ASSERT_EQ(Call(AppCall("DeviceCount")).arguments().value(0).toInt(), 1);
    ASSERT_TRUE(m_gateway.WaitForLines("stop_IRL", 1)) << "the gateway slot opened";

    QElapsedTimer timer;
    timer.start();
    const QDBusMessage clicked = Call(AppCall(c.member, c.args));
    RecordProperty("click_ms", int(timer.elapsed()));
    ASSERT_EQ(clicked.type(), QDBusMessage::ReplyMessage) << clicked.errorMessage().toStdString();
    EXPECT_TRUE(clicked.arguments().value(0).toBool());
    EXPECT_LT(Sent(), 100) << "the click waited for sends to go out";
    ASSERT_TRUE(m_gateway.WaitForLines("sendir,", 1)) << "the sends go out";

    qint64 slowest = 0;
    for (int round = 0; round < kRounds; ++round) {
        timer.restart();
        EXPECT_EQ(Call(AppCall("DeviceCount")).arguments().value(0).toInt(), 1);
        EXPECT_EQ(StatusLine(m_webPort, "/QVN4Web"), "HTTP/1.1 200 OK");
        slowest = std::max(slowest, timer.elapsed());
        QThread::msleep(100);
    }
    RecordProperty("slowest_answers_ms", int(slowest));
    const int sentBeforeEnd = Sent();
    EXPECT_LT(sentBeforeEnd, c.nSends / 2) << "the answers came only as the sends drained";

    timer.restart();
    ::kill(pid_t(m_program.processId()), SIGTERM);
    ASSERT_TRUE(m_program.waitForFinished(kWaitMs));
    RecordProperty("end_ms", int(timer.elapsed()));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    EXPECT_LT(Sent(), c.nSends * 3 / 4) << "the end waited for sends to go out";
    const QString err = QString::fromLocal8Bit(m_program.readAllStandardError());
    const QRegularExpressionMatch dropped =
        QRegularExpression("Quilvane2: (\\d+) queued sends to " + QRegularExpression::escape(m_gateway.Address()) +
                           " dropped")
            .match(err);
    ASSERT_TRUE(dropped.hasMatch()) << err.toStdString();
    const int nSent = c.nSends - dropped.captured(1).toInt();
    EXPECT_TRUE(m_gateway.WaitForLines("sendir,", nSent)) << "the last line sent is read";
    EXPECT_EQ(Sent(), nSent) << "every send went out or was said dropped";
}

const QString kTenThousandDigits = QStringLiteral("1234567890").repeated(1000);

INSTANTIATE_TEST_SUITE_P(
    Sends, ProgramSendLoad,
    ::testing::Values(LoadCase{"MacroOf300Steps", "ClickButton", {"TV", "Macro"}, 300},
                      LoadCase{"ClickNumberOf10000Digits", "ClickNumber", {"TV", "Num", kTenThousandDigits}, 10000}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
