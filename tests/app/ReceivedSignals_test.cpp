/*
 * Checks how incoming codes and remote requests reach buttons. Recorder buttons write what is done
 * to them into one shared log, so a single comparison shows both which buttons were reached and in
 * what order. Signals go through Dispatch, or through Receive from a driver's ring, to the buttons
 * listed by UpdateSignalTrigger and UpdateStateTracker; remote clicks go through CRemoteTriggers
 * by GUID. A trigger has to be set before its button is registered, since a button without one is
 * not listed. The tests that set the global g_bModalEditActive put it back to 0, because other
 * tests share it.
 */
#include "app/AppGlobals.h"
#include "app/ReceivedSignals.h"
#include "app/RemoteTriggers.h"
#include "drivers/Base_IO.h"
#include "drivers/SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "fakes/FakeButtonHost.h"
#include "fakes/FakeReceiveDriver.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "platform/MessageLayer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <functional>

namespace
{
// A button that writes what is done to it into a shared log.
template <class Base> class Recorder : public Base
{
public:
    Recorder(QStringList& log, const QString& name) : m_log(log), m_name(name) {}
    void Press() override { m_log << m_name + " press"; }
    void Release() override { m_log << m_name + " release"; }
    // The hook runs after the entry is logged and while the caller is still walking its list of
    // buttons, which lets a test change the register in the middle of a dispatch. Press and
    // Release have no such hook.
    int Click(DWORD flags, WORD, LPARAM) override
    {
        m_log << QString("%1 click %2").arg(m_name).arg(flags);
        if (onClick)
            onClick();
        return 1;
    }
    // The button claims tracker 1 alone, and just when trackerMatch is nonzero. MatchTracker then
    // returns that number for whatever signal it is given.
    BOOL HasTracker(int which) override { return which == 1 && trackerMatch != 0; }
    int MatchTracker(const CIRSignal*) override { return trackerMatch; }
    void ApplyTracker(int which) override { m_log << QString("%1 track %2").arg(m_name).arg(which); }

    int trackerMatch = 0;
    std::function<void()> onClick;

private:
    // Held by reference, so the log must outlive the button.
    QStringList& m_log;
    QString m_name;
};
using Button = Recorder<CUserButton>;
using StateButton = Recorder<CStateButton>;

// The caller owns the new signal and hands it on to Dispatch, which takes the pointer over.
std::unique_ptr<CIRSignal> Class2(const char* hex)
{
    auto signal = std::make_unique<CIRSignal>();
    const QByteArray bytes = Hex(hex);
    signal->SetClass2Bytes(reinterpret_cast<const BYTE*>(bytes.constData()), int(bytes.size()));
    return signal;
}

// A device on an RF interface in slot 0, so its buttons' triggers are Class 2 codes.
class ReceivedSignalsTest : public ::testing::Test
{
protected:
    ReceivedSignalsTest()
    {
        host.dongleSlots[0].Type = DTYPE_FIREFLY;
        device.m_aDongles = Hex("01000000");
    }
    template <class B> B& Add(B& button, const char* trigger)
    {
        // The trigger comes first: UpdateSignalTrigger looks at it to decide whether the button is
        // listed at all.
        SetTrigger(button, trigger);
        registers.UpdateSignalTrigger(&button);
        return button;
    }
    // Without telling the register.
    void SetTrigger(CUserButton& button, const char* trigger)
    {
        // The button needs its device because matching depends on it, for instance on its unit
        // code.
        button.m_pDevice = &device;
        const QByteArray bytes = Hex(trigger);
        button.m_sigTrigger.SetClass2Bytes(reinterpret_cast<const BYTE*>(bytes.constData()), int(bytes.size()));
    }

    FakeButtonHost host;
    CIRDevice device;
    CReceivedSignals registers;
    QStringList log;
};
} // namespace

TEST_F(ReceivedSignalsTest, TheStateBitPressesReleasesOrClicksEveryMatchingButton)
{
    // Registered as a, other, s, b. The expected logs put s in front because it is a state button
    // and keep a before b as registered; other differs in its first byte and stays silent.
    Button a(log, "a"), b(log, "b"), other(log, "other");
    StateButton s(log, "s");
    Add(a, "04001305");
    Add(other, "05001305");
    Add(s, "04001305");
    Add(b, "04001305");
    // In the four-byte codes 0x10 of the third byte is the state bit: 13 presses and 03 releases,
    // though both match the trigger 04001305. The five-byte code starts with the same four bytes
    // and gives a click instead.
    struct Case {
        const char* received;
        QStringList expected;
    } cases[] = {
        {"04001305", {"s press", "a press", "b press"}}, // state buttons first
        {"04000305", {"s release", "a release", "b release"}},
        {"0400130506", {"s click 0", "a click 0", "b click 0"}}, // no state bit in a longer code
        {"06001305", {}},
    };
    for (const Case& c : cases) {
        log.clear();
        registers.Dispatch(Class2(c.received));
        EXPECT_EQ(log, c.expected) << c.received;
    }
}

TEST_F(ReceivedSignalsTest, TheUnitCodeSelectsTheChannelNibble)
{
    Button a(log, "a");
    Add(a, "04001305");
    // The low nibble of the third byte carries the channel, one less than the unit code: unit 4
    // takes 13 and unit 3 takes 12, whatever nibble the trigger itself holds. With unit 0 the
    // channel does not have to agree, so 17 matches a trigger with 13.
    for (const auto& [unit, received, matches] : {std::tuple{4, "04001305", true}, std::tuple{3, "04001305", false},
                                                  std::tuple{3, "04001205", true}, std::tuple{0, "04001705", true}}) {
        device.m_nUnitCode = unit;
        log.clear();
        registers.Dispatch(Class2(received));
        EXPECT_EQ(log.size(), matches ? 1 : 0) << unit << " " << received;
    }
}

// A device without interfaces takes IR timings as triggers.
TEST_F(ReceivedSignalsTest, AnIrTriggerChangedAfterRegistrationFiresForItsNewCodeOnly)
{
    CIRDevice irDevice;
    irDevice.m_aDongles = Hex("00000000");
    // Both codes have the same sixteen run lengths with the short and long gaps in a different
    // order, so neither the length nor the total time can tell them apart.
    const QByteArray oldCode = Runs({300, 150, 40, 40, 40, 120, 40, 40, 40, 120, 40, 40, 40, 120, 40, 600});
    const QByteArray newCode = Runs({300, 150, 40, 120, 40, 40, 40, 120, 40, 40, 40, 120, 40, 40, 40, 600});
    const auto dispatch = [&](const QByteArray& timing) {
        auto received = std::make_unique<CIRSignal>();
        received->SetData(timing, SIGFAM_IR, false, true);
        log.clear();
        registers.Dispatch(std::move(received));
        return log;
    };
    Button a(log, "a");
    a.m_pDevice = &irDevice;
    a.m_sigTrigger.SetData(oldCode, SIGFAM_IR, false, true);
    registers.UpdateSignalTrigger(&a);
    ASSERT_EQ(dispatch(oldCode), QStringList({"a click 0"}));
    ASSERT_EQ(dispatch(newCode), QStringList());

    // The register is not told of this change, so a match against anything remembered from
    // registration would still fire for the old code.
    a.m_sigTrigger.SetData(newCode, SIGFAM_IR, false, true);
    EXPECT_EQ(dispatch(oldCode), QStringList());
    EXPECT_EQ(dispatch(newCode), QStringList({"a click 0"}));
}

TEST_F(ReceivedSignalsTest, ARegisterKeepsEachButtonOnceAndOnlyWithATrigger)
{
    Button a(log, "a");
    Add(a, "04001305");
    registers.UpdateSignalTrigger(&a);
    EXPECT_EQ(registers.SignalTriggers().size(), 1);
    // The same call that lists a button also takes it out once its trigger is empty.
    a.m_sigTrigger.Clear(-1);
    registers.UpdateSignalTrigger(&a);
    EXPECT_TRUE(registers.SignalTriggers().isEmpty());
}

TEST_F(ReceivedSignalsTest, AClickThatRemovesALaterButtonDoesNotReachIt)
{
    Button a(log, "a"), b(log, "b");
    // Allocated separately because it is deleted in the middle of the walk. It is registered
    // between a and b, so it is the next button when the click of a runs.
    auto* c = new Button(log, "c");
    Add(a, "04001305");
    Add(*c, "04001305");
    Add(b, "04001305");
    a.onClick = [&] {
        // The button leaves the register before it is deleted. In the other order the update would
        // be given a pointer to freed memory.
        c->m_sigTrigger.Clear(-1);
        registers.UpdateSignalTrigger(c);
        delete c;
        Add(*new Button(log, "late"), "09"); // a new trigger does not join this walk
    };
    // The five-byte code is needed here: a four-byte one would cause presses, which do not run
    // onClick.
    registers.Dispatch(Class2("0400130506"));
    EXPECT_EQ(log, (QStringList{"a click 0", "b click 0"}));
    // What remains is a, b and the late button. The late one is last in the list and is deleted
    // through it, as the test keeps no other pointer to it.
    EXPECT_EQ(registers.SignalTriggers().size(), 3);
    delete registers.SignalTriggers().last();
}

// Each click that only takes a later trigger out of the register keeps the walk from it, also when an earlier
// click changed the register already.
TEST_F(ReceivedSignalsTest, ClicksThatOnlyRemoveLaterButtonsKeepTheWalkFromThem)
{
    Button a(log, "a"), b(log, "b"), c(log, "c"), d(log, "d");
    // The order is a, c, b, d, so the button each click removes is the one directly after it. When
    // b removes d, the register has already lost c.
    for (Button* button : {&a, &c, &b, &d})
        Add(*button, "04001305");
    // Out of the register, with its trigger set again behind the register's back: only the register keeps the
    // walk from it.
    const auto drop = [&](Button& button) {
        button.m_sigTrigger.Clear(-1);
        registers.UpdateSignalTrigger(&button);
        const QByteArray trigger = Hex("04001305");
        button.m_sigTrigger.SetClass2Bytes(reinterpret_cast<const BYTE*>(trigger.constData()), int(trigger.size()));
    };
    a.onClick = [&] { drop(c); };
    b.onClick = [&] { drop(d); };
    registers.Dispatch(Class2("0400130506")); // five bytes: no state bit, a click
    EXPECT_EQ(log, (QStringList{"a click 0", "b click 0"}));
}

// A click may change the register: the walk goes on over the buttons listed when it began, without those
// that left meanwhile, even where a button that does not listen now lies where one of them was.
TEST_F(ReceivedSignalsTest, AClickThatChangesTheRegisterLeavesTheRestOfTheWalkAsItWas)
{
    // The button c is built in storage of its own, so that a case can destroy it and construct
    // another at exactly the same address. The destructor is therefore called by hand, and the
    // storage goes with the struct.
    struct Walk {
        Button a, b, d;
        alignas(Button) unsigned char cStorage[sizeof(Button)];
        Button* c;
        Walk(QStringList& log) : a(log, "a"), b(log, "b"), d(log, "d"), c(new (cStorage) Button(log, "c")) {}
        ~Walk() { c->~Button(); }
    };
    const auto drop = [this](Button& button) {
        button.m_sigTrigger.Clear(-1);
        registers.UpdateSignalTrigger(&button);
    };
    struct Case {
        const char* name;
        std::function<void(Walk&)> change; // by the click of c (for a) or a (the others)
        QStringList expected;
    };
    // In the first case c makes the change, because a must already have been clicked when it
    // leaves; b must not be skipped as the list closes up. In the second, d has a matching trigger
    // but joined too late for this walk.
    const Case cases[] = {
        {"AnEarlierButtonLeaves", [&](Walk& w) { drop(w.a); }, {"a click 0", "c click 0", "b click 0"}},
        {"AButtonJoins", [&](Walk& w) { Add(w.d, "04001305"); }, {"a click 0", "c click 0", "b click 0"}},
        {"ALaterButtonIsDeletedAndANewOneTakesItsPlace",
         [&](Walk& w) {
             drop(*w.c);
             w.c->~Button();
             w.c = new (w.cStorage) Button(log, "new");
             // The new button matches the code and has the address of the old one, but it is not
             // registered. Comparing pointers with the list made at the start would click it by
             // mistake.
             SetTrigger(*w.c, "04001305");
         },
         {"a click 0", "b click 0"}},
    };
    for (const Case& c : cases) {
        Walk w(log);
        Add(w.a, "04001305");
        Add(*w.c, "04001305");
        Add(w.b, "04001305");
        (&c == &cases[0] ? w.c : &w.a)->onClick = [&] { c.change(w); };
        log.clear();
        registers.Dispatch(Class2("0400130506"));
        EXPECT_EQ(log, c.expected) << c.name;
        // The register outlives this round's buttons, so they are taken out before they are
        // destroyed.
        for (Button* button : {&w.a, &w.b, &w.d, w.c})
            drop(*button);
    }
}

TEST_F(ReceivedSignalsTest, TrackersMoveWhenTheStateBitAllows)
{
    Button t(log, "t"), idle(log, "idle");
    // Set by hand because this button has no trigger and does not go through Add. It is listed as
    // a tracker alone, which is why no press appears in the log.
    t.m_pDevice = &device;
    t.trackerMatch = 2;
    registers.UpdateStateTracker(&t);
    registers.UpdateStateTracker(&idle); // no tracker: not listed
    EXPECT_EQ(registers.StateTrackers().size(), 1);
    registers.Dispatch(Class2("04001305"));
    registers.Dispatch(Class2("04000305")); // state bit 0 does not move it
    // The 2 is what MatchTracker returned, passed on to ApplyTracker.
    EXPECT_EQ(log, QStringList{"t track 2"});
}

TEST_F(ReceivedSignalsTest, SignalsAreDroppedWhileAPropertiesDialogRuns)
{
    Button a(log, "a");
    Add(a, "04001305");
    g_bModalEditActive = 1;
    registers.Dispatch(Class2("04001305"));
    g_bModalEditActive = 0;
    EXPECT_TRUE(log.isEmpty());
}

TEST(RemoteTriggers, RegisteringOnceAndUnregisteringAnythingSucceeds)
{
    CRemoteTriggers triggers;
    CUserButton a;
    CIRDevice notAButton;
    // The second argument is 1 to register and 0 to unregister. An object that is not a button is
    // refused.
    EXPECT_FALSE(triggers.Register(&notAButton, 1));
    EXPECT_TRUE(triggers.Register(&a, 1));
    EXPECT_TRUE(triggers.Register(&a, 1));
    EXPECT_EQ(triggers.Count(), 1);
    // Registering also gives the button its 16-byte GUID.
    EXPECT_EQ(a.m_aGuid.size(), 16);
    EXPECT_TRUE(triggers.Register(&a, 0));
    EXPECT_TRUE(triggers.Register(&a, 0));
    EXPECT_EQ(triggers.Count(), 0);
}

TEST(RemoteTriggers, AGuidClickReachesTheButtonAndReturnsItsIndex)
{
    QStringList log;
    Button a(log, "a"), b(log, "b");
    CRemoteTriggers triggers;
    ASSERT_TRUE(triggers.Register(&a, 1));
    ASSERT_TRUE(triggers.Register(&b, 1));
    // The result is the button's place in the list, 1 for the second one registered. A click by
    // GUID carries flag 1, where a received signal gives 0.
    EXPECT_EQ(triggers.Run(reinterpret_cast<const BYTE*>(b.m_aGuid.constData())), 1);
    EXPECT_EQ(log, QStringList{"b click 1"});

    const QByteArray unknown(16, '\x5a');
    EXPECT_EQ(triggers.Run(reinterpret_cast<const BYTE*>(unknown.constData())), -1);
    g_bModalEditActive = 1;
    // A GUID that is registered also gets -1 while the flag is set, and the log size below
    // confirms that no click was made.
    EXPECT_EQ(triggers.Run(reinterpret_cast<const BYTE*>(a.m_aGuid.constData())), -1);
    g_bModalEditActive = 0;
    EXPECT_EQ(log.size(), 1);
}

TEST(RemoteTriggers, PruningDropsButtonsNothingHoldsOrWithoutGuid)
{
    CUserButton held, gone, cleared;
    CRemoteTriggers triggers;
    for (CUserButton* b : {&held, &gone, &cleared})
        ASSERT_TRUE(triggers.Register(b, 1));
    // This button passes the predicate and is still dropped, because it has no GUID to be found
    // by.
    cleared.m_aGuid.clear();
    triggers.Prune([&](CObject* o) { return o != &gone; });
    EXPECT_EQ(triggers.Count(), 1);
    EXPECT_EQ(triggers.Run(reinterpret_cast<const BYTE*>(held.m_aGuid.constData())), 0);
}

// A request thread registers a button: its GUID is made on the user-interface thread.
TEST(RemoteTriggers, AGuidIsMadeOnTheUserInterfaceThread)
{
    CUserButton button;
    CRemoteTriggers triggers;
    BOOL result = 0;
    std::unique_ptr<QThread> web(QThread::create([&] { result = triggers.Register(&button, 1); }));
    // The wait running out after 100 ms shows that the request is blocked and not merely slow, as
    // this thread has not processed its events yet.
    web->start();
    // Until this thread runs its events the GUID is not made.
    EXPECT_FALSE(web->wait(100));
    EXPECT_TRUE(button.m_aGuid.isEmpty());
    // The request thread waits for this thread, which runs the request while it waits.
    for (int i = 0; i < 2000 && !web->wait(5); ++i)
        QCoreApplication::processEvents();
    // The loop above gives up after 2000 waits of 5 ms, about ten seconds, so a request that hangs
    // fails here instead of blocking the run. The result is read once the thread has finished
    // writing it.
    ASSERT_TRUE(web->isFinished());
    EXPECT_TRUE(result);
    EXPECT_EQ(button.m_aGuid.size(), 16);
}

namespace
{
// Serves as an address to compare with the drivers' targets; messages sent to it do nothing.
class SilentWindow : public CMessageTarget
{
public:
    LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};
} // namespace

TEST_F(ReceivedSignalsTest, ACodeIsTakenFromTheReceivingSlotsDriverOneAtATime)
{
    Button a(log, "a");
    Add(a, "04001305");
    FakeReceiveDriver driver;
    driver.ring.push_back(Class2("04001305"));
    driver.ring.push_back(Class2("04000305"));
    DONGLE_SLOT slot;
    slot.pDriver = &driver;
    // One call takes one code: the first gives the press and the next the release. A third finds
    // the ring empty and leaves the log unchanged.
    registers.Receive(&slot);
    EXPECT_EQ(log, QStringList{"a press"});
    registers.Receive(&slot);
    registers.Receive(&slot); // the ring is empty
    EXPECT_EQ(log, (QStringList{"a press", "a release"}));
    registers.Receive(nullptr);
    registers.Receive(&host.dongleSlots[1]); // no driver
}

TEST(ListenState, OnlySlotsWithATypeAndAReceiveModeListen)
{
    SilentWindow window;
    FakeReceiveDriver listening, silent, untyped;
    // The invalid but nonnull address is compared and not dereferenced. It shows that the null
    // targets expected below were written by the update and not simply left over.
    for (FakeReceiveDriver* driver : {&listening, &silent, &untyped})
        driver->target = reinterpret_cast<CMessageTarget*>(1); // not yet set
    std::array<DONGLE_SLOT, kDongleSlotCount> dongles;
    dongles[0].Type = DTYPE_FIREFLY;
    dongles[0].RXMode = 1;
    dongles[0].pDriver = &listening;
    dongles[1].Type = DTYPE_FIREFLY;
    dongles[1].pDriver = &silent;
    dongles[2].RXMode = 1;
    dongles[2].pDriver = &untyped;
    dongles[3].Type = DTYPE_FIREFLY; // no driver: skipped
    dongles[3].RXMode = 1;
    // True as soon as one slot listens: here the first, the only one with a type, a receive mode
    // and a driver.
    EXPECT_TRUE(CReceivedSignals::UpdateListenState(dongles, &window));
    EXPECT_EQ(listening.target, &window);
    EXPECT_EQ(silent.target, nullptr);
    EXPECT_EQ(untyped.target, nullptr);
    // Turning the receive mode off and updating again must also take the window away from a driver
    // that had it.
    dongles[0].RXMode = 0;
    EXPECT_FALSE(CReceivedSignals::UpdateListenState(dongles, &window));
    EXPECT_EQ(listening.target, nullptr);
}
