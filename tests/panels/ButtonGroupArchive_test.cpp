/*
 * Checks how button groups are read from and written to device files of different versions. The
 * first tests write a file row by row with DeviceWithGroup(), load it with Load() and compare the
 * group with what the rows held; later ones build a group in memory, store it and look at the
 * result or load the bytes again. A group's m_rcLayout is in panel units and its m_rcWindow in
 * pixels, so several expected numbers are conversions between the two. The panel scale and the
 * kit's ghost source are global, and the tests that change them put them back.
 */
#include "panels/ButtonGroup.h"
#include "panels/ButtonKitTemplates.h"
#include "panels/PanelGeometry.h"
#include "panels/StateGroup.h"

#include "PanelBuild.h"
#include "PanelFiles.h"
#include "panels/PanelClasses.h"
#include "support/QtPrinters.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Fixture for files with one device and one group on it. Rows must be written in the order the
// loader reads them: the objects first, nested from device to group to buttons, then the link
// blocks, with the group's ahead of the device's tail.
class GroupArchive : public ::testing::Test
{
protected:
    void SetUp() override { RegisterPanelClasses(); }

    // The device array with one device holding one group of buttons "1", "2" ..., and the link blocks.
    static std::unique_ptr<ButtonFile> DeviceWithGroup(int version, const QString& label, int buttons,
                                                       DWORD style = 0x04800000)
    {
        auto file = std::make_unique<ButtonFile>(version);
        ButtonFile& f = *file;
        f.Count(1);
        // Later rows refer to the device by this number; the group and each of its buttons are
        // given it.
        const int device = WriteDevice(f, StoredDevice{});
        f.Count(1);
        // The button rows lie inside the group's, so a callback writes them once the group has a
        // number of its own to hand on as their parent.
        WriteGroup(
            f, label, device, device, quint32(buttons),
            [&](int group) {
                for (int i = 0; i < buttons; ++i)
                    WriteButton(f, QString::number(i + 1), group, device);
            },
            style);
        // Before version 318 one more count stands between the items and the links; zero leaves
        // that list empty.
        if (version < 318)
            f.Count(0);
        WriteGroupLinks(f, buttons);
        WriteDeviceLinkTail(f);
        return file;
    }

    // The device and its group as loaded from the file.
    struct Loaded {
        // The group belongs to the device, so the plain pointer next to it must not be used once
        // this object is gone.
        std::unique_ptr<CIRDevice> device;
        CButtonGroup* group;
    };
    static Loaded Load(const std::unique_ptr<ButtonFile>& file) { return Load(*file); }
    static Loaded Load(const ButtonFile& f)
    {
        const QList<CIRDevice*> devices = LoadDevices(f.Data(), f.Version());
        // value(0) gives null for an empty list, so a file that yields no device ends in the
        // failed check below and not in an access past the end.
        Loaded loaded{std::unique_ptr<CIRDevice>(devices.value(0)), nullptr};
        if (loaded.device)
            loaded.group = dynamic_cast<CButtonGroup*>(loaded.device->GetItemAt(0));
        // GoogleTest's ASSERT_ macros need a function returning void, so a missing group is only
        // recorded here and the caller still gets the null pointer.
        EXPECT_NE(loaded.group, nullptr);
        return loaded;
    }

    ButtonFileEnvironment env;
    PanelHost host;
};

} // namespace

// The rows of the current version, written by hand from the layout, load and store back byte for byte.
TEST_F(GroupArchive, CurrentRowsLoadAndStoreBackUnchanged)
{
    const auto f = DeviceWithGroup(339, "Keys", 2);
    Loaded loaded = Load(f);
    host.devices = {loaded.device.get()};
    EXPECT_TRUE(SameBytes(StoreDevices(host.devices), f->Data()));
    EXPECT_EQ(loaded.group->m_strLabel, "Keys");
    EXPECT_EQ(loaded.group->m_rcLayout, (RECT{20, 20, 200, 120}));
    EXPECT_EQ(loaded.group->GetDevice(), loaded.device.get());
    EXPECT_EQ(loaded.group->GetParentView(), loaded.device.get());
    EXPECT_EQ(loaded.group->GetTemplateId(), 0) << "stored, not derived";
    // MakeButtonFonts() returns 24 fonts, so 23 is the last index and this limit shuts none of
    // them out.
    EXPECT_EQ(loaded.group->GetTextSizeLimit(), 23);
}

TEST_F(GroupArchive, FilesBefore328TellTheKitTemplateByTheNumberOfChildren)
{
    // Before 328 the counts 2, 5 and 10 each stand for a template and the other counts tried, 0
    // and 4, give 0. The last row is the boundary: at 328 five buttons no longer make a
    // five-button row, because the stored id is taken.
    const struct {
        int version;
        int buttons;
        int templateId;
    } cases[] = {{320, 5, kTemplateFiveButtonRow}, {320, 4, 0}, {320, 2, kTemplateTwoButtons},
                 {327, 10, kTemplateNumberPad},    {320, 0, 0}, {328, 5, 0}};
    for (const auto& c : cases) {
        Loaded loaded = Load(DeviceWithGroup(c.version, "G", c.buttons));
        EXPECT_EQ(loaded.group->GetTemplateId(), c.templateId) << c.version << " with " << c.buttons;
        EXPECT_EQ(loaded.group->GetButtonCount(), c.buttons);
    }
}

TEST_F(GroupArchive, OldNumberPadIsUpgradedToTheKitPad)
{
    Loaded loaded = Load(DeviceWithGroup(327, "Numbers", 10));
    // The fix adds a button without a name at index 9 and another at index 11. The old tenth
    // button, written with the label "10", therefore moves from index 9 to index 10.
    loaded.group->FixNumberPad();
    ASSERT_EQ(loaded.group->GetButtonCount(), 12);
    EXPECT_EQ(AsClickable(loaded.group->GetItemAt(9))->GetName(-1), "");
    EXPECT_EQ(AsClickable(loaded.group->GetItemAt(10))->GetName(-1), "10");
    EXPECT_EQ(AsClickable(loaded.group->GetItemAt(11))->GetName(-1), "");
}

TEST_F(GroupArchive, Version227GroupsHaveNoDeviceUntilAttached)
{
    Loaded loaded = Load(DeviceWithGroup(227, "G", 2));
    EXPECT_EQ(loaded.group->GetDevice(), nullptr);
    auto* child = dynamic_cast<CUserButton*>(loaded.group->GetItemAt(0));
    EXPECT_EQ(child->GetDevice(), loaded.device.get()) << "buttons always stored their device";
    EXPECT_EQ(child->GetParentView(), loaded.group);
    // Up to here only the buttons know the device; attaching hands it on to the group.
    loaded.device->AttachGroups();
    EXPECT_EQ(loaded.group->GetDevice(), loaded.device.get());

    // From 228 on the group has its device straight after loading. The temporary Loaded, and with
    // it the group, lives until the end of this statement.
    EXPECT_NE(Load(DeviceWithGroup(228, "G", 2)).group->GetDevice(), nullptr);
}

TEST_F(GroupArchive, LabelDecidesTheLabelRoomAndTheMeasuringTextIsNoLabel)
{
    Loaded measuring = Load(DeviceWithGroup(339, "ButtonGroup Label Max Space Allocation", 1));
    EXPECT_EQ(measuring.group->m_strLabel, "");
    EXPECT_FALSE(measuring.group->m_bLabelShown);
    EXPECT_EQ(measuring.group->m_rcLayout, (RECT{20, 20, 200, 120})) << "no room is taken off";
    EXPECT_TRUE(Load(DeviceWithGroup(339, "Keys", 1)).group->m_bLabelShown);
    EXPECT_FALSE(Load(DeviceWithGroup(339, "", 1)).group->m_bLabelShown);
}

TEST_F(GroupArchive, LoadedGroupsHaveAFrameAndFilesBefore307StoredPixels)
{
    Loaded old = Load(DeviceWithGroup(306, "G", 1, 0));
    EXPECT_EQ(old.group->m_dwStyle, WS_CLIPSIBLINGS | WS_BORDER);
    // Pixels become panel units at 40000 per 600 across and 80000 per 1200 down: 20 gives 1333,
    // 200 gives 13333 and 120 gives 8000, with fractions dropped.
    EXPECT_EQ(old.group->m_rcLayout, (RECT{1333, 1333, 13333, 8000}));
    // PanelUnitsToPixels() converts in place, so it works on a copy and the group's layout stays
    // as loaded.
    RECT window = old.group->m_rcLayout;
    PanelUnitsToPixels(window);
    EXPECT_EQ(old.group->m_rcWindow, window);

    // From 307 on the stored numbers are panel units already and come through unconverted.
    Loaded panelUnits = Load(DeviceWithGroup(307, "G", 1, 0));
    EXPECT_EQ(panelUnits.group->m_rcLayout, (RECT{20, 20, 200, 120}));
}

TEST_F(GroupArchive, LinkPassReadsChildrenFrom210AndActivatorsFrom336)
{
    // Each version sits at an edge: 209 is the last without the buttons' link blocks, 335 the last
    // without activators and 336 the first with them. A block read or skipped at the wrong version
    // would shift all the reading after it.
    for (const int version : {209, 335, 336}) {
        ButtonFile f(version);
        f.Count(1);
        const int device = WriteDevice(f, StoredDevice{});
        f.Count(1);
        int button = 0;
        WriteGroup(f, "G", device, device, 1, [&](int group) { button = WriteButton(f, "A", group, device); });
        if (version < 318)
            f.Count(0);
        if (version >= 210)
            WriteButtonLinks(f);
        // A list of one activator that names the button by its number, followed by a counted list
        // with the single word 3.
        if (version >= 336)
            f.Count(1).Ref(button).Count(1).Word(3);
        WriteDeviceLinkTail(f);
        Loaded loaded = Load(f);
        // Load() only records a missing group, so the test has to stop here before it uses the
        // pointer.
        ASSERT_NE(loaded.group, nullptr) << version;
        const CUserButtonArray& activators = loaded.group->m_aActivators;
        ASSERT_EQ(activators.GetSize(), version >= 336 ? 1 : 0) << version;
        if (version >= 336) {
            EXPECT_EQ(activators.GetAt(0), loaded.group->GetItemAt(0));
        }
    }
}

TEST_F(GroupArchive, StoringCarriesRealMovesOfTheWindowIntoTheLayout)
{
    CIRDevice device;
    CButtonGroup* group = AddGroup(device, "G", {30, 24, 60, 48});
    // One pixel to the right of the layout. Storing leaves the layout alone, since a difference
    // this small can come from converting units to pixels and back.
    group->m_rcWindow = RECT{31, 24, 61, 48};
    StoreObject(device);
    EXPECT_EQ(group->m_rcLayout, (RECT{2000, 1600, 4000, 3200})) << "one pixel is rounding";
    // Two pixels are a real move: 32 * 40000 / 600 gives 2133 and 62 gives 4133, while the
    // untouched top and bottom keep 1600 and 3200.
    group->m_rcWindow = RECT{32, 24, 62, 48};
    StoreObject(device);
    EXPECT_EQ(group->m_rcLayout, (RECT{2133, 1600, 4133, 3200}));
}

// A file saved at other panel scale factors has its kit groups laid out again from the kit at their size; a free
// group, or a file of this scale, keeps the stored places.
TEST_F(GroupArchive, AnotherPanelScaleLaysKitGroupsOutAgain)
{
    InstallKitGhostSource([] { return QFont(QStringLiteral("DejaVu Sans"), 8); });
    const struct {
        const char* what;
        int templateId;
        BOOL scaleChanged;
        bool relaid;
    } cases[] = {
        {"a kit group at another scale", kTemplateTwoButtons, 1, true},
        {"a kit group at this scale", kTemplateTwoButtons, 0, false},
        {"a free group at another scale", 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CIRDevice device;
        auto* group = new CButtonGroup;
        group->SetDevice(&device);
        device.AddItem(group);
        group->SetupWindow(&device, QString(), WS_BORDER, RECT{20, 20, 240, 200}, c.templateId, 2);
        group->AddButton("Up", 0, RECT{10, 20, 110, 80}, -1, -1, -1);
        group->AddButton("Down", 0, RECT{10, 90, 110, 150}, -1, -1, -1);
        // Stored before SetTemplateSize() below, so the file holds the places given by hand.
        const QByteArray bytes = StoreDevices({&device});
        QList<RECT> stored; // in pixels as loading gives them back
        for (int i = 0; i < 2; ++i) {
            RECT rect = dynamic_cast<CUserButton*>(group->GetItemAt(i))->m_rcLayout;
            PanelUnitsToPixels(rect);
            stored.append(rect);
        }
        // The group in memory is now laid out by the kit at the stored size; its places are what a
        // relaid group has to show after loading.
        group->SetTemplateSize(2);

        // The flag is up only during the load and is cleared before the first ASSERT_, so a
        // failing case cannot leave it set for other tests.
        g_bPanelScaleChanged = c.scaleChanged;
        const std::unique_ptr<CIRDevice> loaded(LoadDevices(bytes).value(0));
        g_bPanelScaleChanged = 0;
        ASSERT_TRUE(loaded);
        auto* loadedGroup = dynamic_cast<CButtonGroup*>(loaded->GetItemAt(0));
        ASSERT_TRUE(loadedGroup);
        EXPECT_EQ(loadedGroup->m_nTemplateSize, 2);
        for (int i = 0; i < 2; ++i) {
            const RECT relaid = AsClickable(group->GetItemAt(i))->GetLayoutRect(0);
            if (c.relaid) {
                // Without this difference the comparison below could not tell a relaid group from
                // one that kept its stored places.
                EXPECT_NE(relaid, stored[i]) << i << ": the kit places it elsewhere";
            }
            EXPECT_EQ(AsClickable(loadedGroup->GetItemAt(i))->GetLayoutRect(0), c.relaid ? relaid : stored[i]) << i;
        }
    }
    SetKitGhostSource({});
}

namespace
{
// Each state inside the group's area and as large as the first, the states one step apart without overlapping.
void ExpectStatesInsideAndAlike(CButtonGroup& group, const std::string& what)
{
    const int count = group.GetButtonCount();
    // The states' rectangles are relative to the group, so the area starts at 0, 0 whatever the
    // group's place on the panel. The group must have at least two states, as the second one sets
    // the step.
    const RECT area{0, 0, group.m_rcWindow.right - group.m_rcWindow.left,
                    group.m_rcWindow.bottom - group.m_rcWindow.top};
    const RECT first = AsClickable(group.GetItemAt(0))->GetLayoutRect(0);
    const RECT second = AsClickable(group.GetItemAt(1))->GetLayoutRect(0);
    for (int i = 0; i < count; ++i) {
        const RECT state = AsClickable(group.GetItemAt(i))->GetLayoutRect(0);
        EXPECT_TRUE(state.left >= area.left && state.top >= area.top && state.right <= area.right &&
                    state.bottom <= area.bottom)
            << what << ": state " << i << " " << ::testing::PrintToString(state) << " lies outside "
            << ::testing::PrintToString(area);
        // The kit's two states may differ by its rounding to even pixels.
        EXPECT_LE(std::abs((state.right - state.left) - (first.right - first.left)), 2) << what << ": state " << i;
        EXPECT_LE(std::abs((state.bottom - state.top) - (first.bottom - first.top)), 2) << what << ": state " << i;
        // The step from the first state to the second must repeat exactly: with lefts of 10 and 54
        // the third state has to start at 98.
        EXPECT_EQ(state.left - first.left, i * (second.left - first.left)) << what << ": state " << i;
        EXPECT_EQ(state.top - first.top, i * (second.top - first.top)) << what << ": state " << i;
    }
    // One direction is enough: states in a column share their left edge and are kept apart by the
    // vertical step alone.
    EXPECT_TRUE(std::abs(second.left - first.left) >= first.right - first.left ||
                std::abs(second.top - first.top) >= first.bottom - first.top)
        << what << ": the states overlap";
}
} // namespace

// A kit state group of four states, upright and across: at every kit size, after the upgrade of an old file and
// after a load at another panel scale, the states past the template's two follow them, inside the group.
TEST_F(GroupArchive, AStateGroupOfFourStatesKeepsEveryStateInsideAndAlike)
{
    InstallKitGhostSource([] { return QFont(QStringLiteral("DejaVu Sans"), 8); });
    for (const int templateId : {1131, 1132}) {
        const std::string kit = "template " + std::to_string(templateId);
        CIRDevice device;
        auto* group = new CStateGroup;
        group->SetDevice(&device);
        device.AddItem(group);
        group->SetupWindow(&device, QStringLiteral("Power"), WS_BORDER, RECT{20, 20, 100, 100}, templateId, 0);
        for (int i = 0; i < 4; ++i)
            group->AddButton(QString::number(i), 0, RECT{4, 10 + 24 * i, 28, 30 + 24 * i}, -1, -1, -1);
        // Starts at the largest size, drops to the smallest and grows again, so the layout is
        // tried in both directions.
        for (const int size : {3, 0, 1, 2}) {
            ASSERT_GE(group->SetTemplateSize(size), 0) << kit;
            ExpectStatesInsideAndAlike(*group, kit + " at size " + std::to_string(size));
        }

        // Puts the last state out of line and at another size, so the upgrade has something to
        // repair.
        AsClickable(group->GetItemAt(3))->SetLayoutRect(RECT{0, 0, 10, 10});
        device.UpgradeGroups();
        ExpectStatesInsideAndAlike(*group, kit + " upgraded");
        group->SetTemplateSize(2);

        const QByteArray bytes = StoreDevices({&device});
        // The load runs under a scale other than the usual 600 and 1200. Scale and flag are put
        // back before anything is asserted, so the rest of the run sees the usual values.
        g_nPanelScaleX = 700;
        g_nPanelScaleY = 1400;
        g_bPanelScaleChanged = 1;
        const std::unique_ptr<CIRDevice> loaded(LoadDevices(bytes).value(0));
        g_bPanelScaleChanged = 0;
        g_nPanelScaleX = 600;
        g_nPanelScaleY = 1200;
        ASSERT_TRUE(loaded);
        auto* loadedGroup = dynamic_cast<CStateGroup*>(loaded->GetItemAt(0));
        ASSERT_TRUE(loadedGroup);
        ASSERT_EQ(loadedGroup->GetButtonCount(), 4);
        ExpectStatesInsideAndAlike(*loadedGroup, kit + " loaded at another scale");
    }
    SetKitGhostSource({});
}
