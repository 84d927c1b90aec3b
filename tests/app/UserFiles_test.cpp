/*
 * Checks how user-given text becomes file names, when a signal pak needs a question before it is
 * loaded, and what storing and loading such a pak does to buttons. The name and question tests run
 * tables of cases through single calls. The pak tests store one device's signals into a byte array
 * and load that into a second device. Two globals carry over between tests: g_iTypeCodeOther,
 * which one test replaces and puts back, and g_pArchive, which has to be null again after a load,
 * even a refused one.
 */
#include "app/UserFiles.h"

#include "ConfigFiles.h"
#include "drivers/ConstantTables.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

struct NameCase {
    const char* text;
    const char* expected;
};

struct ConfigNameCase {
    const char* chosen;
    const char* name; // null: refused
};

struct PakQuestionCase {
    int deviceType;
    const char* deviceName;
    int pakType;
    const char* pakName;
    bool asks;
};

// Differs from the 5, 6 and -1 used beside it, so only the rows that name kOther meet the rule for
// g_iTypeCodeOther.
constexpr int kOther = 58;

} // namespace

TEST(UserFileNames, SanitizeDropsWhatNoFileNameHoldsAndOuterSpaces)
{
    // Forbidden characters are removed, not replaced: "Living/Room: TV" loses its slash and colon
    // but keeps the inner space. A name made of nothing else comes out empty, which a caller has
    // to expect.
    const NameCase cases[] = {
        {"  Living/Room: TV  ", "LivingRoom TV"},
        {"<>/\\\":|*?", ""},
        {"DVD \"2\"?", "DVD 2"},
        {"\t Amp \n", "Amp"},
        {"Plain", "Plain"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(SanitizeFileName(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(UserFileNames, BackupNameIsTheConfigurationsStemWithTheDate)
{
    const QDate march5(2027, 3, 5);
    // The date is written as two digits each of year, month and day: 5 March 2027 gives 270305.
    EXPECT_EQ(BackupName("\\Quilvane.cfg", march5), "\\Quilvane_270305");
    // Only the last extension is cut, so "Work.v2.cfg" keeps ".v2", and the folder stays in front.
    EXPECT_EQ(BackupName("\\UserConfigs\\Work.v2.cfg", QDate(1999, 12, 31)), "\\UserConfigs\\Work.v2_991231");
    EXPECT_EQ(BackupName("\\Quilvane", march5), "\\Quilvane_270305");
    // A null date drops the underscore too, not just the digits.
    EXPECT_EQ(BackupName("\\Quilvane.cfg", QDate()), "\\Quilvane") << "an unformattable date adds nothing";
}

// Whatever the name field was given, the name stays inside "\UserConfigs".
TEST(UserFileNames, UserConfigNameKeepsOnlyTheFileName)
{
    // Backslashes separate folders just as slashes do, so "..\..\x.cfg" shrinks to "x.cfg". The
    // extension matches in either case and keeps its spelling, as "Den.CFG" shows; a bare ".cfg"
    // has no stem and is refused.
    const ConfigNameCase cases[] = {
        {"/home/u/Other/Work.cfg", "\\UserConfigs\\Work.cfg"},
        {"/data/UserConfigs/Den.CFG", "\\UserConfigs\\Den.CFG"},
        {"/data/UserConfigs/../x.cfg", "\\UserConfigs\\x.cfg"},
        {"/data/UserConfigs/..\\..\\x.cfg", "\\UserConfigs\\x.cfg"},
        {"C:\\Windows\\evil.cfg", "\\UserConfigs\\evil.cfg"},
        {"../x", nullptr},
        {"/data/UserConfigs/..", nullptr},
        {"/data/UserConfigs/", nullptr},
        {"", nullptr},
        {"/data/UserConfigs/.cfg", nullptr},
        {"/data/UserConfigs/Work.cfgx", nullptr},
        {"/data/UserConfigs/a:b.cfg", nullptr},
        {"/data/UserConfigs/Work.txt", nullptr},
    };
    const QTemporaryDir data;
    for (const ConfigNameCase& c : cases) {
        SCOPED_TRACE(c.chosen);
        const std::optional<QString> name = UserConfigName(QString::fromUtf8(c.chosen));
        // Has to be fatal: going on with an empty optional would dereference it below.
        ASSERT_EQ(name.has_value(), c.name != nullptr);
        if (c.name) {
            EXPECT_EQ(*name, QString::fromUtf8(c.name));
            EXPECT_TRUE(NameInsideFolder(data.path(), JoinPath(data.path(), *name)));
        }
    }
}

TEST(SignalPakQuestion, AsksForAnotherTypeOrAnOtherRowOfAnotherName)
{
    // Kept for the last line of the test. The loop uses EXPECT rather than ASSERT, so a failing
    // row cannot return early and leave kOther behind for later tests.
    const int other = g_iTypeCodeOther;
    g_iTypeCodeOther = kOther;
    // A device of type -1 takes a pak of type 5 unasked, while a device of type 5 asks about -1 or
    // 6. Equal types settle it whatever the names, except for kOther: there the names are compared
    // too, case included, so "box" onto "Box" asks.
    const PakQuestionCase cases[] = {
        {-1, "TV", 5, "Amp", false},
        {-1, "TV", -1, "TV", false},
        {5, "TV", -1, "TV", true},
        {5, "TV", 6, "TV", true},
        {5, "TV", 5, "Amp", false},
        {kOther, "Box", kOther, "box", true},
        {kOther, "Box", kOther, "Box", false},
        {kOther, "Box", 5, "Box", true},
    };
    for (const PakQuestionCase& c : cases) {
        EXPECT_EQ(SignalPakAsksFirst(c.deviceType, c.deviceName, c.pakType, c.pakName), c.asks)
            << c.deviceType << " " << c.deviceName << " <- " << c.pakType << " " << c.pakName;
    }
    g_iTypeCodeOther = other;
}

// Gives each test two fresh devices: source is stored into a pak, target is loaded from it.
class SignalPakTest : public ConfigFileTest
{
protected:
    // The key is what a pak finds its button by; the label plays no part in the match. A null hex
    // leaves the signal empty, as a button still to be trained has it.
    CUserButton* KeyButton(CIRDevice& device, const QString& label, int key, const char* hex)
    {
        CUserButton* button = AddButton(device, label);
        button->m_nFunctionKey = key;
        if (hex)
            button->m_sigCommand.SetData(QByteArray::fromHex(hex), 0, 0, 1);
        return button;
    }

    CIRDevice source;
    CIRDevice target;
};

// The layout: version, type, name, the keys, then the signals; read back it trains the buttons of matching keys.
TEST_F(SignalPakTest, RoundTripTrainsTheButtonsOfMatchingKeys)
{
    source.m_nDeviceType = 5;
    source.SetName("TV");
    KeyButton(source, "Power", 4, "0a14");
    KeyButton(source, "Mute", 9, "1e28");
    // Has a key but no signal, so it is left out and the count is 2, not 3.
    KeyButton(source, "Blank", 7, nullptr);
    int count = 0;
    const QByteArray pak = StoreSignalPak(source, &count);
    EXPECT_EQ(count, 2);
    ASSERT_GE(pak.size(), 12);
    // Two little-endian 32-bit numbers: 0x0153 is version 339, then comes device type 5.
    EXPECT_EQ(pak.left(8), QByteArray::fromHex("5301000005000000"));

    target.m_nDeviceType = 5;
    // Other labels and another order than in source, so matching by name or position would fail
    // here. Key 12 is not in the pak, and its button has to stay empty.
    CUserButton* mute = KeyButton(target, "Stumm", 9, nullptr);
    CUserButton* power = KeyButton(target, "An", 4, nullptr);
    CUserButton* other = KeyButton(target, "Input", 12, nullptr);
    int asked = 0;
    EXPECT_EQ(LoadSignalPak(target, pak, [&] { return ++asked, true; }), 2);
    EXPECT_EQ(asked, 0);
    QByteArray data;
    mute->m_sigCommand.GetData(data, 0);
    EXPECT_EQ(data, QByteArray::fromHex("1e28"));
    power->m_sigCommand.GetData(data, 0);
    EXPECT_EQ(data, QByteArray::fromHex("0a14"));
    EXPECT_TRUE(other->m_sigCommand.IsEmpty(0));
    EXPECT_EQ(g_pArchive, nullptr);
}

TEST_F(SignalPakTest, AnotherTypeAsksAndNoLeavesTheButtonsAlone)
{
    source.m_nDeviceType = -1;
    KeyButton(source, "Power", 4, "0a14");
    const QByteArray pak = StoreSignalPak(source);
    target.m_nDeviceType = 5;
    CUserButton* power = KeyButton(target, "Power", 4, nullptr);
    // A refusal returns -1, which sets it apart from a load that trained 0 buttons.
    EXPECT_EQ(LoadSignalPak(target, pak, [] { return false; }), -1);
    EXPECT_TRUE(power->m_sigCommand.IsEmpty(0));
    EXPECT_EQ(LoadSignalPak(target, pak, [] { return true; }), 1);
    EXPECT_FALSE(power->m_sigCommand.IsEmpty(0));
}

TEST_F(SignalPakTest, ADeviceWithoutSignalsWritesNothing)
{
    KeyButton(source, "Power", 4, nullptr);
    // Starts at a value no count can have, so the 0 below proves that the call wrote it.
    int count = -1;
    EXPECT_TRUE(StoreSignalPak(source, &count).isEmpty());
    EXPECT_EQ(count, 0);
}

// A newer format, keys and signals that do not pair, an entry that is no signal and a cut file are refused
// before any button changes.
TEST_F(SignalPakTest, DamagedOrNewerPaksAreRefused)
{
    KeyButton(source, "Power", 4, "0a14");
    const QByteArray good = StoreSignalPak(source);
    QByteArray newer = good;
    newer[0] = char(0x54); // 340
    QByteArray negative = good;
    // As a signed number this version is -1, which a check against the upper limit alone would let
    // through.
    negative.replace(0, 4, QByteArray::fromHex("ffffffff"));
    ButtonFile unpaired(339);
    // Two keys, 4 and 5, but a signal list of length 0.
    unpaired.Dw(339).Dw(DWORD(-1)).Str("TV").Count(2).Dw(4).Dw(5).Count(0);
    ButtonFile notSignal(339);
    notSignal.Dw(339).Dw(DWORD(-1)).Str("TV").Count(1).Dw(4).Count(1);
    // The lists pair up here, one key and one entry, but the entry is a device.
    WriteDevice(notSignal, StoredDevice{});
    notSignal.Count(0).Count(0).Count(0);
    const QByteArray cases[] = {newer, negative, unpaired.Data(), notSignal.Data(), good.left(good.size() - 3), {}};
    // Shares key 4 with the paks and serves all the cases, so a pak that got partly loaded would
    // show up as a trained button.
    CUserButton* power = KeyButton(target, "Power", 4, nullptr);
    for (const QByteArray& pak : cases) {
        SCOPED_TRACE(pak.toHex().left(40).toStdString());
        // The answer is yes throughout, so a refusal can only come from the data.
        EXPECT_THROW(LoadSignalPak(target, pak, [] { return true; }), CArchiveException);
        EXPECT_TRUE(power->m_sigCommand.IsEmpty(0));
        EXPECT_EQ(g_pArchive, nullptr);
    }
}
