/*
 * Runs the driver against a fake service inside the test process and judges it by the commands the
 * service logs and the bytes it receives. The fixture opens the driver first, which costs three
 * commands, so later checks count from a known position in that log. Replies set up on the service
 * beforehand steer a test into failure, reconnection or learning. Sending and learning finish
 * after the call that starts them, so helpers wait for the outcome before the log is read. Time
 * limits between reconnects are crossed by moving the clock forward.
 */
#include "drivers/WINMCE_IO.h"

#include "DriverTestUtil.h"
#include "FakeMceService.h"
#include "SendQueueTestUtil.h"
#include "SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "support/QtPrinters.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;
using Commands = std::vector<std::string>;
using Reply = CFakeMceService::Reply;

constexpr int kTimeBase = 1000000;
// Ten words, 11 to 110, with no status word behind them. The failure cases need both forms: with
// Word(1) appended the answer is a refusal, as it stands it is too short.
const QByteArray kHealthyCaps = [] {
    QByteArray caps;
    for (quint32 k = 1; k <= 10; ++k)
        caps += CFakeMceService::Word(k * 11);
    return caps;
}();

class ProbeWINMCE_IO : public CWINMCE_IO
{
public:
    using CWINMCE_IO::CWINMCE_IO;
    using CWINMCE_IO::SetTransmitParams;
    using CWINMCE_IO::Transmit;
};

// The offset is in bytes and unchecked, so four bytes must exist from there on.
DWORD WordAt(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

class MceDriver : public testing::Test
{
protected:
    MceDriver()
    {
        slot.Type = DTYPE_WINMCE;
        slot.Port = QStringLiteral("MCE");
        slot.RXMode = 1;
        slot.TXLoBand = 206;
        slot.TXHiBand = 144;
        slot.Debloom = slot.PrePad = 0;
        sig.SetTiming(Runs({560, 560, 560, 1690, 560, 40000}));
    }
    // Closes the driver while dev and sig, declared after it and so destroyed before it, still
    // exist.
    void TearDown() override { driver.Close(); }

    void Open()
    {
        ASSERT_EQ(driver.Open(&slot), 0u);
        ASSERT_EQ(CommandsAfter(0), (Commands{"FindDongle", "OpenDongle", "GetDevCaps"}));
    }
    // Sends a short signal and waits until the queue is done with it.
    void Send(int nZone = 0)
    {
        dev.zone = nZone;
        // A result of 0 only says that the signal was accepted. Failed sends pass this helper too,
        // so tests must look at the commands to learn what happened.
        ASSERT_EQ(driver.SendSignal(&dev, nullptr, &sig, 0, 0, false, -1, 0, nZone), 0);
        ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }));
    }
    // The commands after the first n.
    Commands CommandsAfter(size_t n)
    {
        Commands all;
        for (const QByteArray& command : service.Commands())
            all.push_back(command.toStdString());
        // An n beyond the log gives an empty list instead of an iterator past the end.
        return Commands(all.begin() + qsizetype(std::min(n, all.size())), all.end());
    }

    CFakeMceService service;
    SkippingClock clock;
    DONGLE_SLOT slot;
    // Declared after service and clock because its initializer uses both. The 300 has to stay
    // below the 900 ms reply delay in the long poll test, or that poll would no longer run out.
    ProbeWINMCE_IO driver{clock, nullptr, service.BaseUrl(), MCE_TIMEOUTS{2000, 5000, 300}};
    FakeDevice dev;
    CSignalProbe sig;
};

TEST_F(MceDriver, OpenAsksForTheReceiverAndKeepsWhatTheServiceTold)
{
    Open();
    EXPECT_EQ(driver.ReceiverName(), QStringLiteral("eHome Receiver"));
    EXPECT_EQ(driver.Capabilities()[0], 11u);
    EXPECT_EQ(driver.Capabilities()[9], 110u);
    driver.Close();
    EXPECT_EQ(CommandsAfter(3), Commands{"CloseDongle"});
}

TEST(MceDriverOpen, FailuresMapToTheirStatusAfterFourAttempts)
{
    struct Case {
        const char* name;
        QByteArray command; // empty: no service at all
        QByteArray body;
        DWORD status;
    };
    // The two zero bytes of the short answer must fail by their length, since a full zero word is
    // the status of a successful find.
    const Case cases[] = {
        {"no service", "", "", IOSTATUS_PORT_OPEN_FAILED},
        {"no receiver", "FindDongle", CFakeMceService::Word(2), IOSTATUS_INIT_FAILED},
        {"receiver not opened", "OpenDongle", CFakeMceService::Word(5), IOSTATUS_INIT_FAILED},
        {"capabilities refused", "GetDevCaps", kHealthyCaps + CFakeMceService::Word(1), IOSTATUS_INIT_FAILED},
        {"capabilities cut short", "GetDevCaps", kHealthyCaps, IOSTATUS_INIT_FAILED},
        {"empty find answer", "FindDongle", "", IOSTATUS_INIT_FAILED},
        {"short find answer", "FindDongle", QByteArray(2, '\0'), IOSTATUS_INIT_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeMceService service;
        CClosedPort closed;
        service.SetReply(c.command, {c.body});
        SkippingClock clock;
        CWINMCE_IO driver(clock, nullptr, c.command.isEmpty() ? closed.BaseUrl() : service.BaseUrl());
        DONGLE_SLOT slot;
        slot.Type = DTYPE_WINMCE;
        EXPECT_EQ(driver.Open(&slot), c.status);
        // Each attempt starts again at FindDongle, so the count is four even where OpenDongle or
        // GetDevCaps is what fails.
        if (!c.command.isEmpty())
            EXPECT_EQ(service.Count("FindDongle"), 4);
        EXPECT_EQ(service.Count("SendIR"), 0);
    }
}

TEST_F(MceDriver, SendIRPutsTheEncodedSignalWithThePortMaskOfTheZone)
{
    // Zones 1 to 3 select one bit each, 1 << (zone - 1), so zone 3 gives 4. Zone 0 and the
    // out-of-range 5 select all three: 1 + 2 + 4 = 7.
    const struct {
        int zone;
        DWORD mask;
    } cases[] = {{0, 7}, {1, 1}, {2, 2}, {3, 4}, {5, 7}};
    Open();
    const QByteArray encoded = EncodedBytes(sig, DTYPE_WINMCE, kTimeBase, int(slot.TXLoBand), 0, -1);
    ASSERT_GT(encoded.size(), 56);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const size_t before = service.Requests().size();
        Send(c.zone);
        ASSERT_EQ(CommandsAfter(before), Commands{"SendIR"});
        const CFakeMceService::Request put = service.Requests().back();
        EXPECT_EQ(put.verb, "PUT");
        EXPECT_EQ(put.contentType, "application/octet-stream");
        EXPECT_EQ(put.expect, "") << "the body goes without waiting for a 100 Continue";
        EXPECT_EQ(WordAt(put.body, 0), c.mask);
        EXPECT_EQ(WordAt(put.body, 4), 0u);
        // The first eight bytes are left out because the driver fills them itself with the mask
        // and a zero word.
        EXPECT_EQ(put.body.mid(8), encoded.mid(8));
        // Integer division: 206 / 8 gives 25.
        EXPECT_EQ(qFromLittleEndian<quint64>(put.body.constData() + 16), 206u / 8);
    }
}

TEST_F(MceDriver, AnEmptyCarrierFieldTakesThePeriodOfTheCarrier)
{
    Open();
    QByteArray buffer(56, '\0');
    // The period comes from the 210 given here, not from the slot's 206: 210 / 8 = 26. The last
    // argument comes back as the mask.
    driver.SetTransmitParams(210, 0, 2);
    ASSERT_TRUE(driver.Transmit(0, reinterpret_cast<const BYTE*>(buffer.constData()), DWORD(buffer.size())));
    // 25 differs from the 26 the driver would fill in, so an overwritten field would show.
    qToLittleEndian<quint64>(25, buffer.data() + 16);
    ASSERT_TRUE(driver.Transmit(0, reinterpret_cast<const BYTE*>(buffer.constData()), DWORD(buffer.size())));
    const std::vector<CFakeMceService::Request> requests = service.Requests();
    // Three commands from Open and two transmits, which puts the transmits at indexes 3 and 4.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(qFromLittleEndian<quint64>(requests[3].body.constData() + 16), 26u);
    EXPECT_EQ(qFromLittleEndian<quint64>(requests[4].body.constData() + 16), 25u) << "the encoder's value stays";
    EXPECT_EQ(WordAt(requests[3].body, 0), 2u);
}

TEST_F(MceDriver, AFailedSendReopensTheReceiverAtTheService)
{
    const Reply failures[] = {{CFakeMceService::Word(31)}, {QByteArray(2, '\0')}, {{}, 0ms, true}};
    Open();
    for (const Reply& failure : failures) {
        const size_t before = service.Requests().size();
        service.QueueReply("SendIR", failure);
        Send();
        EXPECT_EQ(CommandsAfter(before), (Commands{"SendIR", "CloseDongle", "FindDongle", "OpenDongle", "GetDevCaps"}));
        const size_t next = service.Requests().size();
        Send();
        // A lone SendIR shows that the reopened receiver is used as it is and that the failed
        // signal is not sent again.
        EXPECT_EQ(CommandsAfter(next), Commands{"SendIR"});
    }
}

TEST_F(MceDriver, AClosedReceiverIsAskedAgainAtMostEveryFewSeconds)
{
    Open();
    service.QueueReply("SendIR", {CFakeMceService::Word(31)});
    // Stays in force until replaced, so the reopening stops at FindDongle. Unlike Open, which
    // tries four times, it asks only once.
    service.SetReply("FindDongle", {CFakeMceService::Word(2)});
    Send();
    ASSERT_EQ(CommandsAfter(3), (Commands{"SendIR", "CloseDongle", "FindDongle"}));

    // Soon after: nothing is asked, the send fails at once.
    Send();
    EXPECT_EQ(CommandsAfter(6), Commands{});

    // Later, with the receiver back: the send reconnects and goes out.
    service.SetReply("FindDongle", {CFakeMceService::Word(0) + "eHome"});
    // Gets past the waiting time without a real delay; without it the next send would fail at once
    // like the one before.
    clock.Skip(5000);
    Send();
    EXPECT_EQ(CommandsAfter(6), (Commands{"FindDongle", "OpenDongle", "GetDevCaps", "SendIR"}));
}

class MceLearning : public MceDriver
{
protected:
    // Learns until the service's capture arrives; the commands of the learn.
    Commands Learn(CIRSignal& target)
    {
        const size_t before = service.Requests().size();
        driver.StartLearn(&target, 0);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. The expected
        // count of 1 suits one Learn per test.
        EXPECT_TRUE(service.WaitForCount("ExitLearnIR", 1));
        EXPECT_TRUE(PumpUntil([&] { return driver.GetLearnProgress() == 6000; }));
        driver.EndLearn();
        return CommandsAfter(before);
    }

    const std::vector<qint32> runs{900, -450, 560, -1690, 560, -40000};
    // Built from runs, which must therefore be declared first.
    const QByteArray captured = CFakeMceService::LearnAnswer(0, 26, runs);
};

TEST_F(MceLearning, LearnIRIsAskedAgainUntilTheCaptureComes)
{
    Open();
    // Status 997 means nothing captured yet: the driver asks again without reopening. Three of
    // these and the capture make four LearnIR.
    for (int k = 0; k < 3; ++k)
        service.QueueReply("LearnIR", {CFakeMceService::LearnAnswer(997)});
    service.QueueReply("LearnIR", {captured});
    CSignalProbe target;
    EXPECT_EQ(Learn(target), (Commands{"LearnIR", "LearnIR", "LearnIR", "LearnIR", "ExitLearnIR"}));
    EXPECT_EQ(target.Timing(), DecodedTiming(captured, slot, kTimeBase, int(slot.TXLoBand)));
    // Keeps the comparison above from passing with two empty timings.
    EXPECT_FALSE(target.Timing().isEmpty());
    // The carrier comes from the capture's period, 26 * 8 = 208, not from the slot's 206.
    EXPECT_EQ(target.GetCarrier(), 208);
}

TEST_F(MceLearning, ALongPollRunningOutIsStillLearning)
{
    Open();
    service.QueueReply("LearnIR", {CFakeMceService::LearnAnswer(997), 900ms});
    service.QueueReply("LearnIR", {captured});
    CSignalProbe target;
    // No CloseDongle in between: a poll that runs out is not treated as a failure.
    EXPECT_EQ(Learn(target), (Commands{"LearnIR", "LearnIR", "ExitLearnIR"}));
    EXPECT_FALSE(target.Timing().isEmpty());
}

TEST_F(MceLearning, ABadAnswerReopensTheReceiverAndLearningGoesOn)
{
    Open();
    // A malformed answer and an error status other than 997 each cost one full reopening before
    // LearnIR is asked again.
    service.QueueReply("LearnIR", {QByteArray(10, '\0')});
    service.QueueReply("LearnIR", {CFakeMceService::LearnAnswer(1)});
    service.QueueReply("LearnIR", {captured});
    CSignalProbe target;
    EXPECT_EQ(Learn(target),
              (Commands{"LearnIR", "CloseDongle", "FindDongle", "OpenDongle", "GetDevCaps", "LearnIR", "CloseDongle",
                        "FindDongle", "OpenDongle", "GetDevCaps", "LearnIR", "ExitLearnIR"}));
    EXPECT_FALSE(target.Timing().isEmpty());
}

} // namespace
