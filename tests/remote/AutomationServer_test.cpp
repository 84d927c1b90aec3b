// The automation object model on a session bus of the test's own, driven as an outside program drives it: by
// messages from connections of their own (each a client), and by gdbus and busctl as processes. The model is
// a real main window with devices TV, Radio and Amp; sends reach a fake driver.
#include "MainDlgHarness.h"
#include "app/AppGlobals.h"
#include "app/MainDlgIds.h"
#include "drivers/DongleTypes.h"
#include "fakes/FakeButtonHost.h"
#include "fakes/FakeSendDriver.h"
#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"
#include "remote/AutomationServer.h"
#include "support/PrivateSessionBus.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace
{

// Expected for objects that have gone, released enumerators and picks without a usable button; the
// next name is expected for bad indexes, wrong types and overlong texts.
constexpr char kFailed[] = "Quilvane2.Error.Failed";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
const QString kApp = QStringLiteral("Quilvane2.App");
const QString kRoot = QStringLiteral("/Quilvane2/App");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A reply without an object path gives an empty string, which differs from "/", the model's answer
// for no object.
QString PathOf(const QDBusMessage& reply)
{
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

// An array of object paths arrives still marshalled inside the variant, so it needs qdbus_cast
// rather than value().
QStringList PathsOf(const QDBusMessage& reply)
{
    QStringList paths;
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)))
        paths.append(path.path());
    return paths;
}

// Holds a private bus, a main window with its automation server, and the clients. Everything runs
// on the test's thread, so each wait must keep the event loop going for the server to answer. App,
// Value, Button and Find are shorthands that all go through Call.
class Automation : public ::testing::Test
{
protected:
    // Drops the fake host while the window and its devices still exist.
    void TearDown() override { host.reset(); }
    void SetUp() override
    {
        ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
        // Written before the window is created, so that it starts with TV, Radio and Amp as
        // devices 0, 1 and 2.
        h.WriteConfig(QStringLiteral("\\Quilvane.cfg"), QStringLiteral("339\nTV\nRadio\nAmp"));
        h.NewWindow();
        h.dlg->SetRemoteUsersQuery(nullptr); // the clients of the object model are the remote users
        // Must be set before Create, after which the server is expected to exist. The factory puts
        // the server on the private bus and replaces the on-screen prompt with Pick and
        // CancelPick.
        h.dlg->SetAutomationServerFactory([this](CQuilvane2Dlg& dlg) {
            return std::make_unique<CAutomationServer>(
                dlg, [this](CQuilvaneButton*& picked, const QString& text) { return Pick(picked, text); },
                bus.Connection(), [this] { CancelPick(); });
        });
        ASSERT_TRUE(h.dlg->Create());
        h.dlg->GetWindow()->show();
        ASSERT_TRUE(h.dlg->AutomationServer());
        ASSERT_TRUE(static_cast<CAutomationServer*>(h.dlg->AutomationServer())->IsRegistered());
        host = std::make_unique<FakeButtonHost>(); // after the window's start, which installs its own
        // Sends through the first slot end up in driver.calls, where Sent reads them.
        host->dongleSlots[0].Type = DTYPE_IR200L;
        host->dongleSlots[0].pDriver = &driver;
        // Fixes the scale for the expected places: x in pixels is multiplied by 40000 / 600 and y
        // by 80000 / 1200, whatever the real screen is.
        g_nPanelScaleX = 600;
        g_nPanelScaleY = 1200;
    }

    // One call from the client of that name (a connection of its own), with the window's thread running.
    QDBusMessage Call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& args = {}, const QString& client = QStringLiteral("client"))
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kApp, path, interface, member);
        call.setArguments(args);
        // Sent without blocking: the server answers on this same thread, so a blocking call would
        // wait for a reply that could not be produced.
        const QDBusPendingCall pending = Client(client).asyncCall(call);
        EXPECT_TRUE(WaitFor([&] { return pending.isFinished(); })) << qPrintable(member);
        return pending.reply();
    }
    // Calls the root object, and so also counts the named client as a remote user. Tests that
    // depend on the client count must keep this in mind for the default "client".
    QDBusMessage App(const QString& member, const QVariantList& args = {},
                     const QString& client = QStringLiteral("client"))
    {
        return Call(kRoot, QStringLiteral("Quilvane2.App"), member, args, client);
    }
    // For calls that should succeed: an error reply fails the test with the bus's message. Tests
    // that expect an error use Call and look at the reply themselves.
    QVariant Value(const QString& path, const QString& interface, const QString& member, const QVariantList& args = {})
    {
        const QDBusMessage reply = Call(path, interface, member, args);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(member + ": " + reply.errorMessage());
        return reply.arguments().value(0);
    }
    QVariant Button(const QString& path, const QString& member, const QVariantList& args = {})
    {
        return Value(path, QStringLiteral("Quilvane2.Button"), member, args);
    }
    // Gives "/" when nothing matches. The lookup goes through App, so it counts "client" as a
    // client too.
    QString Find(const QString& device, const QString& button)
    {
        return PathOf(App(QStringLiteral("FindButton"), {device, button}));
    }
    // Connects on the first use of a name and hands out the same connection afterwards; after
    // Leave, the same name connects afresh. QDBusConnection has no default constructor, which
    // rules out the map's operator[].
    QDBusConnection Client(const QString& name)
    {
        auto found = m_clients.find(name);
        if (found == m_clients.end())
            found = m_clients.emplace(name, bus.Connect(name)).first;
        return found->second;
    }
    // The map's copy goes first, because Qt keeps a named connection open as long as a
    // QDBusConnection object still refers to it.
    void Leave(const QString& name)
    {
        m_clients.erase(name);
        bus.Disconnect(name);
    }
    // A round trip through the bus that counts no client: whatever the bus told the program before it has
    // been handled once it is answered.
    void Settle()
    {
        // The reply follows earlier bus messages to the server, including the notice that a client
        // has left. The separate name "observer" keeps the question from touching the clients
        // under test.
        Call(kRoot, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {},
             QStringLiteral("observer"));
        QCoreApplication::processEvents();
    }

    // A button that sends a command named after its label.
    CUserButton* SendButton(CIRDevice& device, const QString& label)
    {
        CUserButton* button = AddButton(device, label);
        MakeSender(button, label);
        return button;
    }
    // The command bears the button's label, so the names listed by Sent tell which buttons were
    // clicked.
    static void MakeSender(CUserButton* button, const QString& label)
    {
        button->m_nAction = ACTION_SEND;
        button->m_sigCommand.SetName(label);
    }
    // Builds the group the way a panel would: it is attached to its device and given a window
    // before its buttons are added, and InitState comes last, when the children exist.
    CButtonGroup* Group(CIRDevice& device, CButtonGroup* group, const QString& label, const QStringList& children)
    {
        group->SetDevice(&device);
        device.AddItem(group);
        group->SetupWindow(&device, label, 0, RECT{120, 10, 300, 200}, 0, 0);
        int left = 6;
        for (const QString& name : children) {
            // Children are 30 pixels square and 36 apart: the first spans 6 to 36, the second 42
            // to 72, relative to the group.
            MakeSender(group->AddButton(name, 0, RECT{left, 24, left + 30, 54}, -1, -1, -1), name);
            left += 36;
        }
        group->InitState();
        return group;
    }
    QStringList Sent() const
    {
        QStringList names;
        for (const FakeSendDriver::Call& call : driver.calls)
            names.append(call.signal->GetName());
        return names;
    }

    // The click prompt as the user plays it: pickAnswer and picked once the test lets it end.
    int Pick(CQuilvaneButton*& picked, const QString& text)
    {
        // Recorded before anything else, so the tests can check the text and the thread even for a
        // refused prompt.
        promptText = text;
        promptOnGuiThread = QThread::currentThread() == qApp->thread();
        // A refused prompt never opens: no loop runs, and duringPick is not called.
        if (pickAnswer < 0)
            return pickAnswer;
        // The user's part runs inside the prompt's loop, as the user's clicks would.
        QEventLoop loop;
        // Fires on the loop's first turn. With the loop as context object, the timer cannot
        // outlive it.
        QTimer::singleShot(0, &loop, [&] {
            if (duringPick)
                duringPick();
            if (!holdPick)
                loop.quit();
        });
        // A held prompt that nothing cancels ends after a while rather than hanging the test.
        if (holdPick)
            QTimer::singleShot(10000, &loop, [&] {
                pickTimedOut = true;
                loop.quit();
            });
        // Published only while the loop runs, as it points to a local; CancelPick and PickRuns
        // rely on that.
        m_pickLoop = &loop;
        // quit() ends the loop with 0 and CancelPick with 1, so a non-zero result means the prompt
        // was cancelled and picked stays untouched.
        const bool bCancelled = loop.exec() != 0;
        m_pickLoop = nullptr;
        if (bCancelled)
            return 1;
        picked = pickedObject;
        return pickAnswer;
    }
    // The prompt closed as by the user's Cancel.
    void CancelPick()
    {
        // Without an open prompt there is nothing to cancel, and the call does nothing.
        if (m_pickLoop)
            m_pickLoop->exit(1);
    }
    bool PickRuns() const { return m_pickLoop != nullptr; }

    // Declared first and therefore destroyed last: the clients' connections and the window with
    // its server go while the bus is still there.
    CPrivateSessionBus bus;
    FakeSendDriver driver; // outlives the devices
    CMainDlgHarness h;
    std::unique_ptr<FakeButtonHost> host;
    // What Pick returns: 0 for a picked item, 1 for a closed prompt, -1 for a refused one.
    int pickAnswer = 0;
    CQuilvaneButton* pickedObject = nullptr;
    // Runs inside the prompt's loop, so it may call the server and wait for replies while the pick
    // is open.
    std::function<void()> duringPick;
    bool holdPick = false; // the prompt waits until it is cancelled
    bool pickTimedOut = false;
    QString promptText;
    bool promptOnGuiThread = false;

private:
    std::map<QString, QDBusConnection> m_clients;
    QEventLoop* m_pickLoop = nullptr;
};

// --- collections and enumerators

struct CollectionCase {
    const char* name;
    const char* collection; // "Devices", "Buttons" (of TV) or "GrpButtons" (of the group Num)
    // Sixteen bits wide because Item takes a D-Bus int16; a plain int would go out as int32 and be
    // refused for its type before the range is looked at.
    qint16 index;
    const char* expected; // the element's Name, or null for an index out of range
};

// Shared by the PrintTo overloads, so that a failing case is shown by its name.
template <class Case> void PrintCase(const Case& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const CollectionCase& c, std::ostream* os)
{
    PrintCase(c, os);
}

// Runs once for each row of the table. The collections are reached by following paths from the
// device list, as an outside client would.
class AutomationItem : public Automation, public ::testing::WithParamInterface<CollectionCase>
{
protected:
    // TV holds Power, the group Num (1, 2) and Mute.
    void SetUp() override
    {
        Automation::SetUp();
        CIRDevice& tv = *h.Device(0);
        SendButton(tv, "Power");
        Group(tv, new CButtonGroup, "Num", {"1", "2"});
        SendButton(tv, "Mute");
    }
    // The collection's path and interface.
    std::pair<QString, QString> Collection(const QString& kind)
    {
        const QString devices = QStringLiteral("/Quilvane2/Devices");
        if (kind == "Devices")
            return {devices, "Quilvane2.DeviceCollection"};
        // TV is item 1 of the device list, and its Buttons property holds the path of the
        // collection.
        if (kind == "Buttons") {
            const QString tv =
                PathOf(Call(devices, "Quilvane2.DeviceCollection", "Item", {QVariant::fromValue(qint16(1))}));
            return {Value(tv, "Quilvane2.Device", "Buttons").value<QDBusObjectPath>().path(),
                    "Quilvane2.ButtonCollection"};
        }
        return {Button(Find("TV", "Num"), "GrpButtons").value<QDBusObjectPath>().path(), "Quilvane2.ButtonGroup"};
    }
    // Devices and buttons both have a Name, but on different interfaces, so the kind of collection
    // decides which one to ask.
    QString NameOf(const QString& collection, const QString& element)
    {
        return Value(element, collection == "Devices" ? "Quilvane2.Device" : "Quilvane2.Button", "Name").toString();
    }
};

TEST_P(AutomationItem, IsOneBasedAndRefusesIndexesOutside)
{
    const CollectionCase& c = GetParam();
    const auto [path, interface] = Collection(c.collection);
    const QDBusMessage reply = Call(path, interface, "Item", {QVariant::fromValue(c.index)});
    if (!c.expected) {
        EXPECT_EQ(reply.errorName(), kInvalidArgs);
        // The message must quote the index as the client sent it, which for -1 and -32768 also
        // shows that the sign survived.
        EXPECT_TRUE(reply.errorMessage().startsWith(QStringLiteral("Item %1 is outside").arg(c.index)))
            << qPrintable(reply.errorMessage());
        return;
    }
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_EQ(NameOf(c.collection, PathOf(reply)), c.expected);
}

// Each collection is tried at 0, 1, its count and one past it. A group counts as one item of its
// device, so TV has three items although Num holds two more buttons; those appear only in the
// group's own collection. The index -32768 is the lowest int16, from which even subtracting one
// would leave the 16-bit range.
INSTANTIATE_TEST_SUITE_P(
    Edges, AutomationItem,
    ::testing::Values(
        CollectionCase{"DevicesZero", "Devices", 0, nullptr}, CollectionCase{"DevicesFirst", "Devices", 1, "TV"},
        CollectionCase{"DevicesCount", "Devices", 3, "Amp"}, CollectionCase{"DevicesPastCount", "Devices", 4, nullptr},
        CollectionCase{"DevicesNegative", "Devices", -1, nullptr},
        CollectionCase{"DevicesLowest", "Devices", -32768, nullptr}, CollectionCase{"ButtonsZero", "Buttons", 0, nullptr},
        CollectionCase{"ButtonsFirst", "Buttons", 1, "Power"}, CollectionCase{"ButtonsGroupItem", "Buttons", 2, "Num"},
        CollectionCase{"ButtonsCount", "Buttons", 3, "Mute"}, CollectionCase{"ButtonsPastCount", "Buttons", 4, nullptr},
        CollectionCase{"GroupZero", "GrpButtons", 0, nullptr}, CollectionCase{"GroupFirst", "GrpButtons", 1, "Num-1"},
        CollectionCase{"GroupCount", "GrpButtons", 2, "Num-2"},
        CollectionCase{"GroupPastCount", "GrpButtons", 3, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Automation, DevicesComeInTabOrderThroughAnEnumeratorAndItsClone)
{
    h.dlg->OnMessage(WM_COMMAND, ID_DEVICE_MOVE_RIGHT, 0); // TV after Radio
    ASSERT_EQ(h.TabTexts(), (QStringList{"Radio", "TV", "Amp"}));
    const QString devices = QStringLiteral("/Quilvane2/Devices");
    const QString enumerator = PathOf(Call(devices, "Quilvane2.DeviceCollection", "_NewEnum"));
    // Turns a batch of device paths into names, so that the expectations below can be read as tab
    // texts.
    const auto names = [&](const QDBusMessage& reply) {
        QStringList out;
        for (const QString& device : PathsOf(reply))
            out.append(Value(device, "Quilvane2.Device", "Name").toString());
        return out;
    };
    const auto next = [&](const QString& path, quint32 count) { return Call(path, "Quilvane2.Enum", "Next", {count}); };

    // With the order Radio, TV, Amp, this leaves the enumerator in front of TV, which is the place
    // the clone takes over.
    EXPECT_EQ(names(next(enumerator, 1)), QStringList{"Radio"});
    const QString clone = PathOf(Call(enumerator, "Quilvane2.Enum", "Clone"));
    ASSERT_NE(clone, enumerator);
    // Asking for more than is left gives what there is: five wanted, two returned.
    EXPECT_EQ(names(next(clone, 5)), (QStringList{"TV", "Amp"})) << "the clone goes on from the same place";
    EXPECT_EQ(names(next(enumerator, 1)), QStringList{"TV"}) << "the original did not move with the clone";
    // Amp alone is left, so skipping five reports false and still moves to the end, as the empty
    // batch that follows shows.
    EXPECT_EQ(Value(enumerator, "Quilvane2.Enum", "Skip", {5u}), false) << "only one was left";
    EXPECT_TRUE(names(next(enumerator, 1)).isEmpty());
    Call(enumerator, "Quilvane2.Enum", "Reset");
    // After Reset, skipping Radio and TV succeeds in full and leaves Amp as the next one.
    EXPECT_EQ(Value(enumerator, "Quilvane2.Enum", "Skip", {2u}), true);
    EXPECT_EQ(names(next(enumerator, 1)), QStringList{"Amp"});

    // The items of a device enumerate in their order too.
    const QString tv = PathOf(Call(devices, "Quilvane2.DeviceCollection", "Item", {QVariant::fromValue(qint16(2))}));
    // Fetched by name, as TV has moved to the second tab; for the same reason its path was taken
    // from item 2.
    CIRDevice* device = nullptr;
    ASSERT_TRUE(h.dlg->FindDeviceByName("TV", device));
    SendButton(*device, "Power");
    SendButton(*device, "Mute");
    // The collection is asked for after the buttons were added, and the enumerator made from it
    // gives both although three are wanted.
    const QString buttons = Value(tv, "Quilvane2.Device", "Buttons").value<QDBusObjectPath>().path();
    const QString items = PathOf(Call(buttons, "Quilvane2.ButtonCollection", "_NewEnum"));
    QStringList labels;
    for (const QString& button : PathsOf(next(items, 3)))
        labels.append(Button(button, "Name").toString());
    EXPECT_EQ(labels, (QStringList{"Power", "Mute"}));

    Call(clone, "Quilvane2.Enum", "Release");
    EXPECT_EQ(next(clone, 1).errorName(), kFailed) << "a released enumerator is gone";
    EXPECT_EQ(names(next(enumerator, 1)), QStringList{}) << "its source stays";
}

// Enumerators that nobody releases do not pile up: past the limit the oldest goes.
TEST_F(Automation, EnumeratorsAreLimitedOldestFirst)
{
    const QString devices = QStringLiteral("/Quilvane2/Devices");
    const QString first = PathOf(Call(devices, "Quilvane2.DeviceCollection", "_NewEnum"));
    QString last;
    // Together with the first one this makes one enumerator more than the limit, so exactly the
    // first must go.
    for (size_t i = 0; i < CAutoEnumerators::kMaxEnumerators; ++i)
        last = PathOf(Call(devices, "Quilvane2.DeviceCollection", "_NewEnum"));
    EXPECT_EQ(Call(first, "Quilvane2.Enum", "Reset").errorName(), kFailed);
    // The newest one still works, so the limit has not cleared them all.
    EXPECT_EQ(PathsOf(Call(last, "Quilvane2.Enum", "Next", {1u})).size(), 1);
}

// --- the application's clicks and lookups

struct ClickNumberCase {
    const char* name;
    const char* device;
    const char* prefix;
    const char* digits;
    // Decided by the first digit: later digits that are missing from the group do not turn it
    // false.
    bool result;
    QStringList sent;
};

void PrintTo(const ClickNumberCase& c, std::ostream* os)
{
    PrintCase(c, os);
}

class AutomationClickNumber : public Automation, public ::testing::WithParamInterface<ClickNumberCase>
{
};

TEST_P(AutomationClickNumber, ClicksTheDigitsInTheGroupOfTheFirst)
{
    CIRDevice& tv = *h.Device(0);
    SendButton(tv, "1"); // a digit outside the group is never clicked
    Group(tv, new CButtonGroup, "Num", {"1", "2", "3"});
    // Holds the 4 that Num lacks; a click on it would show that the search had strayed into
    // another group.
    Group(tv, new CButtonGroup, "Other", {"4"});
    const ClickNumberCase& c = GetParam();
    EXPECT_EQ(App("ClickNumber", {c.device, c.prefix, c.digits}).arguments().value(0), c.result);
    EXPECT_EQ(Sent(), c.sent);
}

// For "142" the 1 is clicked, the 4 is skipped as Num has none, and the 2 is clicked, so the
// result is true. For "41" the first digit already fails under the prefix, so nothing is sent and
// the result is false, although the 1 exists.
INSTANTIATE_TEST_SUITE_P(Digits, AutomationClickNumber,
                         ::testing::Values(ClickNumberCase{"InOrder", "TV", "Num", "123", true, {"1", "2", "3"}},
                                           ClickNumberCase{"Repeated", "TV", "Num", "3113", true, {"3", "1", "1", "3"}},
                                           ClickNumberCase{"MissingDigitSkipped", "TV", "Num", "142", true, {"1", "2"}},
                                           ClickNumberCase{"EmptyDigits", "TV", "Num", "", false, {}},
                                           ClickNumberCase{"NoDevice", "Video", "Num", "12", false, {}},
                                           ClickNumberCase{"NoPrefix", "TV", "Pad", "12", false, {}},
                                           ClickNumberCase{"FirstDigitNotInGroup", "TV", "Num", "41", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Automation, ClickByGuidOnlyAfterRegTriggerAndClickButtonReachTheDriver)
{
    SendButton(*h.Device(1), "Power");
    const QString power = Find("Radio", "Power");
    // Well formed but registered by no button, so the click finds nothing and answers false
    // instead of an error.
    const QString guid = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    EXPECT_EQ(App("Click", {guid}).arguments().value(0), false);
    EXPECT_EQ(App("Click", {QStringLiteral("Power")}).arguments().value(0), false) << "no GUID";

    const QString registered = Button(power, "RegTrigger").toString();
    // Thirty-two hexadecimal digits, four hyphens and the two braces.
    ASSERT_EQ(registered.size(), 38) << qPrintable(registered);
    EXPECT_EQ(Button(power, "RegTrigger").toString(), registered) << "the same GUID again";
    // Registering a trigger must not click the button.
    EXPECT_TRUE(Sent().isEmpty());
    // Sent in lower case to show that the letter case of a GUID does not matter, unlike that of
    // device names further down.
    EXPECT_EQ(App("Click", {registered.toLower()}).arguments().value(0), true);
    EXPECT_EQ(Sent(), QStringList{"Power"});

    EXPECT_EQ(App("ClickButton", {"Radio", "Power"}).arguments().value(0), true);
    EXPECT_EQ(App("ClickButton", {"Radio", "Mute"}).arguments().value(0), false);
    EXPECT_EQ(App("ClickButton", {"radio", "Power"}).arguments().value(0), false) << "names compare exactly";
    EXPECT_EQ(Sent(), (QStringList{"Power", "Power"}));
    ASSERT_EQ(driver.calls.size(), 2);
    // The second send must also carry the device it was clicked on, here Radio.
    EXPECT_EQ(driver.calls[1].device, h.Device(1));
}

struct FindCase {
    const char* name;
    const char* path;
    qint16 type; // -1: not found
};

void PrintTo(const FindCase& c, std::ostream* os)
{
    PrintCase(c, os);
}

class AutomationFind : public Automation, public ::testing::WithParamInterface<FindCase>
{
};

// A group is found as well as a button; only a button can be registered for clicks by GUID.
TEST_P(AutomationFind, GivesTheItemWithItsTypeAndRegTriggerOnlyForButtons)
{
    CIRDevice& tv = *h.Device(0);
    SendButton(tv, "Power");
    Group(tv, new CButtonGroup, "Num", {"1"});
    Group(tv, new CStateGroup, "Input", {"TV", "HDMI"});
    const FindCase& c = GetParam();
    const QString path = Find("TV", c.path);
    // A lookup without a match is answered with the path "/" and not with an error, since a D-Bus
    // object path cannot be empty.
    if (c.type < 0) {
        EXPECT_EQ(path, "/");
        return;
    }
    EXPECT_EQ(Button(path, "Type"), QVariant::fromValue(c.type));
    const QDBusMessage trigger = Call(path, "Quilvane2.Button", "RegTrigger");
    // Type 0 is a plain button, also when it sits inside a group; 1 is a button group and 2 a
    // state group.
    if (c.type == 0) {
        EXPECT_EQ(trigger.arguments().value(0).toString().size(), 38);
    } else {
        EXPECT_EQ(trigger.errorName(), kInvalidArgs);
        // The refused call must leave no half-made entry in the trigger list.
        EXPECT_EQ(h.dlg->RemoteTriggers().Count(), 0);
    }
}

// Children are addressed as group, hyphen, label. Num holds only the button 1 here, so Num-2 is
// missing, and an empty path names nothing, not the device itself.
INSTANTIATE_TEST_SUITE_P(Items, AutomationFind,
                         ::testing::Values(FindCase{"Button", "Power", 0}, FindCase{"Group", "Num", 1},
                                           FindCase{"StateGroup", "Input", 2}, FindCase{"GroupChild", "Num-1", 0},
                                           FindCase{"StateGroupChild", "Input-HDMI", 0},
                                           FindCase{"Missing", "Num-2", -1}, FindCase{"NoPath", "", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- names, kinds, places and colours

TEST_F(Automation, NamesCarryTheirGroupsAndDevice)
{
    CIRDevice& tv = *h.Device(0);
    Group(tv, new CButtonGroup, "Num", {"1"});
    // The line break inside the label tells the two names apart: Name and the lookup drop it,
    // ShortName keeps it.
    CUserButton* big = SendButton(tv, "Big\nOne");
    const QString one = Find("TV", "Num-1");
    EXPECT_EQ(Button(one, "Name"), "Num-1");
    EXPECT_EQ(Button(one, "ShortName"), "1");
    EXPECT_EQ(Button(one, "PathName"), "TV/Num-1");
    // A plain button answers the group members too, with a count of zero and the path "/", so a
    // client need not check the type first.
    EXPECT_EQ(Button(one, "GrpCount"), QVariant::fromValue(qint16(0)));
    EXPECT_EQ(Button(one, "GrpButtons").value<QDBusObjectPath>().path(), "/");

    // Climbs from the child to its group and from there to the device. The member is the same for
    // both steps, but the second path has to be read through the device interface.
    const QString num = Button(one, "Parent").value<QDBusObjectPath>().path();
    EXPECT_EQ(num, Find("TV", "Num"));
    EXPECT_EQ(Button(num, "GrpCount"), QVariant::fromValue(qint16(1)));
    const QString device = Button(num, "Parent").value<QDBusObjectPath>().path();
    EXPECT_EQ(Value(device, "Quilvane2.Device", "Name"), "TV");
    EXPECT_EQ(Value(device, "Quilvane2.Device", "Type"), QVariant::fromValue(qint16(10)));
    // Num and the big button; the child of Num is not counted.
    EXPECT_EQ(Value(device, "Quilvane2.Device", "ButtonCount"), QVariant::fromValue(qint16(2)));
    EXPECT_EQ(Value(device, "Quilvane2.Device", "IsHidden"), false);
    // Replaces the whole flag word, so each of the two checks sees a single flag set.
    h.Device(0)->m_wFlags = DEVF_NO_WEB;
    EXPECT_EQ(Value(device, "Quilvane2.Device", "IsHidden"), false) << "only hiding outside Learn Mode counts";
    h.Device(0)->m_wFlags = DEVF_HIDE_OUTSIDE_LEARN;
    EXPECT_EQ(Value(device, "Quilvane2.Device", "IsHidden"), true);

    const QString bigPath = Find("TV", "BigOne");
    EXPECT_EQ(Button(bigPath, "Name"), "BigOne");
    EXPECT_EQ(Button(bigPath, "ShortName"), "Big\nOne") << "as entered";
    EXPECT_EQ(Button(bigPath, "IconIndex"), QVariant::fromValue(qint16(big->GetIconIndex())));
    EXPECT_EQ(Button(bigPath, "IconSize"), QVariant::fromValue(qint16(big->GetIconSizeSetting())));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Value(AutoDevicePath(h.Device(i)).path(), "Quilvane2.Device", "Type"),
                  QVariant::fromValue(qint16(10)));
}

TEST_F(Automation, PlacesInPanelUnitsAndColoursAsRgb)
{
    CIRDevice& tv = *h.Device(0);
    CUserButton* power = SendButton(tv, "Power"); // 30,24 - 90,48 in pixels
    Group(tv, new CButtonGroup, "Num", {"1"});    // the child at 6,24 - 36,54 in the group
    const COLORREF red = 0x0000FF;                // COLORREF is 0x00BBGGRR
    const COLORREF teal = 0x808000;
    power->SetColor(CLRSEL_FILL, &red);
    power->SetColor(CLRSEL_TEXT, &teal);
    const QString path = Find("TV", "Power");
    // The four numbers are left, top, width and height, not right and bottom: 30 * 40000 / 600 =
    // 2000, 24 * 80000 / 1200 = 1600, then the width of 60 gives 4000 and the height of 24 gives
    // 1600.
    EXPECT_EQ(qdbus_cast<QList<int>>(Button(path, "PosSize")), (QList<int>{2000, 1600, 4000, 1600}));
    // From 6, 24 and a size of 30 by 30: 6 * 40000 / 600 = 400, 24 gives 1600, and 30 gives 2000
    // in both directions.
    EXPECT_EQ(qdbus_cast<QList<int>>(Button(Find("TV", "Num-1"), "PosSize")), (QList<int>{400, 1600, 2000, 2000}))
        << "relative to its group";
    // Red and blue change places on the way out: the stored 0x0000FF is answered as 0xFF0000, and
    // the teal 0x808000 as 0x008080.
    EXPECT_EQ(Button(path, "Color", {QVariant::fromValue(qint16(1))}), 0xFF0000);
    EXPECT_EQ(Button(path, "Color", {QVariant::fromValue(qint16(2))}), 0x008080);
    const QString device = AutoDevicePath(&tv).path();
    tv.SetColor(CLRSEL_FILL, &teal);
    EXPECT_EQ(Value(device, "Quilvane2.Device", "Color", {QVariant::fromValue(qint16(1))}), 0x008080);
    EXPECT_EQ(Value(device, "Quilvane2.Device", "Color", {QVariant::fromValue(qint16(64))}), 0)
        << "a selector without a colour";

    // A device's place is the rectangle of its panel, converted with the same scale and again
    // given as a size. The multiplications come before the divisions, so each value is rounded
    // down just once.
    const CIRDevice* shown = h.dlg->GetCurrentDevice();
    ASSERT_TRUE(shown && shown->GetPanel());
    const RECT& panel = shown->m_rcPanel;
    EXPECT_EQ(qdbus_cast<QList<int>>(Value(device, "Quilvane2.Device", "PosSize")),
              (QList<int>{panel.left * 40000 / 600, panel.top * 80000 / 1200, (panel.right - panel.left) * 40000 / 600,
                          (panel.bottom - panel.top) * 80000 / 1200}));
}

// --- properties, errors and deleted objects

TEST_F(Automation, PropertiesAreReadOnlyAndAlsoAnsweredAsMethods)
{
    SendButton(*h.Device(0), "Power");
    const QString path = Find("TV", "Power");
    const QDBusMessage get = Call(path, kProperties, "Get", {"Quilvane2.Button", "Name"});
    // The Properties interface wraps the value in a variant of its own, so it has to be unwrapped;
    // the direct method call further down returns the plain value.
    EXPECT_EQ(get.arguments().value(0).value<QDBusVariant>().variant(), "Power");
    const QVariantMap all =
        qdbus_cast<QVariantMap>(Call(path, kProperties, "GetAll", {"Quilvane2.Button"}).arguments().value(0));
    EXPECT_EQ(all.value("PathName"), "TV/Power");
    EXPECT_EQ(all.value("Type"), QVariant::fromValue(qint16(0)));
    EXPECT_FALSE(all.contains("RegTrigger")) << "a method, no property";

    // Holds the finished reply: the calls are made one after the other while the array is filled,
    // and the loop below only compares.
    struct Refusal {
        const char* what;
        QDBusMessage reply;
        const char* error;
    };
    // The wrong type is a plain 1, which travels as int32 where Item wants int16. The last row
    // asks for a collection below Power, which is no group: the path has a valid form, so the
    // answer is Failed and not UnknownObject.
    const Refusal refusals[] = {
        {"Set", Call(path, kProperties, "Set", {"Quilvane2.Button", "Name", QVariant::fromValue(QDBusVariant("Off"))}),
         "org.freedesktop.DBus.Error.PropertyReadOnly"},
        {"Set on the root",
         Call(kRoot, kProperties, "Set",
              {"Quilvane2.App", "DeviceCount", QVariant::fromValue(QDBusVariant(qint16(9)))}),
         "org.freedesktop.DBus.Error.PropertyReadOnly"},
        {"Get of a method", Call(path, kProperties, "Get", {"Quilvane2.Button", "RegTrigger"}), kInvalidArgs},
        {"Get of another interface", Call(path, kProperties, "Get", {"Quilvane2.Device", "Name"}), kInvalidArgs},
        {"an argument of the wrong type", Call("/Quilvane2/Devices", "Quilvane2.DeviceCollection", "Item", {1}),
         kInvalidArgs},
        {"arguments to a property", Call(path, "Quilvane2.Button", "Name", {1}), kInvalidArgs},
        {"an unknown member", Call(path, "Quilvane2.Button", "Press"), "org.freedesktop.DBus.Error.UnknownMethod"},
        {"another object's interface", Call(path, "Quilvane2.Device", "Name"),
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"an unknown object", Call("/Quilvane2/Gadget/1", "Quilvane2.Button", "Name"),
         "org.freedesktop.DBus.Error.UnknownObject"},
        {"a button's members on a group's collection",
         Call(path + "/Buttons", "Quilvane2.ButtonGroup", "Item", {QVariant::fromValue(qint16(1))}), kFailed},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(r.reply.errorName(), r.error) << r.what;
        EXPECT_FALSE(r.reply.errorMessage().isEmpty()) << r.what;
    }
    // Read again after the refused Set, which must have changed nothing.
    EXPECT_EQ(Call(path, kProperties, "Get", {"Quilvane2.Button", "Name"})
                  .arguments()
                  .value(0)
                  .value<QDBusVariant>()
                  .variant(),
              "Power")
        << "the property kept its value";
    EXPECT_EQ(Button(path, "Name"), "Power") << "also a method";
    // D-Bus lets a method call leave out the interface, and the object must then find the member
    // by itself.
    EXPECT_EQ(Call(path, "", "Name").arguments().value(0), "Power") << "a call without interface";
}

// Texts longer than any name the program keeps are refused before they are looked up, clicked or echoed;
// the longest one taken is looked up as usual.
TEST_F(Automation, TextsLongerThanAnyNameAreRefused)
{
    CIRDevice& tv = *h.Device(0);
    Group(tv, new CButtonGroup, "Num", {"1"});
    const QString path = Find("TV", "Num-1");
    // Exactly at the limit; one more character makes the shortest text that is refused. Both
    // consist of the digit 1, so the overlong number would have clicked Num's button if it had got
    // through.
    const QString longest(kMaxAutomationText, QLatin1Char('1'));
    const QString tooLong = longest + QLatin1Char('1');
    const struct {
        const char* what;
        QDBusMessage reply;
        const char* error;
    } refusals[] = {
        {"a button", App("ClickButton", {"TV", tooLong}), kInvalidArgs},
        {"a device", App("FindButton", {tooLong, "Num-1"}), kInvalidArgs},
        {"digits", App("ClickNumber", {"TV", "Num", tooLong}), kInvalidArgs},
        {"a GUID", App("Click", {tooLong}), kInvalidArgs},
        {"a property", Call(path, kProperties, "Get", {"Quilvane2.Button", tooLong}), kInvalidArgs},
        {"a path",
         Call(path + QLatin1Char('/') + QString(kMaxAutomationText, QLatin1Char('x')), "Quilvane2.Button", "Name"),
         "org.freedesktop.DBus.Error.UnknownObject"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(r.reply.errorName(), r.error) << r.what;
        EXPECT_LT(r.reply.errorMessage().size(), 100) << r.what << " echoed";
    }
    EXPECT_TRUE(Sent().isEmpty());
    // At the limit the text passes the length check, and the lookup simply finds no such button:
    // an ordinary false instead of an error.
    EXPECT_EQ(App("ClickButton", {"TV", longest}).arguments().value(0), false);
}

// A prompt is only shown: the window is given as much as it shows, cut before a character that would be
// split, and the window's thread answers other clients during the pick.
TEST_F(Automation, LongPromptIsCutToWhatItsWindowShows)
{
    // The prompt counts as closed without a pick, so each GetClick below answers "/".
    pickAnswer = 1;
    QVariant otherAnswer;
    // Runs in the prompt's loop while the picker's own call is still open.
    duringPick = [&] { otherAnswer = App("DeviceCount", {}, "other").arguments().value(0); };
    const QString text = QString(300000, QLatin1Char('p'));
    EXPECT_EQ(PathOf(App("GetClick", {text}, "picker")), "/");
    EXPECT_EQ(promptText, text.left(kMaxClickPrompt));
    EXPECT_EQ(otherAnswer, QVariant::fromValue(qint16(3)));

    const QString clef = QString::fromUtf8("\U0001D11E"); // two UTF-16 units
    // The clef takes the last unit that fits and the first one that does not. A cut at the limit
    // would leave half a surrogate pair, so the prompt has to end one unit earlier.
    const QString straddling = QString(kMaxClickPrompt - 1, QLatin1Char('p')) + clef;
    EXPECT_EQ(PathOf(App("GetClick", {straddling}, "picker")), "/");
    EXPECT_EQ(promptText, straddling.left(kMaxClickPrompt - 1));
    // One letter less brings the text to exactly the limit, with the clef complete.
    EXPECT_EQ(PathOf(App("GetClick", {straddling.mid(1)}, "picker")), "/");
    EXPECT_EQ(promptText, straddling.mid(1)) << "a prompt that fits is whole";
}

// Objects held by a client can go while it holds them; its calls then fail and touch nothing.
TEST_F(Automation, DeletedButtonsAndDevicesAnswerFailed)
{
    CIRDevice& tv = *h.Device(0);
    CUserButton* power = SendButton(tv, "Power");
    Group(tv, new CButtonGroup, "Num", {"1"});
    // The paths are fetched while the objects still exist; afterwards they are what a client would
    // be left holding.
    const QString button = Find("TV", "Power");
    const QString group = Find("TV", "Num");
    const QString child = Find("TV", "Num-1");
    const QString amp = AutoDevicePath(h.Device(2)).path();
    tv.DeleteItem(true, power);
    // With Power gone, the group has moved up to index 0.
    tv.DeleteItem(true, tv.GetItemAt(0)); // the group with its child
    // The delete command acts on the selected tab, so Amp is selected first.
    h.dlg->SelectTab(2);
    h.dlg->OnMessage(WM_COMMAND, ID_DEVICE_DELETE, 0);
    ASSERT_EQ(h.dlg->GetDeviceCount(), 2);

    // Besides the deleted objects themselves, this asks a child that went with its group and the
    // collections below a deleted group and a deleted device.
    const struct {
        QString path;
        const char* interface;
        const char* member;
        QVariantList args;
    } calls[] = {
        {button, "Quilvane2.Button", "Name", {}},
        {button, "Quilvane2.Button", "RegTrigger", {}},
        {button, "Quilvane2.Button", "Color", {QVariant::fromValue(qint16(1))}},
        {group, "Quilvane2.Button", "GrpButtons", {}},
        {group + "/Buttons", "Quilvane2.ButtonGroup", "_NewEnum", {}},
        {child, "Quilvane2.Button", "Parent", {}},
        {amp, "Quilvane2.Device", "Name", {}},
        {amp + "/Buttons", "Quilvane2.ButtonCollection", "Item", {QVariant::fromValue(qint16(1))}},
    };
    for (const auto& call : calls) {
        const QDBusMessage reply = Call(call.path, call.interface, call.member, call.args);
        EXPECT_EQ(reply.errorName(), kFailed) << qPrintable(call.path) << " " << call.member;
        // Reading the properties must fail in the same way as calling the members, since both
        // reach the same missing object.
        EXPECT_EQ(Call(call.path, kProperties, "GetAll", {call.interface}).errorName(), kFailed);
    }
    EXPECT_EQ(App("DeviceCount").arguments().value(0), QVariant::fromValue(qint16(2)));
}

// --- clients and the program's end

struct LastClientCase {
    const char* name;
    bool hidden;
    bool tray;
    // Expected only for a hidden window without a tray icon: with either of them the user can
    // still reach the program.
    bool ends;
};

void PrintTo(const LastClientCase& c, std::ostream* os)
{
    PrintCase(c, os);
}

class AutomationLastClient : public Automation, public ::testing::WithParamInterface<LastClientCase>
{
};

TEST_P(AutomationLastClient, EndsAHiddenProgramOutsideTheTray)
{
    const LastClientCase& c = GetParam();
    // Any call on the root counts its sender, so a harmless question is enough to become a client.
    App("DeviceCount", {}, "first");
    App("DeviceCount", {}, "second");
    App("DeviceCount", {}, "second"); // counted once
    EXPECT_EQ(h.dlg->AutomationServer()->ClientCount(), 2);
    if (c.tray)
        h.dlg->ShowTrayIcon(true);
    if (c.hidden)
        h.dlg->GetWindow()->hide();

    // The two clients leave in different ways: the first drops off the bus without a word, the
    // second stays connected and calls Release.
    Leave("first");
    Settle();
    EXPECT_EQ(h.dlg->AutomationServer()->ClientCount(), 1);
    EXPECT_FALSE(h.dlg->IsEnded()) << "a client is left";
    // The releasing client still gets its answer, so the program must not end before replying.
    EXPECT_EQ(App("Release", {}, "second").type(), QDBusMessage::ReplyMessage);
    if (c.ends) {
        // The end comes some time after the reply, hence the wait. The test returns then, because
        // the server goes with the program and could not be asked for a count.
        EXPECT_TRUE(WaitFor([&] { return h.dlg->IsEnded(); }));
        return;
    }
    // Gives an unwanted end the chance to happen before the test checks that it has not.
    Settle();
    EXPECT_EQ(h.dlg->AutomationServer()->ClientCount(), 0);
    EXPECT_FALSE(h.dlg->IsEnded());
}

INSTANTIATE_TEST_SUITE_P(Window, AutomationLastClient,
                         ::testing::Values(LastClientCase{"Hidden", true, false, true},
                                           LastClientCase{"Shown", false, false, false},
                                           LastClientCase{"InTheTray", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only calls on the root count a client; the question before the exit follows the live count.
TEST_F(Automation, ExitAsksWhileClientsAreConnected)
{
    // Walking the objects below the root leaves the count at zero, so this caller would neither
    // hold up the exit nor cause it.
    Call("/Quilvane2/Devices", "Quilvane2.DeviceCollection", "Item", {QVariant::fromValue(qint16(1))}, "walker");
    EXPECT_EQ(h.dlg->AutomationServer()->ClientCount(), 0);
    App("DeviceCount", {}, "user");
    h.prompts.answer = IDNO;
    // Returns the user's No, and the program goes on.
    EXPECT_EQ(h.dlg->ExitProgram(false), IDNO);
    ASSERT_EQ(h.prompts.boxes.size(), 1);
    EXPECT_TRUE(h.prompts.boxes[0].text.startsWith("There are remote users connected."));
    EXPECT_FALSE(h.dlg->IsEnded());

    Leave("user");
    Settle();
    // With no client left the exit asks nothing, returns 0 and ends the program; the number of
    // message boxes stays at one.
    EXPECT_EQ(h.dlg->ExitProgram(false), 0);
    EXPECT_EQ(h.prompts.boxes.size(), 1) << "asked no more";
    EXPECT_TRUE(h.dlg->IsEnded());
    EXPECT_FALSE(h.dlg->AutomationServer()) << "the bus name went with the program";
}

// --- picking a button on the screen

struct PickCase {
    const char* name;
    int answer;         // of the prompt: 0 picked, 1 closed, -1 refused
    const char* picked; // the picked item's path in TV, for answer 0
    const char* result; // the picked item's Name, "/" for none, or null for Failed
};

void PrintTo(const PickCase& c, std::ostream* os)
{
    PrintCase(c, os);
}

class AutomationGetClick : public Automation, public ::testing::WithParamInterface<PickCase>
{
};

// The answer comes when the prompt ends; meanwhile the window's thread answers other clients.
TEST_P(AutomationGetClick, AnswersWhenThePromptEnds)
{
    CIRDevice& tv = *h.Device(0);
    SendButton(tv, "Power");
    Group(tv, new CButtonGroup, "Num", {"1"});
    const PickCase& c = GetParam();
    pickAnswer = c.answer;
    // The item is looked up in the window's own objects, not over the bus, as the prompt hands
    // back a pointer.
    if (c.picked) {
        CQuilvaneButton* item = nullptr;
        tv.FindItemByName(c.picked, &item);
        pickedObject = item;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kApp, kRoot, "Quilvane2.App", "GetClick");
    call.setArguments({QStringLiteral("Pick the power button")});
    // Sent by hand instead of through Call, because the reply has to stay open while the other
    // client is served and its state is looked at.
    const QDBusPendingCall pending = Client("picker").asyncCall(call);
    QVariant otherAnswer;
    bool bAnsweredDuringPick = false;
    // Set in time although the call is already out: the server handles it only when the wait below
    // runs the event loop.
    duringPick = [&] {
        otherAnswer = App("DeviceCount", {}, "other").arguments().value(0);
        bAnsweredDuringPick = pending.isFinished();
    };
    ASSERT_TRUE(WaitFor([&] { return pending.isFinished(); }));
    // A refused prompt runs no loop, so in that case the other client has not asked anything.
    if (c.answer >= 0) {
        EXPECT_EQ(otherAnswer, QVariant::fromValue(qint16(3))) << "another client was answered during the pick";
        EXPECT_FALSE(bAnsweredDuringPick);
    }
    EXPECT_EQ(promptText, "Pick the power button");
    EXPECT_TRUE(promptOnGuiThread);
    const QDBusMessage reply = pending.reply();
    if (!c.result) {
        EXPECT_EQ(reply.errorName(), kFailed);
        return;
    }
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    const QString path = PathOf(reply);
    // "/" is no object that could be asked for a name, so it is compared as it stands.
    EXPECT_EQ(path == "/" ? path : Button(path, "Name").toString(), c.result);
}

// A group can be clicked in the prompt, but GetClick hands out buttons only, so that pick fails
// just like a refused prompt. Closing the prompt is no failure and gives "/".
INSTANTIATE_TEST_SUITE_P(Picks, AutomationGetClick,
                         ::testing::Values(PickCase{"Button", 0, "Power", "Power"},
                                           PickCase{"GroupChild", 0, "Num-1", "Num-1"},
                                           PickCase{"Closed", 1, nullptr, "/"}, PickCase{"Group", 0, "Num", nullptr},
                                           PickCase{"Refused", -1, nullptr, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller that leaves the bus while its pick waits takes the pick with it: the next caller's pick starts.
TEST_F(Automation, APickEndsWhenItsCallerLeavesTheBus)
{
    // From here the prompt ends only by CancelPick or by its ten-second limit, so a pick that ends
    // in time was cancelled by the server.
    holdPick = true;
    bool bLeft = false;
    duringPick = [&] {
        Leave("picker");
        bLeft = true;
    };
    QDBusMessage call = QDBusMessage::createMethodCall(kApp, kRoot, "Quilvane2.App", "GetClick");
    call.setArguments({QStringLiteral("Pick one")});
    ASSERT_TRUE(Client("picker").send(call)); // no pending reply holds its connection on the bus
    // The flag is needed as well: before the pick has started, PickRuns is false too.
    ASSERT_TRUE(WaitFor([&] { return bLeft && !PickRuns(); }));
    EXPECT_FALSE(pickTimedOut) << "the departed caller's pick goes on";

    // The second prompt ends at once as closed. An answer with the new text shows that the
    // abandoned pick no longer blocks the server.
    holdPick = false;
    pickAnswer = 1;
    const QDBusMessage next = App("GetClick", {QStringLiteral("Pick another")}, "next");
    ASSERT_EQ(next.type(), QDBusMessage::ReplyMessage) << qPrintable(next.errorMessage());
    EXPECT_EQ(PathOf(next), "/");
    EXPECT_EQ(promptText, "Pick another");
}

// --- outside programs

// gdbus and busctl as the programs a user runs, each a client of its own that leaves when it ends.
class AutomationTools : public Automation
{
protected:
    // Runs the tool to its end and returns what it printed; a non-zero exit code fails the test
    // and shows the tool's error output.
    QString Run(const QString& program, const QStringList& args)
    {
        QProcess tool;
        tool.start(program, args);
        EXPECT_TRUE(tool.waitForStarted(10000)) << qPrintable(program);
        // Polled with the event loop running: QProcess::waitForFinished would block the thread
        // that has to answer the tool's calls.
        EXPECT_TRUE(WaitFor([&] { return tool.state() == QProcess::NotRunning; })) << qPrintable(program);
        EXPECT_EQ(tool.exitCode(), 0) << qPrintable(program + ": " + QString::fromUtf8(tool.readAllStandardError()));
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    // Points gdbus at the private bus by address, so the user's own session is not touched. The
    // result is the reply as a printed tuple, such as "(true,)", without the line end.
    QString Gdbus(const QString& path, const QString& method, const QStringList& args)
    {
        return Run("gdbus", QStringList{"call", "--address", bus.Address(), "--dest", kApp, "--object-path", path,
                                        "--method", method} +
                                args)
            .trimmed();
    }
};

TEST_F(AutomationTools, GdbusClicksAButtonAndTheHiddenProgramEndsWithIt)
{
    SendButton(*h.Device(0), "Power");
    EXPECT_EQ(Gdbus(kRoot, "Quilvane2.App.ClickButton", {"TV", "Power"}), "(true,)");
    EXPECT_EQ(Sent(), QStringList{"Power"});
    // The reply looks like ('{...}',), and the section between the first two quotes is the bare
    // GUID.
    const QString guid = Gdbus(Find("TV", "Power"), "Quilvane2.Button.RegTrigger", {}).section('\'', 1, 1);
    EXPECT_EQ(Gdbus(kRoot, "Quilvane2.App.Click", {guid}), "(true,)");
    // The 2 is plain text on the command line; gdbus takes the argument's type from the
    // introspection data, so this also shows that Item is described with the type it accepts.
    EXPECT_EQ(Gdbus("/Quilvane2/Devices", "Quilvane2.DeviceCollection.Item", {"2"}),
              "(objectpath '" + AutoDevicePath(h.Device(1)).path() + "',)");
    EXPECT_EQ(Sent(), (QStringList{"Power", "Power"}));
    // Each gdbus run above was a client that came and went, and none of them may end the program
    // while its window is visible.
    EXPECT_FALSE(h.dlg->IsEnded()) << "the window is shown";

    Leave("client"); // the test's own client, which looked the button up
    Settle();
    h.dlg->GetWindow()->hide();
    // Hiding the window ends nothing by itself. This run becomes the only client, is answered, and
    // leaves the bus as it exits, which makes it the last client of a hidden program.
    EXPECT_EQ(Gdbus(kRoot, "Quilvane2.App.DeviceCount", {}), "(int16 3,)");
    EXPECT_TRUE(WaitFor([&] { return h.dlg->IsEnded(); }));
}

TEST_F(AutomationTools, BusctlIntrospectsEveryInterface)
{
    CIRDevice& tv = *h.Device(0);
    SendButton(tv, "Power");
    Group(tv, new CButtonGroup, "Num", {"1"});
    const QString device = AutoDevicePath(&tv).path();
    // Enumerators exist only once a client has asked for one, so one is made here to have its
    // interface introspected as well.
    const QString enumerator = PathOf(Call("/Quilvane2/Devices", "Quilvane2.DeviceCollection", "_NewEnum"));
    const struct {
        QString path;
        const char* interface;
        const char* member;
    } objects[] = {
        {kRoot, "Quilvane2.App", ".ClickNumber"},
        {"/Quilvane2/Devices", "Quilvane2.DeviceCollection", "._NewEnum"},
        {device, "Quilvane2.Device", ".PosSize"},
        {device + "/Buttons", "Quilvane2.ButtonCollection", ".Item"},
        {Find("TV", "Power"), "Quilvane2.Button", ".RegTrigger"},
        {Find("TV", "Num") + "/Buttons", "Quilvane2.ButtonGroup", ".Item"},
        {enumerator, "Quilvane2.Enum", ".Clone"},
    };
    for (const auto& object : objects) {
        const QString text = Run("busctl", {"--address=" + bus.Address(), "introspect", kApp, object.path});
        // Looks for a line that begins with the interface name and calls it an interface in the
        // next column, so a mention elsewhere in the output does not count.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\n%1 +interface").arg(object.interface))))
            << qPrintable(text);
        EXPECT_TRUE(text.contains(object.member)) << qPrintable(text);
    }
    const QString tree = Run("busctl", {"--address=" + bus.Address(), "tree", kApp});
    EXPECT_TRUE(tree.contains(device + "/Buttons")) << qPrintable(tree);
    // The line end after the path makes sure the button itself is listed: a longer path that
    // merely begins with it, such as its /Buttons, does not match.
    for (const QString& button : {Find("TV", "Power"), Find("TV", "Num"), Find("TV", "Num-1")})
        EXPECT_TRUE(tree.contains(QRegularExpression(QRegularExpression::escape(button) + "\\n"))) << qPrintable(tree);
}

// The bus starts the program with the automation switch: its window stays hidden, and the program ends once
// the client that started it has gone.
TEST(AutomationStart, AProgramStartedByTheBusIsHiddenAndEndsWithItsLastClient)
{
    CPrivateSessionBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    CMainDlgHarness h;
    CQuilvane2Dlg& dlg = h.NewWindow();
    dlg.SetAutomationServerFactory([&bus](CQuilvane2Dlg& window) {
        return std::make_unique<CAutomationServer>(window, CAutomationServer::ClickPrompt(), bus.Connection());
    });
    // The switch is global to the process, so it is taken back on leaving the test, also when the
    // test stops early; later tests would otherwise start their windows hidden.
    struct StartSwitch {
        StartSwitch() { g_bAutomationStart = 1; }
        ~StartSwitch() { g_bAutomationStart = 0; }
    } automationStart;
    bool bShown = true;
    QVariant count;
    // Runs as soon as DoModal has its event loop going, which is the first moment the server can
    // be asked.
    QTimer::singleShot(0, [&] {
        bShown = dlg.GetWindow()->isVisible();
        const QDBusPendingCall pending = bus.Connect("client").asyncCall(
            QDBusMessage::createMethodCall(kApp, kRoot, "Quilvane2.App", "DeviceCount"));
        if (WaitFor([&] { return pending.isFinished(); }))
            count = pending.reply().arguments().value(0);
        // Takes away the one client there was; nothing else in the test ends the program, apart
        // from the guard below.
        bus.Disconnect("client");
    });
    // Should the program not end, the test ends it rather than wait for ever.
    bool bForced = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        bForced = true;
        // Ends the window as the end of a session would, and bForced records that it came to this.
        PostMessage(dlg.MessageTarget(), WM_ENDSESSION, 1, 0);
    });
    guard.start(10000);
    // Returns only when the program has ended, so the checks below see the final state.
    dlg.DoModal();
    EXPECT_FALSE(bForced) << "the program did not end with its client";
    EXPECT_FALSE(bShown);
    // This test writes no configuration with three devices, and the program starts with a single
    // one.
    EXPECT_EQ(count, QVariant::fromValue(qint16(1)));
    EXPECT_TRUE(dlg.IsEnded());
}

} // namespace
