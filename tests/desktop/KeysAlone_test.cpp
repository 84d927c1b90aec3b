// The dongle setup with the keyboard alone, under each window manager: "Configure Dongle" by Tab and Return,
// the gateway's address typed and kept through Tab, OK by Return; OK without the port the type needs refused
// with its message, and nothing saved.
#include "DesktopScenario.h"
#include "fakes/FakeItach.h"

#include <QSettings>

namespace
{

constexpr const char* kHardwareSetupTitle = "Dongle Hardware Setup";
// The gateway's type as the settings file holds it (a string is held as "sz:" and its text).
constexpr const char* kGatewayType = "dword:0000000d";

class KeysAlone : public AnyWindowManager
{
protected:
    QString Setting(const QString& key) const
    {
        return QSettings(m_dir.filePath("registry.ini"), QSettings::IniFormat).value(key).toString();
    }

    // In Learn Mode, Setup > "Dongle Setup..." by its letters, then "Configure Dongle" on the first slot: the
    // hardware setup with the keys in its type list.
    bool OpenHardwareSetup()
    {
        if (!EnterLearnMode() || !OpenFromMenu("s", "d", "Main Setup"))
            return false;
        m_desktop->Key("Tab"); // from the slot list to "Configure Dongle"
        return KeyOpens("Return", kHardwareSetupTitle).has_value();
    }

    // A message box: a dialog under the program's name.
    bool MessageBoxActive() const
    {
        for (const XClientWindow& client : m_desktop->Clients()) {
            if (client.viewable && client.dialog && client.title == QLatin1String(kMainTitle))
                return m_desktop->ActiveWindow() == client.id;
        }
        return false;
    }

    bool ActiveWindowIs(const QString& title) const
    {
        const std::optional<XClientWindow> window = m_desktop->Find(title);
        return window && m_desktop->ActiveWindow() == window->id;
    }
};

INSTANTIATE_UNDER_EVERY_WINDOW_MANAGER(KeysAlone);

TEST_P(KeysAlone, TheTypedAddressIsKeptThroughTab)
{
    CFakeItach gateway;
    ASSERT_TRUE(gateway.IsListening());
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(OpenHardwareSetup());
    m_desktop->Type("GC"); // the gateway by its name
    m_desktop->Key("Tab"); // to "Port Name"
    m_desktop->Type(gateway.Address());
    m_desktop->Key("Tab"); // on to "RX Mode"
    m_desktop->Key("Return");
    ASSERT_TRUE(WaitForWindowGone(kHardwareSetupTitle));
    ASSERT_TRUE(Step("gateway opened", [&] { return !gateway.LinesStartingWith("getdevices").isEmpty(); }));
    EXPECT_EQ(Setting("Dongles/0/Port").toStdString(), "sz:" + gateway.Address().toStdString());
    EXPECT_EQ(Setting("Dongles/0/Type").toStdString(), kGatewayType);
    ASSERT_TRUE(Step("Main Setup active", [&] { return ActiveWindowIs("Main Setup"); }));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("Main Setup"));
    ASSERT_TRUE(ExitProgram());
}

TEST_P(KeysAlone, OkWithoutAPortIsRefusedAndSavesNothing)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(OpenHardwareSetup());
    m_desktop->Type("GC");
    m_desktop->Key("Return");
    ASSERT_TRUE(Step("the box says why", [&] { return MessageBoxActive(); }));
    m_desktop->Key("Return");
    ASSERT_TRUE(Step("the setup still open", [&] { return ActiveWindowIs(kHardwareSetupTitle); }));
    EXPECT_NE(Setting("Dongles/0/Type").toStdString(), kGatewayType) << "the refused slot was saved";
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone(kHardwareSetupTitle));
    ASSERT_TRUE(Step("Main Setup active", [&] { return ActiveWindowIs("Main Setup"); }));
    m_desktop->Key("Escape");
    ASSERT_TRUE(WaitForWindowGone("Main Setup"));
    ASSERT_TRUE(ExitProgram());
    EXPECT_NE(Setting("Dongles/0/Type").toStdString(), kGatewayType) << "the refused slot was kept";
}

} // namespace
