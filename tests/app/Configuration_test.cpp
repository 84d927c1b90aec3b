#include "ConfigFiles.h"

#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/ResString.h"

#include "support/QtPrinters.h"

#include <QDateTime>
#include <QDir>
#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace
{

// A group with a frame on the device, or inside the parent group.
CButtonGroup* AddGroup(CIRDevice& device, CButtonGroup* parent = nullptr)
{
    auto* group = new CButtonGroup;
    group->SetDevice(&device);
    if (parent)
        parent->AddChild(group);
    else
        device.AddItem(group);
    group->SetupWindow(parent ? static_cast<CObject*>(parent) : &device, QStringLiteral("Pad"), WS_BORDER,
                       RECT{10, 10, 200, 150}, 0, 0);
    return group;
}

CUserButton* AddButton(CButtonGroup& group, const QString& label)
{
    return group.AddButton(label, 0, RECT{10, 10, 60, 40}, -1, -1, -1);
}

CUserButton* FirstButton(const CConfiguration& config)
{
    return dynamic_cast<CUserButton*>(config.m_pDevices.value(0)->GetItemAt(0));
}

// A button that counts how often a scan of the items it lies among asks it whether it holds an object.
class CScanCountingButton : public CUserButton
{
    DECLARE_SERIAL(CScanCountingButton)

public:
    BOOL Contains(CObject* object) override
    {
        ++scans;
        return CUserButton::Contains(object);
    }
    static inline qint64 scans = 0;
};
IMPLEMENT_SERIAL(CScanCountingButton, CUserButton, kCurrentSchema)

struct VersionCase {
    int version;
    LONG tab;          // the selected tab loaded
    qint64 reserved;   // the reserved time word loaded; 0: the current time kept
    bool colors;       // the custom colours were read
    bool panelSize;    // the stored panel size was applied
    bool scaleChanged; // g_bPanelScaleChanged after the load
    const char* moved; // the name the loaded file goes to
};

} // namespace

// One file at each threshold of the format: every field the version holds is read, and nothing more.
TEST_F(ConfigFileTest, EachVersionLoadsItsFields)
{
    const VersionCase cases[] = {
        {3, 3, 0, false, false, true, "OLDcfg"},
        {100, 100, 0, false, false, true, "OLDcfg"},
        {101, 2, 0, false, false, true, "OLDcfg"},
        {227, 2, 0, false, false, true, "OLDcfg"},
        {306, 2, 0, false, false, true, "OLDcfg"},
        {315, 2, 0, false, false, true, "OLDcfg"},
        {316, 2, 0x23456789, false, false, true, "OLDcfg"},
        {317, 2, 0x23456789, false, false, true, "OLDcfg"},
        {318, 2, 0x23456789, false, false, true, "OLDcfg"},
        {326, 2, 0x23456789, false, false, true, "OLDcfg"},
        {327, 2, 0x23456789, false, false, true, "OLDcfg"},
        {328, 2, 0x23456789, false, false, true, "OLDcfg"},
        {331, 2, 0x23456789, true, false, false, "OLDcfg"},
        {336, 2, 0x23456789, true, false, false, "OLDcfg"},
        {337, 2, 0x0000000123456789, true, false, false, "OLDcfg"},
        {338, 2, 0x0000000123456789, true, true, false, "OLDcfg"},
        {339, 2, 0x0000000123456789, true, true, false, "SAVcfg"},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.version);
        g_nPanelCx = 200;
        g_nPanelCy = 160;
        CConfiguration loaded;
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        Write("\\Quilvane.cfg", OneDeviceFile(c.version));
        QFile file(Path("\\Quilvane.cfg"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_EQ(loaded.LoadConfiguration(file), c.version);
        file.close();
        EXPECT_EQ(g_nConfigVersion, c.version);
        EXPECT_EQ(loaded.m_nSelectedTab, c.tab);
        if (c.reserved)
            EXPECT_EQ(loaded.m_tReserved, c.reserved);
        else
            EXPECT_GE(loaded.m_tReserved, before);
        EXPECT_EQ(loaded.m_acrCustomColors[0], c.colors ? COLORREF(0x0000FF) : COLORREF(0));
        EXPECT_EQ(g_nPanelCx, c.panelSize ? 240 : 200);
        EXPECT_EQ(g_nPanelCy, c.panelSize ? 180 : 160);
        EXPECT_EQ(bool(g_bPanelScaleChanged), c.scaleChanged);
        ASSERT_EQ(loaded.GetDeviceCount(), 1);
        EXPECT_EQ(loaded.GetDeviceName(0), "TV");
        ASSERT_EQ(loaded.m_pDevices[0]->GetItemCount(), 1);
        EXPECT_EQ(FirstButton(loaded)->m_strLabel, "Play");

        loaded.RenameConfiguration();
        EXPECT_EQ(Read(QStringLiteral("\\Quilvane.") + c.moved), OneDeviceFile(c.version));
        const QByteArray written = Read("\\Quilvane.cfg");
        ASSERT_GE(written.size(), 102);
        EXPECT_EQ(written.left(4), QByteArray::fromHex("53010000")) << "written anew in the current format";
        QFile::remove(Path(QStringLiteral("\\Quilvane.") + c.moved));
    }
}

TEST_F(ConfigFileTest, ReservedWordOfVersion336IsSignExtended)
{
    StoredHeader header;
    header.reserved = 0xFFFFFFFF;
    ASSERT_EQ(Load(OneDeviceFile(336, header)), 336);
    EXPECT_EQ(config.m_tReserved, -1);
}

TEST_F(ConfigFileTest, OtherStoredScaleMarksThePanelScaleChanged)
{
    StoredHeader header;
    header.scaleY = 1300;
    ASSERT_EQ(Load(OneDeviceFile(335, header)), 335);
    EXPECT_TRUE(g_bPanelScaleChanged);
}

struct StoredSizeCase {
    LONG cx, cy;       // stored
    int loaded;        // the version, -2 when refused
    int heldCx, heldY; // the panel size after the load
};

// A stored panel size is held to the shapes the window shape dialog makes of the 200 x 160 template; no size
// keeps the current one; a negative size is a damaged file.
TEST_F(ConfigFileTest, StoredPanelSizeIsHeldToTheShapesOffered)
{
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    const StoredSizeCase cases[] = {
        {240, 180, 339, 240, 180},  {30000000, 180, 339, 400, 180}, {240, 30000000, 339, 240, 500},
        {1, 1, 339, 160, 160},      {0, 0, 339, 200, 160},          {-1, 180, -2, 200, 160},
        {kMin, kMin, -2, 200, 160},
    };
    for (const StoredSizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy);
        g_nPanelDefaultCx = g_nPanelCx = 200;
        g_nPanelDefaultCy = g_nPanelCy = 160;
        StoredHeader header;
        header.panelCx = c.cx;
        header.panelCy = c.cy;
        EXPECT_EQ(Load(OneDeviceFile(339, header)), c.loaded);
        EXPECT_EQ(config.GetDeviceCount(), c.loaded < 0 ? 0 : 1);
        EXPECT_EQ(g_nPanelCx, c.heldCx);
        EXPECT_EQ(g_nPanelCy, c.heldY);
    }
}

// A button, a group and the group's button two billion units each way beyond a panel stored thirty million
// dialog units wide: all three cover the 400 x 180 panel the size is held to, and are written back so.
TEST_F(ConfigFileTest, StoredRectanglesAreHeldToThePanel)
{
    g_nPanelDefaultCx = 200;
    g_nPanelDefaultCy = 160;
    StoredHeader header;
    header.panelCx = 30000000;
    StoredLook far;
    far.rect = {-2000000000, -2000000000, 2000000000, 2000000000};
    ButtonFile f(339);
    WriteHeader(f, header);
    f.Count(1);
    const int tv = WriteDevice(f, StoredDevice{});
    f.Count(2);
    WriteButton(f, QStringLiteral("Play"), tv, tv, 0, "CUserButton", far);
    const auto child = [&](int group) { WriteButton(f, QStringLiteral("1"), group, tv, 0, "CUserButton", far); };
    WriteGroup(f, QStringLiteral("Pad"), tv, tv, 1, child, 0x04800000, "CButtonGroup", far.rect);
    WriteMiddle(f);
    WriteButtonLinks(f);
    WriteGroupLinks(f, 1);
    WriteDeviceLinkTail(f);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as stored" : "as written back");
        ASSERT_EQ(Load(pass == 0 ? f.Data() : Read("\\Quilvane.cfg")), 339);
        EXPECT_EQ(g_nPanelCx, 400);
        EXPECT_EQ(g_nPanelCy, 180);
        const CIRDevice* device = config.m_pDevices.value(0);
        ASSERT_TRUE(device);
        auto* button = dynamic_cast<CUserButton*>(device->GetItemAt(0));
        auto* group = dynamic_cast<CButtonGroup*>(device->GetItemAt(1));
        ASSERT_TRUE(button && group);
        auto* inner = dynamic_cast<CUserButton*>(group->GetItemAt(0));
        ASSERT_TRUE(inner);
        for (const RECT& layout : {button->m_rcLayout, group->m_rcLayout, inner->m_rcLayout})
            EXPECT_EQ(layout, (RECT{0, 0, 40000, 18000}));
        for (CQuilvaneButton* item : std::initializer_list<CQuilvaneButton*>{button, group, inner})
            EXPECT_EQ(item->GetLayoutRect(0), (RECT{0, 0, 600, 270})) << "pixels at 1.5 per dialog unit";
        ASSERT_EQ(config.SaveConfiguration(true), -1);
    }
}

// A new key function takes the first icon of its name, here the icon pack's first, by that icon's code.
TEST_F(ConfigFileTest, NewFunctionTakesAPackIconByItsCode)
{
    ASSERT_TRUE(ParseIconMap(&g_pPackIconMap, &g_nPackIconCount,
                             "<ol id=\"ResIconMap\"><li>Resource Name, Type Code</li><li>IDI_PACK_TIMER, 1</li></ol>"));
    const int version = Load(OneDeviceFile(339));
    ParseIconMap(&g_pPackIconMap, &g_nPackIconCount, {});
    ASSERT_EQ(version, 339);
    CUserButton* button = FirstButton(config);
    ASSERT_EQ(ButtonHost().GetIconCount(), 5) << "four own icons and the pack's";
    button->SetFunctionKey(1);
    EXPECT_EQ(button->m_nIcon, -2) << "Timer";
}

// Newer formats and damaged files are refused whole: nothing stays loaded, the file goes aside as the BADcfg
// copy and nothing is written in its place.
TEST_F(ConfigFileTest, NewerOrDamagedFileIsMovedAsideAsBad)
{
    QByteArray truncated = OneDeviceFile(339);
    truncated.chop(5);
    const QByteArray files[] = {QByteArray::fromHex("54010000") + OneDeviceFile(339).mid(4),
                                QByteArray::fromHex("ffffffff") + OneDeviceFile(339).mid(4), truncated};
    for (const QByteArray& bytes : files) {
        SCOPED_TRACE(bytes.left(4).toHex().toStdString());
        EXPECT_EQ(Load(bytes), -2);
        EXPECT_EQ(config.GetDeviceCount(), 0);
        g_nConfigVersion = -1;
        config.RenameConfiguration();
        EXPECT_EQ(Read("\\Quilvane.BADcfg"), bytes);
        EXPECT_FALSE(QFile::exists(Path("\\Quilvane.cfg")));
    }
}

// A damaged saved copy, opened because the configuration file was missing, is what goes aside.
TEST_F(ConfigFileTest, DamagedFallbackFileIsTheOneMovedAside)
{
    EXPECT_EQ(Load(QByteArray::fromHex("54010000"), "\\Quilvane.SAVcfg"), -2);
    g_nConfigVersion = -1;
    config.RenameConfiguration();
    EXPECT_FALSE(QFile::exists(Path("\\Quilvane.SAVcfg")));
    EXPECT_EQ(Read("\\Quilvane.BADcfg"), QByteArray::fromHex("54010000"));
}

// A good saved copy keeps its name; the configuration file is written beside it.
TEST_F(ConfigFileTest, LoadedSavedCopyStaysWhereItIs)
{
    ASSERT_EQ(Load(OneDeviceFile(339), "\\Quilvane.SAVcfg"), 339);
    config.RenameConfiguration();
    EXPECT_EQ(Read("\\Quilvane.SAVcfg"), OneDeviceFile(339));
    EXPECT_EQ(Read("\\Quilvane.cfg"), Read("\\Quilvane.SAVcfg"));
}

TEST_F(ConfigFileTest, EmptyConfigurationIsTheHeaderAndThreeEmptyLists)
{
    config.m_nSelectedTab = 1;
    config.m_tReserved = 0x0102030405060708;
    config.m_acrCustomColors[15] = 0x00ABCDEF;
    g_nPanelCx = 210;
    ASSERT_EQ(config.SaveConfiguration(true), -1);
    const QByteArray bytes = Read("\\Quilvane.cfg");
    ASSERT_EQ(bytes.size(), 102);
    CArchive ar(bytes);
    DWORD version = 0;
    LONG tab = 0;
    qint64 reserved = 0;
    ar >> version >> tab >> reserved;
    EXPECT_EQ(version, 339u);
    EXPECT_EQ(tab, 1);
    EXPECT_EQ(reserved, 0x0102030405060708);
    EXPECT_EQ(bytes.mid(76, 4), QByteArray::fromHex("efcdab00"));
    EXPECT_EQ(bytes.mid(80, 16), QByteArray::fromHex("d2000000a000000058020000b0040000"));
    EXPECT_EQ(bytes.mid(96), QByteArray(6, '\0'));
}

TEST_F(ConfigFileTest, SaveWritesNothingWhenNotAskedOrForbidden)
{
    EXPECT_EQ(config.SaveConfiguration(false), -1);
    EXPECT_FALSE(QFile::exists(Path("\\Quilvane.cfg")));
    g_bLearnMode = 1;
    g_bNoSave = true;
    EXPECT_EQ(config.SaveConfiguration(true), -1);
    EXPECT_FALSE(QFile::exists(Path("\\Quilvane.cfg")));
    g_bNoSave = false;
    EXPECT_EQ(config.SaveConfiguration(false), -1);
    g_bLearnMode = 0;
    EXPECT_TRUE(QFile::exists(Path("\\Quilvane.cfg")));
    EXPECT_TRUE(prompts.boxes.isEmpty());
}

// The disk refuses to let the file grow past 50 bytes while the save runs: the save is reported and the
// previous file stays whole, with no temporary file left behind.
TEST_F(ConfigFileTest, FailedWriteKeepsThePreviousFile)
{
    const QByteArray previous = OneDeviceFile(339);
    ASSERT_EQ(Load(previous), 339);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 50;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    config.SaveConfiguration(true);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(Read("\\Quilvane.cfg"), previous);
    ASSERT_EQ(prompts.boxes.size(), 1);
    EXPECT_TRUE(prompts.boxes[0].text.startsWith("An error occurred while writing"))
        << prompts.boxes[0].text.toStdString();
    EXPECT_EQ(QDir(g_strDataFolder).entryList(QDir::Files), QStringList{"Quilvane.cfg"});
}

TEST_F(ConfigFileTest, FileThatCannotBeCreatedIsReported)
{
    g_strConfigFile = QStringLiteral("\\missing\\Quilvane.cfg");
    EXPECT_EQ(config.SaveConfiguration(true), -1);
    ASSERT_EQ(prompts.boxes.size(), 1);
    EXPECT_TRUE(prompts.boxes[0].text.startsWith("An error occurred while writing"))
        << prompts.boxes[0].text.toStdString();
}

// Red, black, red again, white and a green with a bit above 24, then eleven empty slots.
TEST_F(ConfigFileTest, CustomColoursReloadPackedWithoutDuplicates)
{
    StoredHeader header;
    header.colors = {0x0000FF, 0x000000, 0x0000FF, 0xFFFFFF, 0x0100FF00};
    ASSERT_EQ(Load(OneDeviceFile(339, header)), 339);
    const std::array<COLORREF, kCustomColorCount> expected{0x0000FF, 0x00FF00};
    EXPECT_EQ(config.m_acrCustomColors, expected);
}

TEST_F(ConfigFileTest, AddCustomColor)
{
    EXPECT_TRUE(config.AddCustomColor(0x123456));
    const auto before = config.m_acrCustomColors;
    EXPECT_FALSE(config.AddCustomColor(0x123456)) << "already there";
    EXPECT_FALSE(config.AddCustomColor(0xFFFFFF)) << "white";
    EXPECT_FALSE(config.AddCustomColor(0x000000)) << "black";
    EXPECT_EQ(config.m_acrCustomColors, before);
    for (COLORREF c = 1; c < kCustomColorCount; ++c)
        EXPECT_TRUE(config.AddCustomColor(c));
    EXPECT_FALSE(config.AddCustomColor(0x777777)) << "full";
    EXPECT_EQ(config.m_acrCustomColors[15], 15u);
}

// Delay steps of a file before 327: the referenced one becomes a new step in its place, the unreferenced
// one goes.
TEST_F(ConfigFileTest, OldDelayStepsAreReplacedAndUnreferencedOnesDropped)
{
    int used = 0;
    const QByteArray bytes = OneDeviceFile(
        326, {}, [&](ButtonFile& f) { f.Count(1).Ref(used).Count(0); }, 2,
        [&](ButtonFile& f) {
            used = f.NewObject("CClickDelayButton");
            f.Str("IDI_CLICK_DELAY").Int64(90);
            f.NewObject("CClickDelayButton");
            f.Str("IDI_CLICK_DELAY").Int64(30);
        });
    ASSERT_EQ(Load(bytes), 326);
    ASSERT_EQ(config.m_pClickDelayButtons.size(), 1);
    auto* step = dynamic_cast<CClickDelayUserButton*>(config.m_pClickDelayButtons[0]);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->GetDelay(), 90);
    EXPECT_EQ(step->GetButtonStyle() & 0xFF, BS_ICON);
    CUserButton* play = FirstButton(config);
    ASSERT_EQ(play->m_macroSteps.GetSize(), 1);
    EXPECT_EQ(play->m_macroSteps.GetAt(0), step);
}

TEST_F(ConfigFileTest, UnreferencedDelayStepIsNotWrittenAgain)
{
    const QByteArray bytes = OneDeviceFile(339, {}, {}, 1, [](ButtonFile& f) {
        WriteButton(f, "0", 0, 0, 0, "CClickDelayUserButton");
        f.Int64(5);
    });
    ASSERT_EQ(Load(bytes), 339);
    EXPECT_TRUE(config.m_pClickDelayButtons.isEmpty());
    EXPECT_FALSE(config.StoreConfiguration().contains("CClickDelayUserButton"));
}

// Files before 320 kept delay steps only inside macros: they join the delay steps and are converted. Any
// other new object where a reference belongs is nobody's: the macro drops it.
TEST_F(ConfigFileTest, ObjectsNobodyOwnsAreAdoptedOrDropped)
{
    const QByteArray old = OneDeviceFile(317, {}, [](ButtonFile& f) {
        f.Count(1);
        f.NewObject("CClickDelayButton");
        f.Str("IDI_CLICK_DELAY").Int64(45);
    });
    ASSERT_EQ(Load(old), 317);
    ASSERT_EQ(config.m_pClickDelayButtons.size(), 1);
    CUserButton* play = FirstButton(config);
    ASSERT_EQ(play->m_macroSteps.GetSize(), 1);
    EXPECT_EQ(play->m_macroSteps.GetAt(0), config.m_pClickDelayButtons[0]);
    EXPECT_EQ(play->m_macroSteps.GetAt(0)->GetRuntimeClass(), RUNTIME_CLASS(CClickDelayUserButton));
    EXPECT_EQ(dynamic_cast<CClickDelayUserButton*>(play->m_macroSteps.GetAt(0))->GetDelay(), 45);

    CConfiguration fresh;
    const QByteArray stray = OneDeviceFile(339, {}, [](ButtonFile& f) {
        f.Count(1);
        WriteButton(f, "Ghost", 0, 0);
        f.Count(1).Word(0);
        WriteEmptyList(f);
    });
    Write("\\Quilvane.cfg", stray);
    QFile file(Path("\\Quilvane.cfg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(fresh.LoadConfiguration(file), 339);
    EXPECT_EQ(FirstButton(fresh)->m_macroSteps.GetSize(), 0);
    EXPECT_FALSE(fresh.StoreConfiguration().contains(QByteArray(reinterpret_cast<const char*>(u"Ghost"), 10)));
}

// Storing a macro keeps exactly the steps that the configuration holds, wherever they lie, as the test of
// ownership outside a save answers for each.
TEST_F(ConfigFileTest, SaveKeepsTheMacroStepsTheConfigurationHolds)
{
    auto* tv = new CIRDevice;
    auto* amp = new CIRDevice;
    config.m_pDevices = {tv, amp};
    CUserButton* macro = AddButton(*tv, "Macro");
    CButtonGroup* pad = AddGroup(*amp);
    CButtonGroup* inner = AddGroup(*amp, pad);
    auto* delay = new CClickDelayUserButton;
    config.m_pClickDelayButtons.append(delay);
    CDeviceDelayButton marker;
    CIRDevice elsewhere;
    CUserButton nowhere;
    struct Case {
        const char* what;
        CObject* step;
        bool kept;
    };
    const Case cases[] = {
        {"a button of the macro's device", AddButton(*tv, "Play"), true},
        {"a group of another device", pad, true},
        {"a button in a group", AddButton(*pad, "1"), true},
        {"a button in a group inside a group", AddButton(*inner, "2"), true},
        {"a delay step", delay, true},
        {"a device-wait marker", &marker, true},
        {"a button of a device the configuration does not hold", AddButton(elsewhere, "Stray"), false},
        {"a button on no device", &nowhere, false},
        {"the macro itself", macro, true},
    };
    QList<CObject*> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        macro->m_macroSteps.Add(c.step, 0);
        EXPECT_EQ(bool(config.IsButtonOwned(c.step, 1)), c.kept);
        if (c.kept)
            expected.append(c.step);
    }
    config.StoreConfiguration();
    QList<CObject*> kept;
    for (int i = 0; i < macro->m_macroSteps.GetSize(); ++i)
        kept.append(macro->m_macroSteps.GetAt(i));
    EXPECT_EQ(kept, expected);
}

// A delay step that only an activator list names is kept by the load as one that a macro names; one that
// nothing names goes.
TEST_F(ConfigFileTest, LoadKeepsDelayStepsAnyListNames)
{
    auto* tv = new CIRDevice;
    config.m_pDevices = {tv};
    CUserButton* macro = AddButton(*tv, "Macro");
    CUserButton* guarded = AddButton(*AddGroup(*tv), "Guarded");
    const CTimeSpan delays[] = {10, 20, 30};
    for (const CTimeSpan delay : delays) {
        auto* step = new CClickDelayUserButton;
        step->SetDelay(delay);
        config.m_pClickDelayButtons.append(step);
    }
    macro->m_macroSteps.Add(config.m_pClickDelayButtons[0], 0);
    guarded->m_activators.Add(config.m_pClickDelayButtons[2], 0);
    config.SaveConfiguration(true);

    CConfiguration loaded;
    QFile file(Path("\\Quilvane.cfg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(loaded.LoadConfiguration(file), kCurrentConfigVersion);
    QList<CTimeSpan> kept;
    for (CObject* step : std::as_const(loaded.m_pClickDelayButtons))
        kept.append(AsClickable(step)->GetDelay());
    EXPECT_EQ(kept, QList<CTimeSpan>({10, 30}));
}

// Two devices, the first with a button and a group of two, the second with a button and a state group, a macro of a
// delay step and buttons of both devices with their click codes, activators and a power-on button: saved back byte for
// byte.
TEST_F(ConfigFileTest, CurrentFileWithDevicesSavesBackIdentical)
{
    ButtonFile f(339);
    WriteHeader(f, {});
    f.Count(2);
    const int tv = WriteDevice(f, StoredDevice{});
    f.Count(2);
    const int play = WriteButton(f, QStringLiteral("Play"), tv, tv);
    int one = 0;
    int two = 0;
    WriteGroup(f, QStringLiteral("Pad"), tv, tv, 2, [&](int group) {
        one = WriteButton(f, QStringLiteral("1"), group, tv);
        two = WriteButton(f, QStringLiteral("2"), group, tv);
    });
    StoredDevice ampRows;
    ampRows.name = QStringLiteral("Amp");
    const int amp = WriteDevice(f, ampRows);
    f.Count(2);
    const int power = WriteButton(f, QStringLiteral("Power"), amp, amp);
    WriteStateGroup(f, QStringLiteral("Input"), amp, amp, 2);
    f.Count(0); // remote triggers
    f.Count(1);
    const int step = WriteButton(f, "0", 0, 0, 0, "CClickDelayUserButton");
    f.Int64(75);
    // TV: Play's macro and activators, the group's children and activators, no power-on button.
    f.Count(3).Ref(step).Ref(power).Ref(two).Count(3).Word(0).Word(3).Word(0x10);
    f.Count(1).Ref(one).Count(1).Word(0);
    WriteGroupLinks(f, 2);
    WriteDeviceLinkTail(f);
    // Amp: Power's links, the state group's with its clusters, the power-on button and an activator.
    WriteButtonLinks(f);
    WriteGroupLinks(f, 2);
    WriteEmptyList(f);
    f.Ref(power);
    f.Count(1).Ref(play).Count(1).Word(4);
    Q_UNUSED(amp);

    ASSERT_EQ(Load(f.Data()), 339);
    ASSERT_EQ(config.GetDeviceCount(), 2);
    ASSERT_EQ(config.m_pClickDelayButtons.size(), 1);
    EXPECT_EQ(FirstButton(config)->m_macroSteps.GetSize(), 3);
    ASSERT_EQ(config.SaveConfiguration(true), -1);
    EXPECT_EQ(Read("\\Quilvane.cfg"), f.Data());
}

// A load looks at each item of a panel a bounded number of times, however many the panel holds, on the panel
// itself and in a group: a scan of the panel for each item would make a large panel load in quadratic time.
TEST_F(ConfigFileTest, LoadLooksAtEachItemOfALargePanelABoundedNumberOfTimes)
{
    constexpr int kButtons = 2000;
    CRuntimeClass::Register(RUNTIME_CLASS(CScanCountingButton));
    QByteArray stored;
    {
        CConfiguration built;
        auto* tv = new CIRDevice;
        built.m_pDevices = {tv};
        CButtonGroup* pad = AddGroup(*tv);
        for (int i = 0; i < kButtons; ++i) {
            auto* button = new CScanCountingButton;
            button->SetDevice(tv);
            tv->AddItem(button);
            button->CreateButton(tv, QString::number(i), 0, RECT{30, 24, 90, 48}, -1, -1, -1);
            auto* child = new CScanCountingButton;
            child->SetDevice(tv);
            pad->AddChild(child);
            child->CreateButton(pad, QString::number(i), 0, RECT{10, 10, 60, 40}, -1, -1, -1);
        }
        stored = built.StoreConfiguration();
    }
    CScanCountingButton::scans = 0;
    ASSERT_EQ(Load(stored), kCurrentConfigVersion);
    ASSERT_EQ(config.m_pDevices.value(0)->GetItemCount(), kButtons + 1);
    EXPECT_EQ(dynamic_cast<CButtonGroup*>(config.m_pDevices[0]->GetItemAt(0))->GetButtonCount(), kButtons);
    EXPECT_LE(CScanCountingButton::scans, 2 * kButtons);
}
