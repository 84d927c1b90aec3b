#include "MainDlgHarness.h"

#include "app/AppGlobals.h"
#include "app/Configuration.h"
#include "app/MainDlgIds.h"
#include "app/Quilvane2App.h"
#include "app/Quilvane2Dlg.h"
#include "app/QuilvaneSETDialog.h"
#include "drivers/DongleTypes.h"
#include "drivers/DriverTestUtil.h"
#include "drivers/Serial_IO.h"
#include "drivers/SignalTestUtil.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/MainWindowMessages.h"
#include "panels/StateButton.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QLabel>
#include <thread>

namespace
{
class CountingButton : public CUserButton
{
public:
    int Click(DWORD flags, WORD, LPARAM) override
    {
        lastFlags = flags;
        return ++clicks;
    }
    int clicks = 0;
    DWORD lastFlags = 0;
};

class TrackingButton : public CUserButton
{
public:
    BOOL HasTracker(int which) override { return which == 1 && tracks; }
    bool tracks = true;
};

LPARAM GuidParam(const QByteArray& guid)
{
    return reinterpret_cast<LPARAM>(guid.constData());
}
} // namespace

// A page clicks a registered button by its GUID through the main window.
TEST(MainDlgSignals, AGuidClickReachesTheRegisteredButton)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CountingButton other, button;
    ASSERT_TRUE(h.dlg->RemoteTriggers().Register(&other, 1));
    ASSERT_TRUE(h.dlg->RemoteTriggers().Register(&button, 1));

    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, GuidParam(button.m_aGuid)), 1);
    EXPECT_EQ(button.clicks, 1);
    EXPECT_EQ(button.lastFlags, 1u);
    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, 0), 0);
    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, GuidParam(QByteArray(16, '\x11'))), -1);
    g_bModalEditActive = 1;
    EXPECT_EQ(h.dlg->OnMessage(UM_CLICK_BUTTON_GUID, 0, GuidParam(button.m_aGuid)), -1);
    g_bModalEditActive = 0;
    EXPECT_EQ(button.clicks, 1);
    EXPECT_EQ(other.clicks, 0);
    EXPECT_TRUE(h.dlg->RemoteTriggers().Register(&other, 0));
    EXPECT_TRUE(h.dlg->RemoteTriggers().Register(&button, 0));
}

TEST(MainDlgSignals, ASignalFromASlotWithoutDriverIsIgnored)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    DONGLE_SLOT empty;
    EXPECT_EQ(h.dlg->OnMessage(UM_SIGNAL_RECEIVED, 0, reinterpret_cast<LPARAM>(&empty)), 0);
    EXPECT_EQ(h.dlg->OnMessage(UM_SIGNAL_RECEIVED, 0, 0), 0);
}

// A due time trigger: the window timer ticks soon, and the click arrives through the posted message.
TEST(MainDlgSignals, ADueTimeTriggerIsClickedAfterTheTick)
{
    CMainDlgHarness h;
    ASSERT_TRUE(h.Start());
    CountingButton button;
    button.m_timeTrigger.m_dwFlags = TT_ENABLED | TT_WEEKDAYS;
    button.m_timeTrigger.m_tNextFire = QDateTime::currentSecsSinceEpoch() - 1;
    h.dlg->Scheduler().UpdateTimeTrigger(&button);
    h.dlg->Scheduler().ScheduleNextWakeup(0);
    EXPECT_EQ(h.dlg->GetTimerPeriod(TIMER_SCHEDULER), 10);
    h.dlg->OnMessage(WM_TIMER, TIMER_SCHEDULER, 0);
    for (int i = 0; i < 200 && !button.clicks; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(button.clicks, 1);
    qint64 next = 0;
    ASSERT_TRUE(button.m_timeTrigger.GetFireTime(next));
    EXPECT_GT(next, QDateTime::currentSecsSinceEpoch());
    EXPECT_GT(h.dlg->GetTimerPeriod(TIMER_SCHEDULER), 0); // next week's moment
    button.m_timeTrigger.Reset();
    h.dlg->Scheduler().UpdateTimeTrigger(&button);
}

// With the program's own configuration the buttons reach the window's registers through their host: a state
// tracker, a remote trigger, a time trigger and a macro delay land there, and deleting the button drops its
// pending clicks.
TEST(MainDlgSignals, TheConfigurationsButtonsReachTheWindowsRegisters)
{
    CMainDlgHarness h;
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    CUserButton* button = AddButton(*h.dlg->GetCurrentDevice(), "Power");
    TrackingButton tracking;
    ButtonHost().UpdateStateTracker(&tracking);
    EXPECT_FALSE(h.dlg->ReceivedSignals().IsEmpty());
    tracking.tracks = false;
    ButtonHost().UpdateStateTracker(&tracking);
    EXPECT_TRUE(h.dlg->ReceivedSignals().IsEmpty());

    ButtonHost().RegisterRemoteTrigger(button, 1);
    EXPECT_EQ(h.dlg->RemoteTriggers().Count(), 1);
    ButtonHost().RegisterRemoteTrigger(button, 0);
    EXPECT_EQ(h.dlg->RemoteTriggers().Count(), 0);

    button->m_timeTrigger.m_dwFlags = TT_ENABLED | TT_WEEKDAYS;
    button->m_timeTrigger.m_tNextFire = QDateTime::currentSecsSinceEpoch() + 3600;
    ButtonHost().UpdateTimeTrigger(button);
    EXPECT_TRUE(h.dlg->Scheduler().TimeTriggers().contains(button));

    ButtonHost().AddClickDelayEvent(QDateTime::currentSecsSinceEpoch() + 3600, button, 7, 2);
    ASSERT_EQ(h.dlg->Scheduler().GetClickDelayEventCount(), 1);
    ButtonHost().ReplaceButtonReferences(button, nullptr);
    EXPECT_EQ(h.dlg->Scheduler().GetClickDelayEventCount(), 0);

    button->m_timeTrigger.Reset();
    ButtonHost().UpdateTimeTrigger(button);
}

namespace
{
constexpr int kSerialTimeBase = 30720; // samples a second of the serial interface

// Sampled-stream bytes of marks and spaces, long enough a code to be matched, as the serial interface sends
// them when it sees one.
QByteArray ReceivedBytes()
{
    QByteArray bytes;
    for (int k = 0; k < 6; ++k)
        bytes += QByteArray(3 + k, '\x00') + '\x0F' + QByteArray(2 + k % 3, '\xFF') + '\xF0';
    return bytes;
}

std::unique_ptr<CIRSignal> Class2Code(const char* hex)
{
    auto signal = std::make_unique<CIRSignal>();
    const QByteArray bytes = Hex(hex);
    signal->SetClass2Bytes(reinterpret_cast<const BYTE*>(bytes.constData()), int(bytes.size()));
    return signal;
}

std::unique_ptr<CIRSignal> IrCode(const QByteArray& timing)
{
    auto signal = std::make_unique<CIRSignal>();
    signal->SetData(timing, SIGFAM_IR, 0, 1);
    return signal;
}

// Hands the code to the driver from a thread of its own, as a driver's worker does.
void ReceiveOnWorker(FakeReceiveDriver& driver, std::unique_ptr<CIRSignal> code)
{
    std::thread worker([&driver, &code] { EXPECT_TRUE(driver.Receive(std::move(code))); });
    worker.join();
}

// The program's configuration file with a device sending through slot 0 and its button "Power" that answers
// the code the serial interface of the slot makes of ReceivedBytes. Returns the bytes its send puts on the line.
QByteArray SaveConfigurationWithTrigger(const DONGLE_SLOT& slot)
{
    CConfiguration config;
    config.BuildIconLists();
    config.AppendNewDevice("TV");
    CIRDevice* tv = config.m_pDevices[0];
    tv->m_aDongles = Hex("01000000");
    CUserButton* power = AddButton(*tv, "Power");
    power->m_nAction = ACTION_SEND;
    power->m_sigCommand.SetData(Runs({300, 300, 600, 900}), SIGFAM_IR, 0, 1);
    const QByteArray raw = ReceivedBytes();
    power->m_sigTrigger.Decode(reinterpret_cast<const BYTE*>(raw.constData()), int(raw.size()), slot.Debloom,
                               slot.PrePad, kSerialTimeBase, int(slot.TXLoBand), DTYPE_SPECIAL);
    config.SaveConfiguration(true);
    return EncodedBytes(power->m_sigCommand, DTYPE_SPECIAL, kSerialTimeBase, int(slot.TXLoBand), 0, -2);
}

// Sends the received bytes until the line carries as many bytes back as expected: the interface discards what
// came before it was armed for receiving.
QByteArray SentAfterReceiving(CPtyPeer& peer, qsizetype expected)
{
    QByteArray sent;
    for (int attempt = 0; attempt < 20 && sent.isEmpty(); ++attempt) {
        EXPECT_TRUE(peer.Write(ReceivedBytes()));
        const QDeadlineTimer wait(500);
        while (sent.size() < expected && !wait.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            sent += peer.ReadAvailable();
        }
    }
    WaitFor([&] {
        sent += peer.ReadAvailable();
        return sent.size() >= expected;
    });
    return sent;
}

class RecordingSink : public CQuilvaneSETDialog
{
public:
    BOOL OfferButton(CQuilvaneButton* object, WORD code, BOOL) override
    {
        offered.append({object, code});
        return 1;
    }
    void FinishSet() override {}
    QList<std::pair<CQuilvaneButton*, WORD>> offered;
};

// The program's configuration in a started window with a device sending through slot 0, of the given type.
class ButtonsInWindow : public ::testing::Test
{
protected:
    void Start(DWORD type)
    {
        dongles.Set(0, type, 1);
        h.realStore = true;
        ASSERT_TRUE(h.Start());
        device = h.dlg->GetCurrentDevice();
        device->m_aDongles = Hex("01000000");
        driver = dongles.Driver(0);
        ASSERT_TRUE(driver);
    }
    CUserButton* AddSender(const QString& label)
    {
        CUserButton* button = AddButton(*device, label);
        button->m_nAction = ACTION_SEND;
        return button;
    }

    CScopedDongleSlots dongles;
    CMainDlgHarness h;
    CIRDevice* device = nullptr;
    FakeReceiveDriver* driver = nullptr;
};
} // namespace

// A configuration file with a button answering an IR code is loaded; the code comes in on the serial interface of
// slot 0 (a pseudo-terminal), and the button's own signal goes out on it.
TEST(MainDlgSignals, AReceivedIrCodeClicksTheLoadedButtonWhichSends)
{
    CPtyPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    CScopedDongleSlots dongles;
    dongles.UseProgramDrivers();
    DONGLE_SLOT& serial = dongles.Set(0, DTYPE_SPECIAL, 1);
    serial.Port = peer.DevicePath();
    serial.TXLoBand = kDefaultTXLoBand;
    serial.TXHiBand = kDefaultTXHiBand;
    CMainDlgHarness h;
    h.realStore = true;
    const QByteArray expected = SaveConfigurationWithTrigger(serial);
    ASSERT_FALSE(expected.isEmpty());

    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(serial.pDriver);
    EXPECT_TRUE(h.dlg->m_bListening);
    ASSERT_EQ(h.dlg->ReceivedSignals().SignalTriggers().size(), 1);
    EXPECT_EQ(h.dlg->ReceivedSignals().SignalTriggers()[0]->GetName(0), "Power");
    EXPECT_EQ(SentAfterReceiving(peer, expected.size()).left(expected.size()), expected);
}

// A held RF key: the code with the press bit presses the button (its send held), the one without releases it.
TEST_F(ButtonsInWindow, AHeldRfKeyPressesItsButtonUntilReleased)
{
    Start(DTYPE_FIREFLY);
    CUserButton* volume = AddSender("Vol+");
    volume->m_nAction = ACTION_SEND_HOLD;
    volume->m_sigCommand.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x01\x07"), 4);
    volume->m_sigTrigger.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13\x05"), 4);
    device->UpdateSignalFamily(true);
    ASSERT_TRUE(h.dlg->ReceivedSignals().SignalTriggers().contains(volume));

    ReceiveOnWorker(*driver, Class2Code("04001305"));
    ASSERT_TRUE(WaitFor([&] { return !driver->calls.isEmpty(); }));
    EXPECT_EQ(driver->calls[0].holdOwner, volume);
    EXPECT_TRUE(driver->calls[0].ownerPressed);
    EXPECT_TRUE(CHoldOwner::IsPressed(volume));

    ReceiveOnWorker(*driver, Class2Code("04000305"));
    EXPECT_TRUE(WaitFor([&] { return !CHoldOwner::IsPressed(volume); }));
    EXPECT_EQ(driver->calls.size(), 1);
}

// A state group following its appliance: the tracked code moves it on without sending anything.
TEST_F(ButtonsInWindow, AReceivedTrackerCodeMovesTheStateWithoutSending)
{
    Start(DTYPE_SPECIAL);
    const QByteArray stepped = Hex("0a140a140a140a140a140a140a140a14");
    auto* input = new CStateGroup;
    input->SetDevice(device);
    device->AddItem(input);
    input->SetupWindow(device, "Input", WS_BORDER, RECT{20, 20, 300, 60}, 0, 0);
    for (int i = 0; i < 3; ++i)
        input->AddButton(QString::number(i), 0, RECT{10 + 30 * i, 10, 30 + 30 * i, 30}, -1, -1, -1);
    input->InitState();
    input->m_sigShiftNext.SetData(Hex("1020"), SIGFAM_IR, 0, 1);
    input->m_sigTrackNext.SetData(stepped, SIGFAM_IR, 0, 1);
    device->UpdateSignalFamily(true);
    ASSERT_TRUE(h.dlg->ReceivedSignals().StateTrackers().contains(input));
    const auto state = [input](int i) { return dynamic_cast<CStateButton*>(input->GetItemAt(i)); };
    ASSERT_TRUE(state(0)->IsCurrentState());

    ReceiveOnWorker(*driver, IrCode(stepped));
    EXPECT_TRUE(WaitFor([&] { return state(1)->IsCurrentState(); }));
    EXPECT_FALSE(state(0)->IsCurrentState());
    EXPECT_TRUE(driver->calls.isEmpty());
}

// What the buttons ask of the program: the mode, the waiting dialog, the open sheet, the status line and the
// interface slots the application really has.
TEST_F(ButtonsInWindow, TheButtonsHostAnswersFromTheProgram)
{
    Start(DTYPE_SPECIAL);
    CButtonHost& host = ButtonHost();
    EXPECT_EQ(&host.GetDongleSlot(0), &theApp.m_aDongleSlots[0]);
    EXPECT_EQ(host.GetDongleSlot(0).pDriver, driver);
    EXPECT_EQ(host.GetDongleSlot(kDongleSlotCount).pDriver, nullptr);
    CUserButton* play = AddSender("Play");
    play->m_sigCommand.SetData(Runs({300, 300}), SIGFAM_IR, 0, 1);
    EXPECT_EQ(play->Click(0, 0, 0), 1);
    EXPECT_EQ(driver->calls.size(), 1);

    EXPECT_FALSE(host.IsLearnMode());
    h.dlg->SetLearnMode(true);
    EXPECT_TRUE(host.IsLearnMode());
    host.ShowStatusMessage("Step", 0, 0);
    EXPECT_EQ(h.Control(IDC_STATUS_LINE)->text(), "Step");

    {
        CScopedPropSheet open;
        EXPECT_TRUE(host.IsPropSheetOpen());
        play->Click(0, 0, 0);
        EXPECT_EQ(driver->calls.size(), 1) << "a click with the sheet open picks, it does not send";
    }
    RecordingSink sink;
    g_pClickSink = &sink;
    EXPECT_TRUE(host.IsClickSinkWaiting());
    play->Click(0, 7, 0);
    g_pClickSink = nullptr;
    ASSERT_EQ(sink.offered.size(), 1);
    EXPECT_EQ(sink.offered[0].first, play);
    EXPECT_EQ(sink.offered[0].second, 7);
    EXPECT_EQ(driver->calls.size(), 1);
}

// Replacing a button by another drops its pending clicks; replacing it by itself only counts and keeps them.
TEST_F(ButtonsInWindow, ReplacingAButtonDropsItsPendingClicksUnlessItIsItself)
{
    Start(DTYPE_SPECIAL);
    CUserButton* old = AddSender("Old");
    CUserButton* successor = AddSender("New");
    const qint64 due = QDateTime::currentSecsSinceEpoch() + 3600;
    ASSERT_TRUE(h.dlg->Scheduler().AddClickDelayEvent(due, old, 0, 0));
    ButtonHost().ReplaceButtonReferences(old, old);
    EXPECT_EQ(h.dlg->Scheduler().GetClickDelayEventCount(), 1);
    ButtonHost().ReplaceButtonReferences(old, successor);
    EXPECT_EQ(h.dlg->Scheduler().GetClickDelayEventCount(), 0);
}

// Only a slot with a receive mode listens, and the status line says so; a changed trigger updates the slots'
// listening, and the window that goes points the drivers at nobody.
TEST_F(ButtonsInWindow, ListeningFollowsTheSlotsReceiveModes)
{
    dongles.Set(0, DTYPE_FIREFLY, 0);
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    driver = dongles.Driver(0);
    ASSERT_TRUE(driver);
    const auto status = [this] {
        h.dlg->OnMessage(WM_TIMER, TIMER_STATUS_CLEAR, 0);
        return h.Control(IDC_STATUS_LINE)->text();
    };
    EXPECT_FALSE(h.dlg->m_bListening);
    EXPECT_EQ(driver->ReceiveWindow(), nullptr);
    EXPECT_EQ(status(), "Ready");

    theApp.m_aDongleSlots[0].RXMode = 1;
    CUserButton* button = AddButton(*h.dlg->GetCurrentDevice(), "Vol+");
    button->m_sigTrigger.SetClass2Bytes(reinterpret_cast<const BYTE*>("\x04\x00\x13\x05"), 4);
    ButtonHost().UpdateSignalTrigger(button);
    EXPECT_TRUE(h.dlg->m_bListening);
    EXPECT_EQ(driver->ReceiveWindow(), h.dlg->MessageTarget());
    EXPECT_EQ(status(), "Ready and Listening");

    h.dlg->DestroyWindow();
    EXPECT_EQ(driver->ReceiveWindow(), nullptr);
}
