#include "drivers/GCITACH_IO.h"

#include "DriverTestUtil.h"
#include "SendQueueTestUtil.h"
#include "SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeItach.h"
#include "platform/Settings.h"
#include "support/BoundedWait.h"
#include "support/QtPrinters.h"

#include <QScopeGuard>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

namespace
{

using namespace std::chrono_literals;

// The driver with its send id within reach, as a long-running gateway link would have it.
class ProbeGCITACH_IO : public CGCITACH_IO
{
public:
    using CGCITACH_IO::CGCITACH_IO;
    // The worker stops before this object stops being what it calls.
    ~ProbeGCITACH_IO() override { Close(); }
    // Before Open: the worker alone counts the id once it runs.
    void SetSendId(WORD id) { m_wSendId = id; }
};

// 240/480/240/4800 ticks at the slot's low band (divider 206, 38835 Hz).
const QByteArray kSignalValues = "38835,1,1,202,405,202,4045";

void SetUpSlot(DONGLE_SLOT& slot, const CFakeItach& gateway)
{
    slot.Type = DTYPE_ITACH;
    slot.Port = gateway.Address();
    slot.TXLoBand = 206;
    slot.TXHiBand = 144;
    slot.Debloom = slot.PrePad = 0;
}

class GCITACH_IO_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gateway.IsListening());
        SetUpSlot(m_slot, m_gateway);
        m_signal.SetTiming(Runs({240, 480, 240, 4800}));
        m_repeating.SetTiming(Runs({240, 480, 240, 4800, 0, 0, 240, 9600}));
    }

    void Open()
    {
        ASSERT_EQ(m_driver.Open(&m_slot), 0u);
        // The worker's first idle pass stops the learner; after it the link is the test's to play with.
        ASSERT_TRUE(m_gateway.WaitForLines("stop_IRL", 1));
    }

    void Send(FakeDevice& device, CHoldOwner* pOwner = nullptr, CIRSignal* pSignal = nullptr)
    {
        ASSERT_EQ(m_driver.SendSignal(&device, pOwner, pSignal ? pSignal : &m_signal, 0, 0, false, -2, 0, 0), 0);
    }

    // Waits for count "sendir" lines in all and returns them.
    QList<QByteArray> SentLines(int count)
    {
        EXPECT_TRUE(m_gateway.WaitForLines("sendir,", count));
        return m_gateway.LinesStartingWith("sendir,");
    }

    static QByteArray Line(const char* addressAndId)
    {
        return "sendir," + QByteArray(addressAndId) + ',' + kSignalValues;
    }

    // Whatever the worker may still touch is declared before the driver, so that it outlives it.
    CFakeItach m_gateway;
    DONGLE_SLOT m_slot;
    CSignalProbe m_signal;
    CSignalProbe m_repeating; // with a repeat part
    FakeButton m_button;
    FakeDevice m_all{0};
    FakeDevice m_first{1};
    FakeDevice m_second{2};
    FakeDevice m_third{3};
    ProbeGCITACH_IO m_driver;
};

TEST_F(GCITACH_IO_Test, OpenOffersTheConnectorsAsZones)
{
    m_gateway.SetConnectorAnswer("1:3", "IR,1:3,SENSOR");
    Open();
    EXPECT_EQ(m_driver.GetTimeBase(), 46080);
    EXPECT_EQ(m_driver.GetZoneCount(), 3);
    EXPECT_TRUE(m_driver.IsZoneUsable(0));
    EXPECT_TRUE(m_driver.IsZoneUsable(1));
    EXPECT_FALSE(m_driver.IsZoneUsable(2)) << "a sensor";
    EXPECT_FALSE(m_driver.IsZoneUsable(3));
    EXPECT_FALSE(m_driver.IsZoneUsable(-1));
}

TEST_F(GCITACH_IO_Test, TriPortBlasterGivesThreeZones)
{
    m_gateway.SetDevices({"device,0,0 ETHERNET", "device,1,1 IR"});
    m_gateway.SetConnectorAnswer("1:1", "IR,1:1,IRTRIPORT_BLASTER");
    Open();
    EXPECT_EQ(m_driver.GetZoneCount(), 3);
    for (int zone = 0; zone < 3; ++zone)
        EXPECT_TRUE(m_driver.IsZoneUsable(zone)) << zone;
}

struct OpenFailure {
    const char* name;
    QString port; // empty: the fake's address
    std::function<void(CFakeItach&)> setUp;
    DWORD status;
};

class GCITACH_IO_OpenTest : public GCITACH_IO_Test, public ::testing::WithParamInterface<OpenFailure>
{
};

TEST_P(GCITACH_IO_OpenTest, FailsWithItsStatus)
{
    const OpenFailure& c = GetParam();
    c.setUp(m_gateway);
    if (!c.port.isEmpty())
        m_slot.Port = c.port;
    EXPECT_EQ(m_driver.Open(&m_slot), c.status);
    EXPECT_EQ(m_driver.SendSignal(&m_all, nullptr, &m_signal, 0, 0, false, -2, 0, 0), 0);
    EXPECT_EQ(m_driver.Close(), 0u);
    EXPECT_TRUE(m_gateway.LinesStartingWith("sendir").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Gateways, GCITACH_IO_OpenTest,
    ::testing::Values(OpenFailure{"HostName", "localhost", [](CFakeItach&) {}, IOSTATUS_PORT_OPEN_FAILED},
                      OpenFailure{"HangsUpAtOnce", "", [](CFakeItach& g) { g.SetHangUp(CFakeItach::HangUp::OnAccept); },
                                  IOSTATUS_INIT_FAILED},
                      OpenFailure{"NoIrOutput", "",
                                  [](CFakeItach& g) {
                                      g.SetDevices({"device,1,1 IR"});
                                      g.SetConnectorAnswer("1:1", "IR,1:1,SENSOR");
                                  },
                                  IOSTATUS_INIT_FAILED},
                      OpenFailure{"NoVersion", "",
                                  [](CFakeItach& g) {
                                      g.SetHandler([](const QByteArray& line) -> std::optional<QByteArray> {
                                          return line == "getversion" ? std::optional(QByteArray()) : std::nullopt;
                                      });
                                  },
                                  IOSTATUS_INIT_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GCITACH_IO_Test, NobodyAtTheAddressFailsToOpen)
{
    {
        CFakeItach gone;
        m_slot.Port = gone.Address();
    }
    EXPECT_EQ(m_driver.Open(&m_slot), IOSTATUS_PORT_OPEN_FAILED);
}

TEST_F(GCITACH_IO_Test, ZoneZeroSendsToEveryIrOutputWithNewIds)
{
    m_gateway.SetDevices({"device,1,4 IR"});
    m_gateway.SetConnectorAnswer("1:3", "IR,1:3,SENSOR");
    m_gateway.SetConnectorAnswer("1:4", "IR,1:4,IR_BLASTER");
    Open();
    Send(m_all);
    Send(m_all);
    EXPECT_EQ(SentLines(6), (QList<QByteArray>{Line("1:1,000"), Line("1:2,001"), Line("1:4,002"), Line("1:1,003"),
                                               Line("1:2,004"), Line("1:4,005")}));
}

TEST_F(GCITACH_IO_Test, ZoneSendsToItsConnectorOnly)
{
    Open();
    Send(m_second);
    SentLines(1);
    Send(m_third);
    EXPECT_EQ(SentLines(2), (QList<QByteArray>{Line("1:2,000"), Line("1:3,001")}));
}

TEST_F(GCITACH_IO_Test, SensorZoneGetsNoLine)
{
    m_gateway.SetConnectorAnswer("1:2", "IR,1:2,SENSOR");
    Open();
    Send(m_second);
    Send(m_first);
    EXPECT_EQ(SentLines(1), QList<QByteArray>{Line("1:1,000")});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_gateway.LinesStartingWith("sendir,").size(), 1);
}

TEST_F(GCITACH_IO_Test, MoreThanTwelveConnectorsGiveTwelveZones)
{
    m_gateway.SetDevices({"device,1,8 IR", "device,2,8 IR", "device,3,8 IR"});
    Open();
    EXPECT_EQ(m_driver.GetZoneCount(), 12);
    EXPECT_EQ(m_gateway.LinesStartingWith("get_IR,").size(), 12);
    EXPECT_EQ(m_gateway.LinesStartingWith("get_IR,").last(), "get_IR,2:4");
    Send(m_all);
    EXPECT_EQ(SentLines(12).last(), Line("2:4,011")) << "every zone of the full table";
    Send(m_first);
    EXPECT_EQ(SentLines(13).last(), Line("1:1,012")) << "and nothing past it";
}

// Ids of four and five digits make the line longer than its placeholder; the id wraps to 0.
struct IdCase {
    const char* name;
    WORD first;
    QList<QByteArray> addresses; // of two sends to every zone
};

class GCITACH_IO_IdTest : public GCITACH_IO_Test, public ::testing::WithParamInterface<IdCase>
{
};

TEST_P(GCITACH_IO_IdTest, LongIdsAndTheWrap)
{
    m_gateway.SetDevices({"device,1,1 IR", "device,12,1 IR"});
    m_driver.SetSendId(GetParam().first);
    Open();
    Send(m_all);
    Send(m_all);
    QList<QByteArray> expected;
    for (const QByteArray& address : GetParam().addresses)
        expected.append(Line(address.constData()));
    EXPECT_EQ(SentLines(4), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, GCITACH_IO_IdTest,
    ::testing::Values(IdCase{"FourDigits", 998, {"1:1,998", "12:1,999", "1:1,1000", "12:1,1001"}},
                      IdCase{"FiveDigitsAndTheWrap", 65534, {"1:1,65534", "12:1,65535", "1:1,000", "12:1,001"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The gateway answers the lines of a send only when the test says; a second send goes out only after the
// first one's answers were counted.
class GCITACH_IO_AnswerTest : public GCITACH_IO_Test
{
protected:
    void SetUp() override
    {
        GCITACH_IO_Test::SetUp();
        m_gateway.SetSendirAnswer(CFakeItach::SendirAnswer::Silent);
        Open();
        Send(m_all);
        Send(m_all);
        ASSERT_EQ(SentLines(3).size(), 3);
        m_gateway.SetSendirAnswer(CFakeItach::SendirAnswer::Complete); // the second send's lines
    }

    bool SecondSendWithin(std::chrono::milliseconds wait) { return m_gateway.WaitForLines("sendir,", 4, wait); }
};

TEST_F(GCITACH_IO_AnswerTest, CompleteAnswersArriveTogether)
{
    EXPECT_FALSE(SecondSendWithin(300ms)) << "the driver waits for the answers";
    m_gateway.Send("completeir,1:1,000\rcompleteir,1:2,001\rcompleteir,1:3,002\r");
    EXPECT_TRUE(SecondSendWithin(5s));
}

TEST_F(GCITACH_IO_AnswerTest, BusyCountsAsAnswered)
{
    m_gateway.SetPieceSize(9);
    m_gateway.Send("busyIR,1:1,000\rcompleteir,1:2,001\rbusyIR,1:3,002\r");
    EXPECT_TRUE(SecondSendWithin(5s));
}

TEST_F(GCITACH_IO_AnswerTest, ErrorsAreNotAnswers)
{
    m_gateway.Send("ERR_1:1,000\rERR_1:2,001\rcompleteir,1:3,002\r");
    EXPECT_FALSE(SecondSendWithin(1s));
    m_gateway.Send("completeir,1:1,000\rcompleteir,1:2,001\r");
    EXPECT_TRUE(SecondSendWithin(5s));
}

TEST_F(GCITACH_IO_AnswerTest, MissingAnswersAreForgottenAfterTenSeconds)
{
    m_gateway.Send("completeir,1:1,000\r");
    EXPECT_FALSE(SecondSendWithin(5s));
    EXPECT_TRUE(SecondSendWithin(30s));
}

TEST_F(GCITACH_IO_Test, TheSendThatFindsTheLinkDroppedGoesOutOnTheNewLink)
{
    Open();
    m_gateway.DropClient();
    std::this_thread::sleep_for(200ms); // the gateway's close reaches the driver
    Send(m_all);
    EXPECT_EQ(SentLines(3), (QList<QByteArray>{Line("1:1,000"), Line("1:2,001"), Line("1:3,002")}));
    EXPECT_EQ(m_gateway.Connections(), 2);
}

// The gateway goes wrong in one way, one click meets that, then the gateway is back as it was (its clients
// dropped, as a restart drops them): every click after that reaches it.
struct FaultCase {
    const char* name;
    std::function<void(CFakeItach&)> start;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class GCITACH_IO_FaultTest : public GCITACH_IO_Test, public ::testing::WithParamInterface<FaultCase>
{
protected:
    // Sends one click to connector 1 and waits until the driver is done with it.
    void Click()
    {
        Send(m_first);
        EXPECT_TRUE(PumpUntil([&] { return m_signal.GetPendingSends() == 0; }, 30s));
    }
    int SentCount() const { return int(m_gateway.LinesStartingWith("sendir,").size()); }
    // Waits until the driver is idle on its link: the line that rearms it after a send is the last to come.
    bool Idle()
    {
        return PumpUntil(
            [&] {
                const QList<QByteArray> lines = m_gateway.Lines();
                return !lines.isEmpty() && lines.last() == "stop_IRL";
            },
            30s);
    }
};

TEST_P(GCITACH_IO_FaultTest, EveryClickAfterTheGatewayIsBackReachesIt)
{
    Open();
    Click();
    ASSERT_EQ(SentCount(), 1);

    GetParam().start(m_gateway);
    m_gateway.DropClient();
    const int beforeFault = SentCount();
    Send(m_first);
    // Done with the click, or waiting for the answer to the line it sent.
    EXPECT_TRUE(PumpUntil([&] { return m_signal.GetPendingSends() == 0 || SentCount() > beforeFault; }, 30s));

    m_gateway.SetHandler({});
    m_gateway.SetHangUp(CFakeItach::HangUp::Never);
    m_gateway.SetSendirAnswer(CFakeItach::SendirAnswer::Complete);
    ASSERT_TRUE(m_gateway.SetRefusing(false));
    m_gateway.DropClient();
    EXPECT_TRUE(PumpUntil([&] { return m_signal.GetPendingSends() == 0; }, 30s));
    const int back = SentCount();
    for (int n = 1; n <= 2; ++n) {
        Click();
        EXPECT_EQ(SentCount(), back + n) << "click " << n << " after the gateway is back";
    }
    // Restarted once more under an idle link: the click is the first line to find the link down, and goes out on
    // the new link at its first try.
    ASSERT_TRUE(Idle());
    const int connections = m_gateway.Connections();
    m_gateway.DropClient();
    Click();
    EXPECT_EQ(SentCount(), back + 3) << "the click that found the link down";
    EXPECT_EQ(m_gateway.Connections(), connections + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GCITACH_IO_FaultTest,
    ::testing::Values(
        FaultCase{"Silent", [](CFakeItach& g) { g.SetHandler([](const QByteArray&) { return QByteArray(); }); }},
        FaultCase{"Garbage",
                  [](CFakeItach& g) { g.SetHandler([](const QByteArray&) { return QByteArray("\x01%#~\x7f?!\r"); }); }},
        FaultCase{"ClosedMidLine",
                  [](CFakeItach& g) {
                      g.SetHandler([](const QByteArray&) { return QByteArray("completeir,1:"); });
                      g.SetHangUp(CFakeItach::HangUp::AfterAnswer);
                  }},
        FaultCase{
            "BusyForever",
            [](CFakeItach& g) { g.SetHandler([](const QByteArray&) { return QByteArray("busyIR,1:1,000\r"); }); }},
        FaultCase{"AcceptThenClose", [](CFakeItach& g) { g.SetHangUp(CFakeItach::HangUp::OnAccept); }},
        FaultCase{"Refused", [](CFakeItach& g) { ASSERT_TRUE(g.SetRefusing(true)); }},
        FaultCase{"SilentAfterTheHandshake",
                  [](CFakeItach& g) { g.SetSendirAnswer(CFakeItach::SendirAnswer::Silent); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Deleting the signal or the button of a send that waits for the gateway to come back returns before the
// gateway lets the reconnection go on: the deletion never waits for the network. The send under way ends.
class GCITACH_IO_DeleteTest : public GCITACH_IO_Test, public ::testing::WithParamInterface<bool>
{
};

TEST_P(GCITACH_IO_DeleteTest, ADeletionNeverWaitsForTheLinkToComeBack)
{
    const bool bButton = GetParam();
    Open();
    auto pSignal = std::make_unique<CSignalProbe>();
    pSignal->SetTiming(Runs({240, 480, 240, 4800}));
    auto pButton = std::make_unique<FakeButton>();
    m_gateway.DropClient();
    m_gateway.HoldAnswers(true);
    Send(m_first, pButton.get(), pSignal.get());
    ASSERT_TRUE(m_gateway.WaitForLines("getversion", 2)) << "the send connects again";

    std::atomic<bool> bDeleted{false};
    CBoundedThread deletion([&] {
        if (bButton)
            pButton.reset();
        else
            pSignal.reset();
        bDeleted = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return bDeleted.load(); }, 10s)) << "the deletion waited for the gateway";
    m_gateway.HoldAnswers(false);
    deletion.Join("the deletion");
    EXPECT_EQ(SentLines(1), QList<QByteArray>{Line("1:1,000")});
}

INSTANTIATE_TEST_SUITE_P(Deletions, GCITACH_IO_DeleteTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Button" : "Signal"); });

// A held button repeats the signal's repeat part on a single zone; sending to every zone it does not, or the
// second send would never come.
TEST_F(GCITACH_IO_Test, HeldButtonRepeatsOnOneZoneOnly)
{
    Open();
    m_button.SetPressed(true);
    Send(m_all, &m_button, &m_repeating);
    SentLines(3);
    Send(m_second, &m_button, &m_repeating);
    const QList<QByteArray> lines = SentLines(6);
    m_button.SetPressed(false);
    EXPECT_EQ(lines.mid(3),
              (QList<QByteArray>{"sendir,1:2,003,38835,1,1,202,405,202,4045", "sendir,1:2,004,38835,2,1,202,8091",
                                 "sendir,1:2,005,38835,2,1,202,8091"}));
    std::this_thread::sleep_for(1s); // the repeat under way ends
    const qsizetype count = m_gateway.LinesStartingWith("sendir,").size();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(m_gateway.LinesStartingWith("sendir,").size(), count) << "released";
}

struct LearnCase {
    const char* name;
    bool lineWithAcknowledgement; // else it comes later
};

class GCITACH_IO_LearnTest : public GCITACH_IO_Test, public ::testing::WithParamInterface<LearnCase>
{
};

const QByteArray kLearned = "sendir,1:1,1,38000,1,1,24,48,24,480\r";

TEST_P(GCITACH_IO_LearnTest, CapturesTheLearnedLine)
{
    if (GetParam().lineWithAcknowledgement)
        m_gateway.SetLearnedLine(kLearned);
    Open();
    CIRSignal target;
    EXPECT_EQ(m_driver.StartLearn(&target, 0), 6000);
    ASSERT_TRUE(m_gateway.WaitForLines("get_IRL", 1));
    if (!GetParam().lineWithAcknowledgement) {
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(m_driver.GetLearnProgress(), 0);
        m_gateway.Send(kLearned);
    }
    ASSERT_TRUE(PumpUntil([&] { return m_driver.GetLearnProgress() == 6000; }));
    ASSERT_TRUE(m_gateway.WaitForLines("stop_IRL", 2));
    m_driver.EndLearn();
    const QByteArray timing = TimingOf(target);
    EXPECT_FALSE(timing.isEmpty());
    EXPECT_EQ(timing, DecodedTiming(kLearned.chopped(1), m_slot, 46080, 206));
}

INSTANTIATE_TEST_SUITE_P(Learner, GCITACH_IO_LearnTest,
                         ::testing::Values(LearnCase{"LineWithTheAcknowledgement", true},
                                           LearnCase{"LineLater", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GCITACH_IO_Test, SilentLearnerEndsTheCaptureWithNothing)
{
    m_gateway.SetHandler([](const QByteArray& line) -> std::optional<QByteArray> {
        return line == "get_IRL" ? std::optional(QByteArray()) : std::nullopt;
    });
    Open();
    CSignalProbe target;
    target.SetTiming(Runs({100, 100}));
    m_driver.StartLearn(&target, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_driver.GetLearnProgress() == 6000; }));
    m_driver.EndLearn();
    EXPECT_TRUE(TimingOf(target).isEmpty());
}

// The worker on a clock that moves only when the test says: an idle worker makes no timed passes, so only
// what it waits for can make it act.
struct WakeCase {
    const char* name;
    std::function<void(CGCITACH_IO&, ISendDevice&, CIRSignal&)> act;
    QByteArray line; // what the gateway then gets
    int count;
};

class GCITACH_IO_WakeTest : public ::testing::TestWithParam<WakeCase>
{
protected:
    CFakeItach m_gateway;
    DONGLE_SLOT m_slot;
    CSignalProbe m_signal;
    FakeDevice m_device{0};
    CFakeClock m_clock;
    ProbeGCITACH_IO m_driver{m_clock, &m_clock};
};

TEST_P(GCITACH_IO_WakeTest, AnIdleWorkerActsAtOnceWithoutTheClockMoving)
{
    ASSERT_TRUE(m_gateway.IsListening());
    SetUpSlot(m_slot, m_gateway);
    m_signal.SetTiming(Runs({240, 480, 240, 4800}));
    const DWORD start = m_clock.GetTickCount();
    ASSERT_EQ(m_driver.Open(&m_slot), 0u);
    ASSERT_TRUE(m_gateway.WaitForLines("stop_IRL", 1));
    std::this_thread::sleep_for(50ms); // the worker has begun its wait
    GetParam().act(m_driver, m_device, m_signal);
    EXPECT_TRUE(m_gateway.WaitForLines(GetParam().line, GetParam().count));
    EXPECT_EQ(m_clock.GetTickCount(), start);
}

INSTANTIATE_TEST_SUITE_P(
    WakeUps, GCITACH_IO_WakeTest,
    ::testing::Values(
        WakeCase{"AQueuedSend",
                 [](CGCITACH_IO& driver, ISendDevice& device, CIRSignal& signal) {
                     driver.SendSignal(&device, nullptr, &signal, 0, 0, false, -2, 0, 0);
                 },
                 "sendir,1:3,002", 1},
        // The second comes once the worker waits in its send state.
        WakeCase{"ASendAfterASend",
                 [](CGCITACH_IO& driver, ISendDevice& device, CIRSignal& signal) {
                     driver.SendSignal(&device, nullptr, &signal, 0, 0, false, -2, 0, 0);
                     ASSERT_TRUE(PumpUntil([&] { return signal.GetPendingSends() == 0; }));
                     std::this_thread::sleep_for(50ms);
                     driver.SendSignal(&device, nullptr, &signal, 0, 0, false, -2, 0, 0);
                 },
                 "sendir,", 6},
        WakeCase{"ALearn", [](CGCITACH_IO& driver, ISendDevice&, CIRSignal& signal) { driver.StartLearn(&signal, 0); },
                 "get_IRL", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The worker's waits from one send on, through a second of the clock, with the zone hold and the device's
// delay (in 5-ms units) given, into *pWaits; the receiver must have been rearmed after the send.
void CountWaitsFromASendOn(int zoneDelayMs, BYTE delayFactor, int* pWaits)
{
    const int savedZoneDelay = std::exchange(g_nZoneDelay, zoneDelayMs);
    const auto restore = qScopeGuard([&] { g_nZoneDelay = savedZoneDelay; });
    CFakeItach gateway;
    ASSERT_TRUE(gateway.IsListening());
    DONGLE_SLOT slot;
    SetUpSlot(slot, gateway);
    CSignalProbe signal;
    signal.SetTiming(Runs({240, 480, 240, 4800}));
    FakeDevice device{0};
    CFakeClock clock;
    ProbeGCITACH_IO driver{clock, &clock};
    ASSERT_EQ(driver.Open(&slot), 0u);
    ASSERT_TRUE(gateway.WaitForLines("stop_IRL", 1));
    std::this_thread::sleep_for(50ms); // the worker has begun its wait

    const int before = clock.EventWaitCount();
    ASSERT_EQ(driver.SendSignal(&device, nullptr, &signal, delayFactor, 0, false, -2, 0, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return signal.GetPendingSends() == 0; }));
    for (int ms = 0; ms < 1000; ms += 10) {
        clock.Advance(10);
        std::this_thread::sleep_for(1ms); // a pass the time calls for runs meanwhile
    }
    EXPECT_TRUE(gateway.WaitForLines("stop_IRL", 2)) << "the receiver was rearmed";
    *pWaits = clock.EventWaitCount() - before;
    driver.Close();
}

// After a send the worker rearms the receiver once and then waits without passes: moving the clock on makes
// it wake no more. With no window listening the send's pass is followed at once by the rearming pass, which
// ends in a wait without end: one wait in all.
TEST(GCITACH_IO_Passes, AnIdleWorkerStopsWakingAfterASend)
{
    int waits = -1;
    CountWaitsFromASendOn(0, 0, &waits);
    EXPECT_EQ(waits, 1);
}

// The zone hold and the device's delay that a send starts run out while nothing else is queued: the idle
// worker is not woken for them.
TEST(GCITACH_IO_Passes, HoldsEndingAfterTheLastSendLeaveTheWorkerAsleep)
{
    int waits = -1;
    CountWaitsFromASendOn(250, 20, &waits);
    EXPECT_EQ(waits, 1);
}

TEST_F(GCITACH_IO_Test, CloseStopsTheLearnerAndTheLink)
{
    Open();
    EXPECT_EQ(m_driver.Close(), 0u);
    EXPECT_EQ(m_gateway.LinesStartingWith("stop_IRL").size(), 2);
    EXPECT_EQ(m_driver.SendSignal(&m_all, nullptr, &m_signal, 0, 0, false, -2, 0, 0), 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(m_gateway.LinesStartingWith("sendir").isEmpty());
}

} // namespace
