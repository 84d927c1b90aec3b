/*
 * Drives a device against recording drivers and a scheduler played by hand, so that no test
 * depends on hardware or real time. A send goes from SendSignal through the slots the device
 * selects to the driver plugged into each, and the recorded calls are merged to check their order.
 * The power-on tests follow wait markers and held-back clicks through host.delayedClicks by moving
 * host.now and running what is due. The last tests delete buttons and devices with sends or
 * markers outstanding and check that these are withdrawn.
 */
#include "ClickFixture.h"
#include "PanelBuild.h"
#include "drivers/DongleTypes.h"
#include "fakes/FakeSendDriver.h"
#include "fakes/QueueDriver.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/PanelClasses.h"
#include "platform/Settings.h"
#include "support/QtPrinters.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Timing of n segments: each a mark and a space, split by the 1-tick separator mark.
QByteArray SegmentedTiming(int n)
{
    // For n = 3 this gives 20 40 1 80 20 40 1 80 20 40: the separator goes between segments, not
    // after the last. For n = 0 the timing is empty.
    QByteArray timing;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            timing.append(char(1)).append(char(80));
        timing.append(char(20)).append(char(40));
    }
    return timing;
}

class DeviceSend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        host.devices.append(&device);
        signal.SetData(SegmentedTiming(3), 0, 0, 1);
        // The tests that send all segments rely on this count, so setup stops here if the timing
        // is split differently.
        ASSERT_EQ(signal.GetSegmentCount(), 3);
    }

    // Slot i gets an interface of type and the fake driver i.
    void Plug(int slot, int type = DTYPE_IR200L)
    {
        host.dongleSlots[size_t(slot)].Type = DWORD(type);
        host.dongleSlots[size_t(slot)].pDriver = &drivers[size_t(slot)];
    }
    // One byte per slot, slot 0 first: "01000101" selects slots 0, 2 and 3.
    void Select(const char* hex) { device.m_aDongles = QByteArray::fromHex(hex); }

    // "slot:segment" for every driver call, in the order they were made.
    QStringList CallOrder() const
    {
        // Each driver keeps its own list, so the order between slots comes from sorting by the
        // serial number of the calls. The pointers stay valid because no send happens while they
        // are in use.
        QList<std::pair<const FakeSendDriver::Call*, int>> all;
        for (int slot = 0; slot < kDongleSlotCount; ++slot) {
            for (const auto& call : drivers[size_t(slot)].calls)
                all.append({&call, slot});
        }
        std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.first->serial < b.first->serial; });
        QStringList order;
        for (auto& [call, slot] : all)
            order << QStringLiteral("%1:%2").arg(slot).arg(call->segment);
        return order;
    }

    ButtonFileEnvironment env;
    PanelHost host;
    // Declared before the device and so destroyed after it: a device calls the slots' drivers when
    // it is deleted.
    std::array<FakeSendDriver, kDongleSlotCount> drivers;
    QueueDriver queueDriver{host.clock}; // outlives the devices that send through it
    CIRDevice device;
    CIRSignal signal;
};

} // namespace

// One row of the send-method table: the setup of device and signal, and the driver calls it must
// lead to.
struct MethodCase {
    const char* name;
    int method;
    const char* dongles; // m_aDongles in hex
    int type;            // interface type of every plugged slot
    int segments;        // of the signal
    QStringList order;   // slot:segment of each driver call
};

class SendMethods : public DeviceSend, public ::testing::WithParamInterface<MethodCase>
{
};

TEST_P(SendMethods, CallEverySelectedDriverOncePerVariant)
{
    const MethodCase& c = GetParam();
    // Slot 1 stays without a driver, so a row that selects it shows that such a slot is skipped.
    Plug(0, c.type);
    Plug(2, c.type);
    Plug(3, c.type);
    Select(c.dongles);
    signal.SetData(SegmentedTiming(c.segments), 0, 0, 1);
    device.m_nSendMethod = c.method;
    // Set beyond the number of segments, so that a row can tell the bare counter from a segment
    // index.
    device.m_nVariantCounter = 7;

    // The result is the number of driver calls, not of signals: three segments to two slots give
    // 6.
    EXPECT_EQ(device.SendSignal(&signal, nullptr), c.order.size());
    EXPECT_EQ(CallOrder(), c.order);
    EXPECT_EQ(device.m_nVariantCounter, 8) << "the counter advances with every send, also an empty one";
}

// Segment -2 is what a driver gets for the default part. The alternate rows expect 7, the counter
// as it was before the send, not reduced to the signal's three segments. With DTYPE_CM11A the send
// method makes no difference.
INSTANTIATE_TEST_SUITE_P(
    Device, SendMethods,
    ::testing::Values(
        MethodCase{"PlainSendsTheDefaultPartToEachSelectedSlot",
                   SENDMETHOD_PLAIN,
                   "01000101",
                   DTYPE_IR200L,
                   3,
                   {"0:-2", "2:-2", "3:-2"}},
        MethodCase{"AllSegmentsGoSegmentFirstThenSlot",
                   SENDMETHOD_ALL_SEGMENTS,
                   "01000100",
                   DTYPE_IR200L,
                   3,
                   {"0:0", "2:0", "0:1", "2:1", "0:2", "2:2"}},
        MethodCase{"AllSegmentsOfAnEmptySignalSendNothing", SENDMETHOD_ALL_SEGMENTS, "01000100", DTYPE_IR200L, 0, {}},
        MethodCase{
            "AlternateSendsTheCounterAsSegment", SENDMETHOD_ALTERNATE, "01000100", DTYPE_IR200L, 3, {"0:7", "2:7"}},
        MethodCase{"UnknownMethodSendsAsPlain", 9, "00000100", DTYPE_IR200L, 3, {"2:-2"}},
        MethodCase{"X10DeviceSendsOnlyTheDefaultPart", SENDMETHOD_ALTERNATE, "01000000", DTYPE_CM11A, 3, {"0:-2"}},
        MethodCase{"X10DeviceIgnoresAllSegments", SENDMETHOD_ALL_SEGMENTS, "01000000", DTYPE_CM11A, 3, {"0:-2"}},
        MethodCase{"SelectedSlotWithoutDriverIsSkipped", SENDMETHOD_PLAIN, "01010000", DTYPE_IR200L, 1, {"0:-2"}},
        MethodCase{"DriverOnUnselectedSlotIsNotUsed", SENDMETHOD_PLAIN, "00000001", DTYPE_IR200L, 1, {"3:-2"}},
        MethodCase{"NoSelectedDriverSendsNothing", SENDMETHOD_PLAIN, "00010000", DTYPE_IR200L, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSend, DriverGetsTheDeviceSettingsAndTheHoldOwner)
{
    // Without Select, a new device already sends to slot 0.
    Plug(0);
    CUserButton* owner = AddButton(device, "Vol+");
    device.m_nDelayFactor = 40;
    // The driver takes the band as a BYTE, so 0x1234 reaches it as 0x34.
    device.m_nBand = 0x1234;
    device.m_nRepeat = 3;
    device.SetZone(2);

    ASSERT_EQ(device.SendSignal(&signal, owner), 1);
    const FakeSendDriver::Call& call = drivers[0].calls.at(0);
    EXPECT_EQ(call.device, &device);
    EXPECT_EQ(call.holdOwner, owner);
    EXPECT_EQ(call.signal, &signal);
    EXPECT_EQ(call.delayFactor, 40);
    EXPECT_EQ(call.band, 0x34) << "only the low 8 bits of the band";
    EXPECT_EQ(call.repeat, 3);
    EXPECT_EQ(call.zone, 2);
    ASSERT_EQ(host.statuses.size(), 1);
    EXPECT_EQ(host.statuses[0].text, "Sending Commands...");
    EXPECT_EQ(host.statuses[0].timeoutMs, 300);
    EXPECT_FALSE(host.statuses[0].beep);
}

namespace
{
// A driver that notes how many status messages had been shown when each send reached it.
class StatusNotingDriver : public FakeSendDriver
{
public:
    explicit StatusNotingDriver(const PanelHost& host) : m_host(host) {}
    int SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE nDelayFactor, BYTE nBand,
                   BOOL bWait, int nSegment, int nRepeat, int nZone) override
    {
        // Noted before the call is passed on, so the number is that of messages shown up to the
        // moment this send arrived.
        statusesBefore.append(m_host.statuses.size());
        return FakeSendDriver::SendSignal(pDev, pHoldOwner, pSig, nDelayFactor, nBand, bWait, nSegment, nRepeat, nZone);
    }
    QList<qsizetype> statusesBefore;

private:
    const PanelHost& m_host;
};
} // namespace

// The status line can wait for the sends: every selected driver has its send before the first message, and
// the messages come in the order of the driver calls, a dropped send's right after its own.
TEST_F(DeviceSend, EveryDriverHasItsSendBeforeTheStatusLineChanges)
{
    // One situation and the status texts it must show, in order.
    struct Case {
        const char* what;
        int method;
        bool slot2Full;
        QStringList statuses;
    };
    const QString sending = QStringLiteral("Sending Commands...");
    const QString dropped = QStringLiteral("Interface not responding -- Command Dropped!");
    const Case cases[] = {
        {"plain, three slots", SENDMETHOD_PLAIN, false, {sending, sending, sending}},
        {"every segment of three, three slots", SENDMETHOD_ALL_SEGMENTS, false, QStringList(9, sending)},
        {"plain, the middle slot's ring full", SENDMETHOD_PLAIN, true, {sending, sending, dropped, sending}},
    };
    // The second case expects nine messages, 3 segments times 3 slots. In the third the full slot
    // adds its dropped message after its own sending message and before that of slot 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New drivers for each case, so that their calls and notes start empty.
        std::array<std::unique_ptr<StatusNotingDriver>, kDongleSlotCount> noting;
        for (const int slot : {0, 2, 3}) {
            noting[size_t(slot)] = std::make_unique<StatusNotingDriver>(host);
            noting[size_t(slot)]->ringFull = c.slot2Full && slot == 2;
            host.dongleSlots[size_t(slot)].Type = DTYPE_IR200L;
            host.dongleSlots[size_t(slot)].pDriver = noting[size_t(slot)].get();
        }
        Select("01000101");
        device.m_nSendMethod = c.method;
        // Messages of the previous case would otherwise be counted by the drivers.
        host.statuses.clear();

        device.SendSignal(&signal, nullptr);
        for (const int slot : {0, 2, 3}) {
            ASSERT_FALSE(noting[size_t(slot)]->statusesBefore.isEmpty());
            // Expects a 0 for each call the driver got: one in the plain cases, three when all
            // segments are sent. A call that finds the ring full is recorded too.
            EXPECT_EQ(noting[size_t(slot)]->statusesBefore, QList<qsizetype>(noting[size_t(slot)]->calls.size(), 0))
                << "slot " << slot;
        }
        QStringList shown;
        for (const auto& status : std::as_const(host.statuses))
            shown << status.text;
        EXPECT_EQ(shown, c.statuses);
        // The drivers are destroyed at the end of this pass, so the slots must not keep pointing
        // at them: the next case and the device's destructor go through the slots.
        for (auto& slot : host.dongleSlots)
            slot.pDriver = nullptr;
    }
}

TEST_F(DeviceSend, AlternateRotatesThroughTheSegmentsAndWrapsAfter255)
{
    Plug(0);
    device.m_nSendMethod = SENDMETHOD_ALTERNATE;
    // The counter holds one byte: the sends carry 254, 255 and then 0.
    device.m_nVariantCounter = 254;
    for (int i = 0; i < 3; ++i)
        device.SendSignal(&signal, nullptr);
    EXPECT_EQ(CallOrder(), QStringList({"0:254", "0:255", "0:0"}));
}

// Sends beyond what a driver's ring holds queue behind it: the caller (the window thread) is never held and
// nothing is dropped.
TEST_F(DeviceSend, AFullRingNeverHoldsTheCaller)
{
    // Slot 0 really queues while slot 2 just records, so one send can be checked from both sides.
    host.dongleSlots[0].Type = DTYPE_IR200L;
    host.dongleSlots[0].pDriver = &queueDriver;
    Plug(2);
    Select("01000100");
    const DWORD start = host.clock.GetTickCount();
    // Three times what the ring holds, so that most of the sends must wait behind it.
    constexpr int kSends = 3 * kSendRingSize;
    for (int n = 0; n < kSends; ++n)
        ASSERT_EQ(device.SendSignal(&signal, nullptr), 2) << n;
    // The fake clock would have moved if the send had waited for room.
    EXPECT_EQ(host.clock.GetTickCount(), start);
    // Two drivers are called per send, but just the queueing one leaves a send pending, hence
    // kSends and not twice that.
    EXPECT_EQ(signal.GetPendingSends(), kSends) << "every send is queued";
    EXPECT_TRUE(drivers[2].calls.first().wait) << "the wait flag asks for a send queued behind a full ring";
    for (const auto& s : host.statuses)
        EXPECT_EQ(s.text, "Sending Commands...");
}

// A driver that does not queue the send drops it and says so, at once; the other slot still gets its send.
TEST_F(DeviceSend, ASendTheDriverDoesNotQueueIsDroppedAndSaidSo)
{
    Plug(0);
    Plug(2);
    Select("01000100");
    drivers[0].ringFull = true;
    const DWORD start = host.clock.GetTickCount();
    // The dropped send is counted as well, since the result tells how many drivers were called.
    EXPECT_EQ(device.SendSignal(&signal, nullptr), 2);
    EXPECT_EQ(host.clock.GetTickCount(), start);
    EXPECT_EQ(drivers[0].calls.size(), 1) << "not tried again";
    EXPECT_EQ(drivers[2].calls.size(), 1);
    const auto dropped = std::find_if(host.statuses.begin(), host.statuses.end(), [](const auto& s) {
        return s.text == "Interface not responding -- Command Dropped!";
    });
    ASSERT_NE(dropped, host.statuses.end());
    EXPECT_TRUE(dropped->beep);
}

TEST_F(DeviceSend, ActivatorsOfOtherKindsDoNotCount)
{
    host.learnMode = true;
    EXPECT_TRUE(device.CanAct(1)) << "an empty list";
    // The list is no longer empty, but a plain button is not the kind of activator that can hold
    // the device back, so the answer stays true and no message appears.
    device.m_aActivators.Add(AddButton(device, "Plain"), 0);
    EXPECT_TRUE(device.CanAct(1));
    EXPECT_TRUE(host.statuses.isEmpty());
}

// Power-on wait ---------------------------------------------------------------------------------------

namespace
{
class PowerOnWait : public DeviceSend
{
protected:
    // Gives null when the entry at i is a held-back click on another kind of button. The index
    // must be in range.
    CDeviceDelayButton* MarkerAt(int i) const
    {
        return dynamic_cast<CDeviceDelayButton*>(host.delayedClicks.at(i).object);
    }

    void RunDue() { RunDueClicks(host); }
};
} // namespace

TEST_F(PowerOnWait, StartQueuesItsEndMarkerOnTheScheduler)
{
    // The result is the number of waits now running, so a second start during the first gives 2.
    EXPECT_EQ(device.StartPowerOnWait(10, POWERWAIT_POWER_ON), 1);
    EXPECT_TRUE(device.IsPowerOnWaitActive());
    EXPECT_EQ(device.m_tPowerOnWaitEnd, host.now + 10);
    ASSERT_EQ(host.delayedClicks.size(), 1);
    const auto& event = host.delayedClicks[0];
    EXPECT_EQ(event.due, host.now + 10);
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.parameter, 0);
    CDeviceDelayButton* marker = MarkerAt(0);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetDevice(), &device);
    EXPECT_EQ(marker->GetParentView(), &device);
    EXPECT_EQ(marker->m_strLabel, "Power-On Wait");
    EXPECT_EQ(marker->GetIconIndex(), 1);
    EXPECT_EQ(marker->GetButtonStyle() & BS_ICON, BS_ICON);
    EXPECT_EQ(device.GetItemCount(), 0) << "the marker is no item of the device";
    EXPECT_EQ(host.wakeups, QList<BOOL>({0}));
}

TEST_F(PowerOnWait, KindLabelsTheMarker)
{
    // Kind 2 alone gives "Device Wait" and icon 2; other values, 7 among them, fall back to the
    // power-on form. The waits pile up, so the newest marker is the last entry.
    for (const auto& [kind, label] :
         {std::pair{0, "Power-On Wait"}, {1, "Power-On Wait"}, {2, "Device Wait"}, {7, "Power-On Wait"}}) {
        device.StartPowerOnWait(5, kind);
        EXPECT_EQ(MarkerAt(int(host.delayedClicks.size()) - 1)->m_strLabel, label) << "kind " << kind;
        EXPECT_EQ(MarkerAt(int(host.delayedClicks.size()) - 1)->GetIconIndex(), kind == 2 ? 2 : 1);
    }
}

TEST_F(PowerOnWait, ClickInsideTheWaitIsReplayedAfterTheMarkerEndedIt)
{
    Plug(0);
    CUserButton* power = AddButton(device, "Power");
    power->m_nAction = ACTION_SEND;
    const qint64 t = host.now;
    // The marker is queued here, before the click. Both become due at t + 10, and the stable sort
    // in RunDueClicks keeps that order, so the wait has ended when the click is replayed.
    device.StartPowerOnWait(10, 1);

    host.now = t + 3;
    EXPECT_EQ(power->Click(0, 0, 0), 0) << "deferred";
    EXPECT_TRUE(drivers[0].calls.isEmpty());
    ASSERT_EQ(host.delayedClicks.size(), 2);
    EXPECT_EQ(host.delayedClicks[1].object, power);
    EXPECT_EQ(host.delayedClicks[1].due, t + 10);

    // One second early nothing is due, and both entries must go back into the queue.
    host.now = t + 9;
    RunDue();
    EXPECT_TRUE(drivers[0].calls.isEmpty());
    host.now = t + 10;
    RunDue();
    EXPECT_FALSE(device.IsPowerOnWaitActive());
    EXPECT_EQ(drivers[0].calls.size(), 1);
    EXPECT_TRUE(host.delayedClicks.isEmpty());
}

TEST_F(PowerOnWait, SecondStartHoldsLaterClicksToItsOwnEnd)
{
    Plug(0);
    CUserButton* button = AddButton(device, "Play");
    button->m_nAction = ACTION_SEND;
    const qint64 t = host.now;
    device.StartPowerOnWait(10, 1);
    host.now = t + 5;
    // The waits now end at t + 10 and t + 15. A click at t + 6 is held until the later end, not
    // the one that comes first.
    EXPECT_EQ(device.StartPowerOnWait(10, 1), 2);
    host.now = t + 6;
    EXPECT_EQ(button->Click(0, 0, 0), 0);
    EXPECT_EQ(host.delayedClicks.last().due, t + 15);

    // Just the first marker is due: the count goes from 2 to 1, and the device still waits.
    host.now = t + 10;
    RunDue();
    EXPECT_EQ(device.m_nPowerOnWaits, 1) << "the first marker ended one wait";
    EXPECT_TRUE(drivers[0].calls.isEmpty());
    // The second marker was queued before the click, so it brings the count to 0 first and the
    // click is sent in the same run.
    host.now = t + 15;
    RunDue();
    EXPECT_EQ(device.m_nPowerOnWaits, 0);
    EXPECT_EQ(drivers[0].calls.size(), 1);
}

// A deferred click handled before the marker is held back once more at the end that has passed, and goes
// at the next tick.
TEST_F(PowerOnWait, ClickReplayedBeforeTheMarkerWaitsForTheNextTick)
{
    Plug(0);
    CUserButton* button = AddButton(device, "Play");
    button->m_nAction = ACTION_SEND;
    device.StartPowerOnWait(10, 1);
    button->Click(0, 0, 0);
    // Both are due at the same time, so swapping them makes the click run while the wait is still
    // active.
    std::swap(host.delayedClicks[0], host.delayedClicks[1]);
    host.now += 10;
    RunDue();
    EXPECT_TRUE(drivers[0].calls.isEmpty());
    // RunDueClicks works on a copy, so the click deferred again stays in the queue for the next
    // run, while the marker that followed it has ended the wait.
    ASSERT_EQ(host.delayedClicks.size(), 1);
    EXPECT_EQ(host.delayedClicks[0].due, host.now);
    RunDue();
    EXPECT_EQ(drivers[0].calls.size(), 1);
}

TEST_F(PowerOnWait, MarkerEndsItsWaitEvenWhileADialogWaitsForAClick)
{
    // The host acts as if a dialog were waiting to be given a clicked button. The marker must not
    // be offered to it, or the wait would not end.
    host.sinkWaiting = true;
    device.StartPowerOnWait(10, 1);
    EXPECT_EQ(MarkerAt(0)->Click(0, 0, 0), 1);
    EXPECT_FALSE(device.IsPowerOnWaitActive());
    EXPECT_TRUE(host.offers.isEmpty());
}

TEST_F(PowerOnWait, OnlyThePowerOnButtonWithAWaitStartsOne)
{
    CUserButton* on = AddButton(device, "On");
    CUserButton* other = AddButton(device, "Off");
    device.m_pPowerOnButton = on;
    device.m_tsPowerOnWait = 0;
    // The right button alone is not enough: the wait must also be above 0.
    EXPECT_EQ(device.OnStateShift(on), 0) << "a wait of 0 starts none";
    device.m_tsPowerOnWait = -5;
    EXPECT_FALSE(device.HasPowerOnWait()) << "a negative wait counts as none";
    device.m_tsPowerOnWait = 8;
    EXPECT_EQ(device.OnStateShift(other), 0);
    EXPECT_FALSE(device.IsPowerOnWaitActive());
    // With a wait of 8 the same button starts one, and the result is the number of waits running.
    EXPECT_EQ(device.OnStateShift(on), 1);
    EXPECT_EQ(device.m_tPowerOnWaitEnd, host.now + 8);
}

TEST_F(PowerOnWait, DeferOutsideAWaitLetsTheClickGoOn)
{
    CUserButton* button = AddButton(device, "Play");
    // -1 tells the caller to carry on with the click, 0 that it has been queued for later. The
    // code and parameter are queued with it, so the replay is the same click.
    EXPECT_EQ(device.DeferClick(button, 4, 0), -1);
    EXPECT_TRUE(host.delayedClicks.isEmpty());
    device.StartPowerOnWait(3, 1);
    EXPECT_EQ(device.DeferClick(button, 4, 77), 0);
    EXPECT_EQ(host.delayedClicks.last().code, 4);
    EXPECT_EQ(host.delayedClicks.last().parameter, 77);
}

// Deleting ---------------------------------------------------------------------------------------------

TEST_F(DeviceSend, DeletingAButtonOrDeviceWithQueuedSendsWithdrawsThem)
{
    QueueDriver& driver = queueDriver;
    host.dongleSlots[0].Type = DTYPE_IR200L;
    host.dongleSlots[0].pDriver = &driver;
    auto device2 = std::make_unique<CIRDevice>();
    CUserButton* hold = AddButton(*device2, "Hold");
    hold->m_nAction = ACTION_SEND_HOLD;
    CUserButton* plain = AddButton(*device2, "Plain");
    plain->m_nAction = ACTION_SEND;
    // The sends of the two buttons alternate in the queue, so withdrawing one button's sends must
    // pick them out from between the other's.
    for (int i = 0; i < 3; ++i) {
        hold->Click(CLICK_DIRECT, 0, 0);
        plain->Click(CLICK_DIRECT, 0, 0);
    }
    // Pending sends are counted for the holding button as well as for its signal.
    EXPECT_EQ(hold->GetPendingSends(), 3);

    EXPECT_EQ(hold->m_sigCommand.GetPendingSends(), 3);

    // Taken out of the device first, so that the device no longer refers to the button when it is
    // deleted.
    ASSERT_TRUE(device2->ReplaceItem(hold, nullptr));
    delete hold;
    EXPECT_EQ(plain->m_sigCommand.GetPendingSends(), 3);
    EXPECT_TRUE(driver.HasQueued());

    // Once out of the device, the button outlives it, so its signal can still be read after the
    // reset. Its three sends were made through the device and must go with it, bringing the count
    // to 0.
    const CIRSignal* plainSignal = &plain->m_sigCommand;
    ASSERT_TRUE(device2->ReplaceItem(plain, nullptr));
    device2.reset();
    EXPECT_FALSE(driver.HasQueued()) << "the deleted device's sends are gone";
    EXPECT_EQ(plainSignal->GetPendingSends(), 0);
    // The device no longer holds this button, so the test has to delete it.
    delete plain;
}

TEST_F(PowerOnWait, DeletingADeviceInAWaitDropsItsMarkersFromTheScheduler)
{
    // Nothing is sent in this test; the driver is there to record that it is told of the device's
    // end.
    Plug(1);
    auto device2 = std::make_unique<CIRDevice>();
    device2->StartPowerOnWait(10, 1);
    device2->StartPowerOnWait(20, 2);
    // Remembered before the device goes and afterwards compared as addresses, not followed.
    CObject* first = host.delayedClicks[0].object;
    CObject* second = host.delayedClicks[1].object;
    device2.reset();
    // Both waits were still running; the host is told in the order they were started to replace
    // each marker with null.
    ASSERT_EQ(host.replacements.size(), 2);
    EXPECT_EQ(host.replacements[0].oldObject, first);
    EXPECT_EQ(host.replacements[1].oldObject, second);
    EXPECT_EQ(host.replacements[1].newObject, nullptr);
    EXPECT_EQ(drivers[1].removed.size(), 1) << "every slot's driver drops the device";
}
