/*
 * Runs the program's settings load and save against an ini file in a temporary folder, which an
 * environment variable names as the store. A typical test writes values, lets Start open, load and
 * close the key, then checks the globals and the app's slots and reads the file again through a
 * fresh key. Loading also writes some values back, so both sides are checked. The globals are
 * shared by the whole process, which is why the fixture saves them before each test and restores
 * them afterwards.
 */
#include "app/AppGlobals.h"
#include "app/Quilvane2App.h"
#include "platform/Settings.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace
{

QString Dongles(int slot)
{
    return QStringLiteral("Dongles\\%1").arg(slot);
}

// The globals a settings load sets, as they were before a test: the tests after it start from them again.
struct SavedSettingsGlobals {
    // The member initializers take the copies, so merely creating the object saves the state. A
    // new global set by the load needs a line here, one in the destructor and one in ResetGlobals.
    int nZoneDelay = g_nZoneDelay, nWebPort = g_nWebPort, nFuzz = g_nFuzz, nMinSleep = g_nMinSleep;
    DWORD dwOptions = g_dwOptions, dwGuidanceDone = g_dwGuidanceDone;
    BOOL bNoGDIPlusRendering = g_bNoGDIPlusRendering, bWebAnySource = g_bWebAnySource;
    QString strCfgOverride = g_strCfgOverride, strWebBindAddress = g_strWebBindAddress,
            strWebHostNames = g_strWebHostNames, strWebSite = g_strWebSite;

    ~SavedSettingsGlobals()
    {
        g_nZoneDelay = nZoneDelay;
        g_nWebPort = nWebPort;
        g_nFuzz = nFuzz;
        g_nMinSleep = nMinSleep;
        g_dwOptions = dwOptions;
        g_dwGuidanceDone = dwGuidanceDone;
        g_bNoGDIPlusRendering = bNoGDIPlusRendering;
        g_bWebAnySource = bWebAnySource;
        g_strCfgOverride = strCfgOverride;
        g_strWebBindAddress = strWebBindAddress;
        g_strWebHostNames = strWebHostNames;
        g_strWebSite = strWebSite;
    }
};

class Settings : public ::testing::Test
{
protected:
    // Built with the fixture, before SetUp overwrites the globals, and destroyed after TearDown,
    // so the restored values are the real earlier ones.
    const SavedSettingsGlobals m_saved;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Must be set before a test opens the app's key, since this variable leads the app to the
        // same file that Store() reads.
        qputenv("QVN4_REGISTRY", File().toUtf8());
        ResetGlobals();
    }
    void TearDown() override { qunsetenv("QVN4_REGISTRY"); }

    // Values no load would give, so that each default is seen being set.
    static void ResetGlobals()
    {
        // -7 differs from every default the load sets (250, 8080, 8 and 60), so a value the load
        // skips shows up as a failure.
        g_nZoneDelay = g_nWebPort = g_nFuzz = g_nMinSleep = -7;
        g_dwOptions = 0xDEAD;
        g_bNoGDIPlusRendering = -7;
        g_strCfgOverride = QStringLiteral("\\stale.cfg");
        g_dwGuidanceDone = 0x7FF;
        g_strWebBindAddress = QStringLiteral("stale");
        g_bWebAnySource = -7;
        g_strWebHostNames = QStringLiteral("stale");
        g_strWebSite = QStringLiteral("stale");
    }

    QString Folder() const { return m_dir.filePath(QStringLiteral("Norv")); }
    QString File() const { return Folder() + QStringLiteral("/Quilvane2.ini"); }
    // Gives a new key object on each call, so checks made after the app has closed its key do not
    // go through the app's own object.
    CRegistryKey Store() const { return CRegistryKey(File()); }

    // A file where the key's folder should be: the store can be neither opened nor written.
    void BlockTheKeyFolder() const
    {
        // Succeeds as well when the folder does not exist yet, so a test may block the store
        // before anything was written.
        ASSERT_TRUE(QDir(Folder()).removeRecursively());
        QFile blocker(Folder());
        // Opening for writing creates the file, and it stays after the QFile is gone. While it
        // takes up the folder's name, no ini file can exist below it.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    // The start-up's use of the settings: open, load (which writes back), close.
    BOOL Start(CQuilvane2App& app)
    {
        // EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(app.OpenRegistryKey());
        const BOOL result = app.LoadSettings();
        app.CloseRegistryKey();
        EXPECT_FALSE(app.m_hRegKey.has_value());
        return result;
    }

    QTemporaryDir m_dir;
};

// One row of the table: stored prepares the file, loaded checks memory after the start, and
// written checks the file afterwards. The members are std::function so that plain functions,
// lambdas and the capturing helpers below all fit.
struct SettingCase {
    const char* what;
    std::function<void(CRegistryKey&)> stored;
    std::function<void(const CQuilvane2App&)> loaded;
    std::function<void(const CRegistryKey&)> written;
};

// The fields of a slot that the settings fill.
struct SlotSettings {
    DWORD type;
    DWORD mode;
    QString port;
    DWORD txLo;
    DWORD txHi;
    DWORD rxLo;
    DWORD rxHi;
};

void ExpectSlot(const DONGLE_SLOT& slot, const SlotSettings& expected)
{
    EXPECT_EQ(slot.Type, expected.type);
    EXPECT_EQ(slot.RXMode, expected.mode);
    EXPECT_EQ(slot.Port, expected.port);
    EXPECT_EQ(slot.TXLoBand, expected.txLo);
    EXPECT_EQ(slot.TXHiBand, expected.txHi);
    EXPECT_EQ(slot.RXLoCfg, expected.rxLo);
    EXPECT_EQ(slot.RXHiCfg, expected.rxHi);
}

// Expects what a load from an empty store gives. The two TX bands default to 206 and 144 in each
// slot, even though the slot's type is 0.
void ExpectDefaultsLoaded(const CQuilvane2App& app)
{
    EXPECT_EQ(g_nZoneDelay, 250);
    EXPECT_EQ(g_nWebPort, 8080);
    EXPECT_EQ(g_nFuzz, 8);
    EXPECT_EQ(g_nMinSleep, 60);
    EXPECT_EQ(g_dwOptions, 0u);
    EXPECT_EQ(app.m_nFontScale, 0u);
    EXPECT_EQ(app.m_nFontScaleSaved, 0u);
    EXPECT_FALSE(app.m_learnModePassword.IsRequired());
    EXPECT_EQ(g_bNoGDIPlusRendering, 0);
    EXPECT_EQ(g_strCfgOverride, "");
    EXPECT_EQ(g_dwGuidanceDone, 0u);
    EXPECT_EQ(g_strWebBindAddress, "+");
    EXPECT_EQ(g_bWebAnySource, 0);
    EXPECT_EQ(g_strWebHostNames, "");
    EXPECT_EQ(g_strWebSite, "") << "no address made up";
    for (const DONGLE_SLOT& slot : app.m_aDongleSlots)
        ExpectSlot(slot, {0, 0, "", 206, 144, 0, 0});
}

// The load writes back just Option, FontScale and CfgOverride, plus Type, RXMode and Port for each
// slot. The other names checked here must stay absent, so a file without them goes on taking the
// program's defaults.
void ExpectDefaultsWritten(const CRegistryKey& key)
{
    EXPECT_EQ(key.QueryDword("Option"), 0u);
    EXPECT_EQ(key.QueryDword("FontScale"), 0u);
    EXPECT_EQ(key.QueryString("CfgOverride"), QString(""));
    for (const char* name : {"ZoneDelay", "WebPort", "Fuzz", "MinSleep", "LearnModePassword", "NoGDIPlusRendering"})
        EXPECT_FALSE(key.Exists(name)) << name << " is never written";
    for (int slot = 0; slot < kDongleSlotCount; ++slot) {
        // Subkeys are reached through CreateSubKey for reading too.
        const CRegistryKey dongle = key.CreateSubKey(Dongles(slot));
        EXPECT_EQ(dongle.QueryDword("Type"), 0u) << slot;
        EXPECT_EQ(dongle.QueryDword("RXMode"), 0u) << slot;
        EXPECT_EQ(dongle.QueryString("Port"), QString("")) << slot;
        for (const char* name : {"TXLoBand", "TXHiBand", "RXLoCfg", "RXHiCfg"})
            EXPECT_FALSE(dongle.Exists(name)) << name << " is never written";
    }
}

std::function<void(CRegistryKey&)> StoreCfg(const QString& name)
{
    // The name is captured by value because the returned function outlives this call; a reference
    // would dangle by the time the table runs.
    return [name](CRegistryKey& key) { key.SetString("CfgOverride", name); };
}

// The override the load keeps, and what it writes back.
std::function<void(const CQuilvane2App&)> LoadedCfg(const QString& name)
{
    return [name](const CQuilvane2App&) { EXPECT_EQ(g_strCfgOverride, name); };
}
std::function<void(const CRegistryKey&)> WrittenCfg(const QString& name)
{
    return [name](const CRegistryKey& key) { EXPECT_EQ(key.QueryString("CfgOverride"), name); };
}

std::function<void(CRegistryKey&)> StoreFontScale(DWORD scale)
{
    return [scale](CRegistryKey& key) { key.SetDword("FontScale", scale); };
}
std::function<void(const CQuilvane2App&)> LoadedFontScale(DWORD scale)
{
    // Both fields are checked: one is the scale in use, the other the one that gets saved. They
    // are equal right after a load and may differ once a dialog changes the saved one.
    return [scale](const CQuilvane2App& app) {
        EXPECT_EQ(app.m_nFontScale, scale);
        EXPECT_EQ(app.m_nFontScaleSaved, scale);
    };
}
std::function<void(const CRegistryKey&)> WrittenFontScale(DWORD scale)
{
    return [scale](const CRegistryKey& key) { EXPECT_EQ(key.QueryDword("FontScale"), scale); };
}

} // namespace

TEST_F(Settings, EdgeCasesOfTheStoredValues)
{
    const QString longPort = QStringLiteral("gateway-in-the-far-corner-of-the-house.example.net"); // 50 characters
    // One backslash, 254 letters and 4 characters of ending make 259, the longest name that stays.
    // Putting one more backslash in front gives the 260 that is emptied.
    const QString name259 = '\\' + QString(254, 'n') + ".cfg";
    // The rows share no state, since the loop below starts each from a removed file, reset globals
    // and a new app. A row can therefore be added or moved freely.
    const SettingCase cases[] = {
        {"no key at all: defaults, and the first start writes the key", [](CRegistryKey&) {}, ExpectDefaultsLoaded,
         ExpectDefaultsWritten},
        {"negative numbers are made positive",
         [](CRegistryKey& key) {
             // Read as signed 32-bit numbers these are -250 and -80, and the load drops the sign.
             // The file keeps the raw value, because neither setting is written back.
             key.SetDword("ZoneDelay", 0xFFFFFF06u);
             key.SetDword("WebPort", 0xFFFFFFB0u);
         },
         [](const CQuilvane2App&) {
             EXPECT_EQ(g_nZoneDelay, 250);
             EXPECT_EQ(g_nWebPort, 80);
         },
         [](const CRegistryKey& key) { EXPECT_EQ(key.QueryDword("ZoneDelay"), 0xFFFFFF06u) << "left as stored"; }},
        {"positive numbers are taken",
         [](CRegistryKey& key) {
             key.SetDword("ZoneDelay", 400);
             key.SetDword("WebPort", 80);
             // Becomes -1 as a signed number and stays negative: unlike ZoneDelay and WebPort,
             // Fuzz is not made positive. The 0 for MinSleep and the 2 for NoGDIPlusRendering are
             // also taken unchanged, not replaced by 60 or turned into 1.
             key.SetDword("Fuzz", 0xFFFFFFFFu);
             key.SetDword("MinSleep", 0);
             key.SetDword("NoGDIPlusRendering", 2);
             key.SetDword("Option", 0x208);
         },
         [](const CQuilvane2App&) {
             EXPECT_EQ(g_nZoneDelay, 400);
             EXPECT_EQ(g_nWebPort, 80) << "a stored port is taken as it is, also one below 1024";
             EXPECT_EQ(g_nFuzz, -1);
             EXPECT_EQ(g_nMinSleep, 0);
             EXPECT_EQ(g_bNoGDIPlusRendering, 2);
             EXPECT_EQ(g_dwOptions, 0x208u);
         },
         [](const CRegistryKey& key) { EXPECT_EQ(key.QueryDword("Option"), 0x208u); }},
        {"values of another type keep their defaults",
         [](CRegistryKey& key) {
             // Text is not converted even when it reads as a number, and four binary bytes are not
             // accepted as a number although the size fits.
             key.SetString("ZoneDelay", "500");
             key.SetBinary("Fuzz", QByteArray(4, '\x01'));
             key.SetString("Option", "1");
             key.SetString("FontScale", "2");
         },
         [](const CQuilvane2App& app) {
             EXPECT_EQ(g_nZoneDelay, 250);
             EXPECT_EQ(g_nFuzz, 8);
             EXPECT_EQ(g_dwOptions, 0u);
             EXPECT_EQ(app.m_nFontScale, 0u);
         },
         [](const CRegistryKey& key) {
             // Option is among the values written back, so the text "1" gives way to the number 0
             // after one start.
             EXPECT_EQ(key.QueryDword("Option"), 0u) << "written back with its own type";
             EXPECT_EQ(key.QueryDword("FontScale"), 0u);
         }},
        {"FontScale 4 stays", StoreFontScale(4), LoadedFontScale(4), WrittenFontScale(4)},
        {"FontScale 5 loads as 0 and 0 is written back", StoreFontScale(5), LoadedFontScale(0), WrittenFontScale(0)},
        {"FontScale 0xFFFFFFFF loads as 0", StoreFontScale(0xFFFFFFFFu), LoadedFontScale(0), WrittenFontScale(0)},
        {"CfgOverride ending in upper-case CFG stays", StoreCfg("\\Home.CFG"), LoadedCfg("\\Home.CFG"),
         WrittenCfg("\\Home.CFG")},
        {"CfgOverride in a subfolder stays", StoreCfg("\\UserConfigs\\Den.cfg"), LoadedCfg("\\UserConfigs\\Den.cfg"),
         WrittenCfg("\\UserConfigs\\Den.cfg")},
        {"CfgOverride ending in cfgx is emptied", StoreCfg("\\Home.cfgx"), LoadedCfg(""), WrittenCfg("")},
        {"CfgOverride with a colon is emptied", StoreCfg("C:\\Home.cfg"), LoadedCfg(""), WrittenCfg("")},
        {"CfgOverride with a forward slash is emptied", StoreCfg("\\a/Home.cfg"), LoadedCfg(""), WrittenCfg("")},
        {"CfgOverride with a wildcard is emptied", StoreCfg("\\*.cfg"), LoadedCfg(""), WrittenCfg("")},
        {"CfgOverride leading out of the data folder is emptied", StoreCfg("\\..\\..\\etc\\Home.cfg"), LoadedCfg(""),
         WrittenCfg("")},
        {"CfgOverride climbing back up through a subfolder is emptied", StoreCfg("\\Sub\\..\\..\\Home.cfg"),
         LoadedCfg(""), WrittenCfg("")},
        {"CfgOverride of 259 characters stays", StoreCfg(name259), LoadedCfg(name259), WrittenCfg(name259)},
        {"CfgOverride of 260 characters is emptied", StoreCfg('\\' + name259), LoadedCfg(""), WrittenCfg("")},
        {"CfgOverride of another type is emptied and written back as text",
         [](CRegistryKey& key) { key.SetDword("CfgOverride", 7); }, LoadedCfg(""), WrittenCfg("")},
        {"slot values are taken and the carriers restart from their defaults",
         [](CRegistryKey& key) {
             CRegistryKey slot = key.CreateSubKey(Dongles(3));
             slot.SetDword("Type", 13);
             slot.SetDword("RXMode", 2);
             slot.SetString("Port", "192.168.1.70");
             // A stored 0 for a TX band means its default: 206 here, and 144 for the TXHiBand of
             // slot 1 below. The 100 is taken as it is, and so are both RX values, including
             // 0xFFFFFFFF.
             slot.SetDword("TXLoBand", 0);
             slot.SetDword("TXHiBand", 100);
             slot.SetDword("RXLoCfg", 5);
             slot.SetDword("RXHiCfg", 0xFFFFFFFFu);
             key.CreateSubKey(Dongles(1)).SetDword("TXHiBand", 0);
         },
         [](const CQuilvane2App& app) {
             ExpectSlot(app.m_aDongleSlots[3], {13, 2, "192.168.1.70", 206, 100, 5, 0xFFFFFFFFu});
             EXPECT_EQ(app.m_aDongleSlots[1].TXHiBand, 144u);
             EXPECT_EQ(app.m_aDongleSlots[0].Type, 0u);
         },
         [](const CRegistryKey& key) {
             const CRegistryKey slot = key.CreateSubKey(Dongles(3));
             EXPECT_EQ(slot.QueryDword("Type"), 13u);
             EXPECT_EQ(slot.QueryDword("RXMode"), 2u);
             EXPECT_EQ(slot.QueryString("Port"), QString("192.168.1.70"));
             // The default 206 exists in memory only; the load does not write bands back, so the
             // stored 0 survives.
             EXPECT_EQ(slot.QueryDword("TXLoBand"), 0u) << "left as stored";
         }},
        {"the web server's access settings are taken",
         [](CRegistryKey& key) {
             // Spaces around the address and the site are trimmed. The list of host names is kept
             // as one string with its semicolon.
             key.SetString("WebBindAddress", " 192.168.1.5 ");
             key.SetDword("WebAnySource", 1);
             key.SetString("WebHostNames", "tv.lan;remote.lan");
             key.SetString("WebSite", " remote.example.net/help ");
         },
         [](const CQuilvane2App&) {
             EXPECT_EQ(g_strWebSite, "remote.example.net/help");
             EXPECT_EQ(g_strWebBindAddress, "192.168.1.5");
             EXPECT_EQ(g_bWebAnySource, 1);
             EXPECT_EQ(g_strWebHostNames, "tv.lan;remote.lan");
         },
         [](const CRegistryKey& key) { EXPECT_EQ(key.QueryDword("WebAnySource"), 1u) << "left as stored"; }},
        {"an empty bind address or one of another type binds every address",
         [](CRegistryKey& key) {
             // A single space is empty after trimming, so the address falls back to "+". The text
             // "1" is not a number here and leaves the flag at 0.
             key.SetString("WebBindAddress", " ");
             key.SetString("WebAnySource", "1");
         },
         [](const CQuilvane2App&) {
             EXPECT_EQ(g_strWebBindAddress, "+");
             EXPECT_EQ(g_bWebAnySource, 0);
         },
         [](const CRegistryKey&) {}},
        {"a port or host name of 40 characters or more is kept",
         [&](CRegistryKey& key) { key.CreateSubKey(Dongles(2)).SetString("Port", longPort); },
         [&](const CQuilvane2App& app) { EXPECT_EQ(app.m_aDongleSlots[2].Port, longPort); },
         [&](const CRegistryKey& key) {
             // The port is written back on each start, so a length limit in the load would destroy
             // the user's entry in the file too.
             EXPECT_EQ(key.CreateSubKey(Dongles(2)).QueryString("Port"), longPort) << "not erased at start";
         }},
    };
    for (const SettingCase& c : cases) {
        // Names the row in each failure message, since all rows fail at the same source lines.
        SCOPED_TRACE(c.what);
        QFile::remove(File());
        ResetGlobals();
        {
            // The block ends this key's life before the app opens the same file.
            CRegistryKey key = Store();
            c.stored(key);
        }
        // A new app for each row, so slots filled by an earlier row cannot pass for loaded ones.
        CQuilvane2App app;
        EXPECT_TRUE(Start(app));
        c.loaded(app);
        // Checked after Start has closed the app's key, so it sees what reached the store.
        c.written(Store());
    }
}

TEST_F(Settings, MalformedStoredValuesKeepTheirDefaults)
{
    // Opening a file does not create missing folders, so this has to come first.
    QDir().mkpath(Folder());
    QFile file(File());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written as raw text because the key's setters take typed values and would not give these
    // forms: letters that are not hex digits, nine hex digits where 32 bits hold eight, and a
    // number with no digits at all.
    file.write("[General]\nZoneDelay=dword:zz\nWebPort=port 17\nFontScale=dword:123456789\n"
               "[Dongles]\n0\\Type=dword:\n0\\TXLoBand=hex:01\n");
    // Flushes the buffered text to disk; the app would otherwise read an incomplete file.
    file.close();
    CQuilvane2App app;
    app.m_aDongleSlots[0].Type = 9; // a slot keeps Type and RXMode that do not read
    EXPECT_TRUE(Start(app));
    EXPECT_EQ(g_nZoneDelay, 250);
    EXPECT_EQ(g_nWebPort, 8080);
    EXPECT_EQ(app.m_nFontScale, 0u);
    EXPECT_EQ(app.m_aDongleSlots[0].Type, 9u);
    // Unlike Type, a band that does not read is set to its default instead of keeping what the
    // slot had.
    EXPECT_EQ(app.m_aDongleSlots[0].TXLoBand, 206u);
    // The write-back replaces the unreadable text with the kept 9, so the next start finds a
    // proper number.
    EXPECT_EQ(Store().CreateSubKey(Dongles(0)).QueryDword("Type"), 9u);
}

TEST_F(Settings, SavingWritesWhatTheDialogsChanged)
{
    CQuilvane2App app;
    Start(app);
    g_dwOptions = OPT_TRAY_ICON | OPT_WEB_SERVER;
    // Only the saved scale changes, as the one in use stays fixed while the program runs.
    app.m_nFontScaleSaved = 3;
    g_strCfgOverride = QStringLiteral("\\UserConfigs\\Kitchen.cfg");
    app.m_aDongleSlots[1].Type = 5;
    app.m_aDongleSlots[1].RXMode = 1;
    app.m_aDongleSlots[1].Port = QStringLiteral("/dev/ttyUSB1");
    // Changed to show that saving leaves the bands out; the file must not gain this value.
    app.m_aDongleSlots[1].TXLoBand = 99;
    // Start closed the key, and SaveSettings does not open it by itself.
    ASSERT_TRUE(app.OpenRegistryKey());
    EXPECT_TRUE(app.SaveSettings());
    app.CloseRegistryKey();

    const CRegistryKey key = Store();
    EXPECT_EQ(key.QueryDword("Option"), OPT_TRAY_ICON | OPT_WEB_SERVER);
    EXPECT_EQ(key.QueryDword("FontScale"), 3u);
    EXPECT_EQ(key.QueryString("CfgOverride"), QString("\\UserConfigs\\Kitchen.cfg"));
    const CRegistryKey slot = key.CreateSubKey(Dongles(1));
    EXPECT_EQ(slot.QueryDword("Type"), 5u);
    EXPECT_EQ(slot.QueryDword("RXMode"), 1u);
    EXPECT_EQ(slot.QueryString("Port"), QString("/dev/ttyUSB1"));
    EXPECT_FALSE(slot.Exists("TXLoBand"));

    CQuilvane2App next;
    Start(next);
    EXPECT_EQ(next.m_nFontScale, 3u) << "a new font scale takes effect at the next start";
    EXPECT_EQ(app.m_nFontScale, 0u);
}

TEST_F(Settings, NoKeyNoSettings)
{
    CQuilvane2App app;
    // No key was opened, so load and save both report failure instead of opening one. The failed
    // open further down must likewise leave the optional key empty.
    EXPECT_FALSE(app.LoadSettings());
    EXPECT_FALSE(app.SaveSettings());
    BlockTheKeyFolder();
    EXPECT_FALSE(app.OpenRegistryKey());
    EXPECT_FALSE(app.m_hRegKey.has_value());
}

TEST_F(Settings, AFailingWriteEndsSavingWithFalse)
{
    CQuilvane2App app;
    ASSERT_TRUE(app.OpenRegistryKey());
    ASSERT_TRUE(app.SaveSettings());
    // The key stays open while its folder is replaced, so an open key alone does not make a save
    // succeed. The save before this one shows that the same app could write until then.
    BlockTheKeyFolder();
    EXPECT_FALSE(app.SaveSettings());
    app.CloseRegistryKey();
}

TEST_F(Settings, TypeOverridesReplaceThePresetsWhereStored)
{
    {
        // Overrides are looked up by the slot's type number, so a slot of type 13 reads DTypes\13.
        // The PrePad stored under type 1 is there to show that it is not picked up.
        CRegistryKey types = Store().CreateSubKey("DTypes\\13");
        types.SetDword("RXStop", 20);
        types.SetString("Debloom", "5");
        Store().CreateSubKey("DTypes\\1").SetDword("PrePad", 3);
    }
    CQuilvane2App app;
    DONGLE_SLOT& slot = app.m_aDongleSlots[2];
    slot.Type = 13;
    // Stand for presets already in the slot; the call replaces only those with a stored value of
    // the right type, so RXStop goes from 5 to 20.
    slot.RXStop = 5;
    slot.Debloom = 0;
    slot.PrePad = 0;
    // Called without OpenRegistryKey: this method opens the key and closes it again by itself.
    app.LoadDongleTypeOverrides(slot);
    EXPECT_EQ(slot.RXStop, 20);
    EXPECT_EQ(slot.Debloom, 0) << "a value of another type leaves the preset";
    EXPECT_EQ(slot.PrePad, 0) << "another type's values do not apply";
    EXPECT_FALSE(app.m_hRegKey.has_value()) << "the key is closed again";

    BlockTheKeyFolder();
    // Set back from 20, so that an override still being applied would show.
    slot.RXStop = 5;
    app.LoadDongleTypeOverrides(slot);
    EXPECT_EQ(slot.RXStop, 5) << "without a key the presets stay";
}
