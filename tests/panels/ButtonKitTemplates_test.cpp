#include "panels/ButtonKitTemplates.h"

#include "panels/ButtonGroup.h"
#include "panels/DialogUnits.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{
// Dialog base units of 6 x 13 pixels; panel units of 1.5 pixels, so the title band left out is 6 pixels.
constexpr QSize kBase(6, 13);
constexpr int kTrim = 6;

class KitTemplates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_nPanelScaleX = 600;
        g_nPanelScaleY = 1200;
    }
    void TearDown() override { SetKitGhostSource({}); }

    static int IndexOf(const QList<KitControl>& controls, int id)
    {
        for (int i = 0; i < controls.size(); ++i) {
            if (controls[i].id == id)
                return i;
        }
        return -1;
    }
    static QList<int> Ids(const QList<KitGhost>& ghosts)
    {
        QList<int> ids;
        for (const KitGhost& ghost : ghosts)
            ids.append(ghost.id);
        return ids;
    }
};

struct GroupCase {
    int id;
    QList<int> ghosts; // the ids of the ghosts a drag makes, the dragged control's first
    bool kitOnly;      // the larger templates lack it
};

const GroupCase kGroupCases[] = {
    {1029, {1029}, true},
    {1000, {1000, 1026, 1027}, false},
    {1131, {1131, 1099, 1100}, false},
    {1132, {1132, 1101, 1102}, false},
    {1197, {1197, 1011, 1003, 1004, 1005, 1006}, false},
    {1085, {1085, 1076, 1077, 1078, 1079, 1080, 1081, 1082, 1083, 1084, 1086, 1075, 1087}, false},
    {1198, {1198, 1036, 1028, 1037, 1032, 1030, 1033, 1035, 1031, 1034}, false},
    {1199, {1199}, true},
    {1001, {1001, 1038, 1039}, false},
};
} // namespace

// In every template each group box takes exactly its own controls, in the kit's order.
TEST_F(KitTemplates, EachGroupBoxTakesItsOwnControlsAtEverySize)
{
    for (int size = 0; size < kKitSizeCount; ++size) {
        const QList<KitControl> controls = KitTemplate(size, kBase, QPoint(300, 200));
        EXPECT_EQ(controls.size(), size == 0 ? 43 : 41) << "size " << size;
        for (const GroupCase& c : kGroupCases) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", control " << c.id);
            const int index = IndexOf(controls, c.id);
            if (c.kitOnly && size > 0) {
                EXPECT_EQ(index, -1);
                continue;
            }
            ASSERT_GE(index, 0);
            EXPECT_EQ(Ids(MakeKitGhosts(controls, index, kTrim)), c.ghosts);
        }
    }
}

struct GhostCase {
    int id;
    QString text;
    DWORD style;
    LONG userValue;
    RECT rect; // pixels, the kit's client origin at 0,0
};

// The dragged control's ghost: a pop-up without the child and visible bits; a group box gets a border, its id as
// user value, and without a text loses the title band.
const GhostCase kFirstGhosts[] = {
    {1029, "", WS_POPUP | WS_DISABLED | WS_TABSTOP | BS_MULTILINE, -1, RECT{30, 16, 72, 42}},
    {1199, "", WS_POPUP | WS_BORDER | WS_DISABLED | BS_GROUPBOX | BS_CENTER, 1199, RECT{89, 8 + kTrim, 165, 44}},
    {1131, "Power", WS_POPUP | WS_BORDER | WS_DISABLED | BS_GROUPBOX | BS_CENTER, 1131, RECT{83, 109, 126, 163}},
    {1198, "", WS_POPUP | WS_BORDER | BS_GROUPBOX, 1198, RECT{132, 128 + kTrim, 207, 203}},
};

TEST_F(KitTemplates, TheDraggedControlsGhost)
{
    const QList<KitControl> controls = KitTemplate(0, kBase);
    for (const GhostCase& c : kFirstGhosts) {
        SCOPED_TRACE(c.id);
        const QList<KitGhost> ghosts = MakeKitGhosts(controls, IndexOf(controls, c.id), kTrim);
        ASSERT_FALSE(ghosts.isEmpty());
        EXPECT_EQ(ghosts[0].text, c.text);
        EXPECT_EQ(ghosts[0].style, c.style);
        EXPECT_EQ(ghosts[0].userValue, c.userValue);
        EXPECT_EQ(ghosts[0].rect, c.rect);
    }
    EXPECT_TRUE(MakeKitGhosts(controls, -1, kTrim).isEmpty());
    EXPECT_TRUE(MakeKitGhosts(controls, int(controls.size()), kTrim).isEmpty());
}

// The controls inside a box keep their text, style and icon code, placed in the box ghost's client area (inside
// its one-pixel border).
TEST_F(KitTemplates, TheControlsInsideABox)
{
    const QList<KitControl> controls = KitTemplate(0, kBase);
    const QList<KitGhost> icons = MakeKitGhosts(controls, IndexOf(controls, 1000), kTrim);
    ASSERT_EQ(icons.size(), 3);
    // Box 1000 at (89, 44) trimmed to (89, 50), its client area from (90, 51); icon 1026 at (95, 55, 116, 75).
    EXPECT_EQ(icons[1].rect, (RECT{5, 4, 26, 24}));
    EXPECT_EQ(icons[1].text, "");
    EXPECT_EQ(icons[1].userValue, 14);
    EXPECT_EQ(icons[2].userValue, 7);
    EXPECT_EQ(icons[1].style, WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_ICON);

    const QList<KitGhost> power = MakeKitGhosts(controls, IndexOf(controls, 1131), kTrim);
    ASSERT_EQ(power.size(), 3);
    EXPECT_EQ(power[1].text, "0");
    EXPECT_EQ(power[2].text, "1");
    EXPECT_EQ(power[1].userValue, -1);
    EXPECT_EQ(power[1].style, WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_RADIOBUTTON | BS_PUSHLIKE);
}

struct PressCase {
    const char* what;
    QPoint dialogUnits;
    int id; // 0: nothing
};

const PressCase kPresses[] = {
    {"the plain button", {30, 15}, 1029},
    {"icon 14 inside box 1000 takes the box", {70, 40}, 1000},
    {"a key of the number pad takes the pad", {110, 60}, 1085},
    {"a state button takes its Power box", {65, 90}, 1131},
    {"the empty Group Box", {80, 15}, 1199},
    {"the kit's own background", {2, 2}, 0},
    {"between the boxes", {140, 130}, 0},
};

TEST_F(KitTemplates, APressTakesTheFirstControlUnderIt)
{
    const QList<KitControl> controls = KitTemplate(0, kBase);
    for (const PressCase& c : kPresses) {
        SCOPED_TRACE(c.what);
        const QPoint point(c.dialogUnits.x() * kBase.width() / 4, c.dialogUnits.y() * kBase.height() / 8);
        const int index = KitControlAt(controls, point);
        EXPECT_EQ(index < 0 ? 0 : controls[index].id, c.id);
    }
    QList<KitControl> hidden = controls;
    hidden[IndexOf(hidden, 1085)].visible = false;
    EXPECT_EQ(KitControlAt(hidden, QPoint(110 * 6 / 4, 60 * 13 / 8)), -1) << "a hidden control takes nothing";
}

struct IconCase {
    QSize client;
    int sizeIndex;
};

// The largest icon whose threshold (15, 23, 31, 47, 63, 95, 126) lies below the smaller side less 2.
const IconCase kIconCases[] = {
    {{40, 30}, 1}, {{25, 60}, 0},   {{26, 26}, 1},   {{33, 40}, 1},   {{34, 34}, 2},
    {{10, 10}, 0}, {{128, 128}, 5}, {{129, 200}, 6}, {{400, 300}, 6},
};

TEST_F(KitTemplates, IconSizeFollowsTheSmallerSide)
{
    for (const IconCase& c : kIconCases)
        EXPECT_EQ(KitIconSizeIndex(c.client), c.sizeIndex) << c.client.width() << " x " << c.client.height();
}

namespace
{
struct SizeCase {
    int size;
    RECT one;  // key "1"
    RECT zero; // key "0"
    RECT group;
};

// DejaVu Sans 8 has dialog base units of 7 x 13. At the kit's size, box 1085 lies at (154, 44), less the title
// band at (154, 50), its client area from (155, 51); key "1" at (161, 55, 184, 72) is (6, 4, 29, 21) there, on
// even pixels and even in size (6, 4, 30, 22). The rows and columns close up to 2 pixels each; the group gets
// the children's extent, the first child's offset and the border on both sides, the label room of 9 pixels
// given back.
const SizeCase kSizes[] = {
    {0, RECT{6, 4, 30, 22}, RECT{30, 54, 52, 70}, RECT{20, 30, 104, 115}},
    {1, RECT{6, 4, 32, 24}, RECT{32, 64, 58, 84}, RECT{20, 30, 112, 129}},
    {2, RECT{6, 6, 40, 32}, RECT{40, 84, 74, 110}, RECT{20, 30, 136, 157}},
    {3, RECT{6, 6, 50, 40}, RECT{50, 108, 94, 144}, RECT{20, 30, 166, 191}},
};

CButtonGroup* AddPad(CIRDevice& device, int keys)
{
    auto* pad = new CButtonGroup;
    pad->SetDevice(&device);
    device.AddItem(pad);
    pad->SetupWindow(&device, QString(), 0, RECT{20, 30, 100, 100}, kTemplateNumberPad, 0);
    for (int i = 0; i < keys; ++i)
        pad->AddButton(QString::number((i + 1) % 10), 0, RECT{}, -1, -1, -1);
    return pad;
}
} // namespace

TEST_F(KitTemplates, KitGroupsTakeTheTemplatesLayoutAtEachSize)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    ASSERT_EQ(DialogBaseUnits(font), QSize(7, 13));
    InstallKitGhostSource([font] { return font; });
    CIRDevice device;
    CButtonGroup* pad = AddPad(device, 12);
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.size);
        EXPECT_GE(pad->SetTemplateSize(c.size), 0);
        EXPECT_EQ(AsClickable(pad->GetItemAt(0))->GetLayoutRect(0), c.one);
        EXPECT_EQ(AsClickable(pad->GetItemAt(10))->GetLayoutRect(0), c.zero);
        EXPECT_EQ(pad->m_rcWindow, c.group);
    }
    EXPECT_EQ(pad->SetTemplateSize(0), 3);
    EXPECT_FALSE(KitGhostsOf(kKitPlainButton, 0)) << "a lone button is no group template";
    EXPECT_FALSE(KitGhostsOf(kKitEmptyGroupBox, 1)) << "the larger templates lack the empty box";
}

// A file older than 328 kept a ten-key pad; it gets the kit pad's blanks and the kit's layout.
TEST_F(KitTemplates, OlderFilesPadsGetTheKitsLayout)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    InstallKitGhostSource([font] { return font; });
    CIRDevice device;
    CButtonGroup* pad = AddPad(device, 10);
    device.UpgradeGroups();
    ASSERT_EQ(pad->GetButtonCount(), 12);
    EXPECT_EQ(AsClickable(pad->GetItemAt(10))->GetName(2), "0");
    EXPECT_EQ(AsClickable(pad->GetItemAt(9))->GetLayoutRect(0), (RECT{6, 54, 30, 70}));
    EXPECT_EQ(AsClickable(pad->GetItemAt(10))->GetLayoutRect(0), kSizes[0].zero);
    EXPECT_EQ(pad->m_rcWindow, kSizes[0].group);
}
