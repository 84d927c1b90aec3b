/*
 * Turns a table of dialog-unit rectangles into controls in pixels, and controls into ghosts.
 * KitTemplate takes one size's column of the table and maps it with the font's base units;
 * MakeKitGhosts picks a control and, for a group box, what lies inside it; KitLayoutOf reduces
 * that list to the rectangles a group is laid out from. KitGhostsAt runs the three for a template
 * id and is what InstallKitGhostSource registers. Nothing is cached, so a call follows the font
 * and panel scale of that moment. Row order matters: hit testing takes the first match, and ghosts
 * keep the order.
 */
#include "panels/ButtonKitTemplates.h"

#include "panels/ButtonGroup.h"
#include "panels/DialogUnits.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"
#include "platform/MulDiv.h"

#include <array>
#include <optional>

namespace
{
// The kind sets the style bits through StyleOf; Icon also makes KitTemplate read the text as an
// icon code. EnabledBox is the one kind whose controls are not disabled.
enum class Kind { MultiLine, Icon, Text, State, Box, CentredBox, EnabledBox };

// x, y, width, height in dialog units; a width of 0 where the dialog lacks the control.
struct DluRect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

struct Row {
    int id;
    Kind kind;
    const char16_t* text;
    // Indexed by size, 0 to 3. An empty entry has a width of 0, which KitTemplate skips, so the
    // kit-only rows 1029 and 1199 are missing from sizes 1 to 3.
    std::array<DluRect, kKitSizeCount> rects; // "Button Kit", "Button Template M", "L", "XL"
};

// The kit's controls in its child-window order. Each group box precedes the controls inside it, so a press
// anywhere in a box takes the whole group. The larger templates hold the same controls in another order, but
// within each box in this one, which is all that their use as layout sources reads.
// clang-format off
const Row kRows[] = {
    {1029, Kind::MultiLine,  u"Button",    {{{20, 10, 28, 16}, {}, {}, {}}}},
    {1000, Kind::Box,        u"",          {{{59, 27, 22, 34}, {92, 117, 27, 44}, {143, 157, 32, 54}, {193, 194, 40, 67}}}},
    {1026, Kind::Icon,       u"14",        {{{63, 34, 14, 12}, {96, 124, 19, 16}, {147, 165, 24, 21}, {197, 202, 31, 27}}}},
    {1027, Kind::Icon,       u"7",         {{{63, 46, 14, 12}, {96, 141, 19, 16}, {147, 186, 24, 21}, {197, 230, 31, 27}}}},
    {1131, Kind::CentredBox, u"Power",     {{{55, 67, 29, 33}, {83, 71, 31, 39}, {100, 90, 35, 46}, {123, 129, 43, 57}}}},
    {1099, Kind::State,      u"0",         {{{59, 77, 21, 10}, {87, 81, 23, 12}, {104, 100, 27, 16}, {127, 139, 35, 21}}}},
    {1100, Kind::State,      u"1",         {{{59, 87, 21, 10}, {87, 94, 23, 12}, {104, 117, 27, 16}, {127, 161, 35, 21}}}},
    {1132, Kind::CentredBox, u"Power",     {{{15, 70, 36, 25}, {11, 74, 47, 30}, {11, 90, 53, 35}, {12, 122, 71, 41}}}},
    {1101, Kind::State,      u"0",         {{{19, 80, 14, 12}, {15, 84, 19, 16}, {14, 100, 24, 21}, {16, 132, 31, 27}}}},
    {1102, Kind::State,      u"1",         {{{33, 80, 14, 12}, {35, 84, 19, 16}, {38, 100, 24, 21}, {48, 132, 31, 27}}}},
    {1197, Kind::Box,        u"",          {{{5, 103, 80, 23}, {16, 169, 108, 28}, {9, 179, 128, 32}, {9, 225, 168, 38}}}},
    {1011, Kind::Icon,       u"12",        {{{10, 110, 14, 12}, {20, 177, 19, 16}, {13, 186, 24, 21}, {13, 233, 31, 27}}}},
    {1003, Kind::Icon,       u"11",        {{{24, 110, 14, 12}, {40, 177, 19, 16}, {37, 186, 24, 21}, {45, 233, 31, 27}}}},
    {1004, Kind::Icon,       u"10",        {{{38, 110, 14, 12}, {60, 177, 19, 16}, {61, 186, 24, 21}, {77, 233, 31, 27}}}},
    {1005, Kind::Icon,       u"13",        {{{52, 110, 14, 12}, {80, 177, 19, 16}, {85, 186, 24, 21}, {109, 233, 31, 27}}}},
    {1006, Kind::Icon,       u"8",         {{{66, 110, 14, 12}, {100, 177, 19, 16}, {109, 186, 24, 21}, {141, 233, 31, 27}}}},
    {1085, Kind::Box,        u"",          {{{88, 27, 50, 53}, {5, 3, 55, 62}, {7, 5, 67, 75}, {7, 5, 85, 99}}}},
    {1076, Kind::Text,       u"1",         {{{92, 34, 13, 10}, {9, 10, 15, 12}, {11, 13, 19, 16}, {11, 13, 25, 21}}}},
    {1077, Kind::Text,       u"2",         {{{106, 34, 13, 10}, {25, 10, 15, 12}, {31, 13, 19, 16}, {37, 13, 25, 21}}}},
    {1078, Kind::Text,       u"3",         {{{120, 34, 13, 10}, {41, 10, 15, 12}, {51, 13, 19, 16}, {63, 13, 25, 21}}}},
    {1079, Kind::Text,       u"4",         {{{92, 45, 13, 10}, {9, 23, 15, 12}, {11, 29, 19, 16}, {11, 35, 25, 21}}}},
    {1080, Kind::Text,       u"5",         {{{106, 45, 13, 10}, {25, 23, 15, 12}, {31, 29, 19, 16}, {37, 35, 25, 21}}}},
    {1081, Kind::Text,       u"6",         {{{120, 45, 13, 10}, {41, 23, 15, 12}, {51, 29, 19, 16}, {63, 35, 25, 21}}}},
    {1082, Kind::Text,       u"7",         {{{92, 56, 13, 10}, {9, 36, 15, 12}, {11, 45, 19, 16}, {11, 57, 25, 21}}}},
    {1083, Kind::Text,       u"8",         {{{106, 56, 13, 10}, {25, 36, 15, 12}, {31, 45, 19, 16}, {37, 57, 25, 21}}}},
    {1084, Kind::Text,       u"9",         {{{120, 56, 13, 10}, {41, 36, 15, 12}, {51, 45, 19, 16}, {63, 57, 25, 21}}}},
    {1086, Kind::Text,       u"",          {{{92, 67, 13, 10}, {9, 49, 15, 12}, {11, 61, 19, 16}, {11, 79, 25, 21}}}},
    {1075, Kind::Text,       u"0",         {{{106, 67, 13, 10}, {25, 49, 15, 12}, {31, 61, 19, 16}, {37, 79, 25, 21}}}},
    {1087, Kind::Text,       u"",          {{{120, 67, 13, 10}, {41, 49, 15, 12}, {51, 61, 19, 16}, {63, 79, 25, 21}}}},
    {1198, Kind::EnabledBox, u"",          {{{88, 79, 50, 46}, {68, 4, 70, 60}, {86, 6, 82, 76}, {115, 11, 103, 94}}}},
    {1036, Kind::Text,       u"",          {{{92, 86, 14, 12}, {73, 12, 19, 16}, {91, 15, 24, 21}, {119, 19, 31, 27}}}},
    {1028, Kind::Icon,       u"14",        {{{106, 86, 14, 12}, {93, 12, 19, 16}, {115, 15, 24, 21}, {151, 19, 31, 27}}}},
    {1037, Kind::Text,       u"",          {{{120, 86, 14, 12}, {113, 12, 19, 16}, {139, 15, 24, 21}, {183, 19, 31, 27}}}},
    {1032, Kind::Icon,       u"9",         {{{92, 98, 14, 12}, {73, 28, 19, 16}, {91, 36, 24, 21}, {119, 46, 31, 27}}}},
    {1030, Kind::Icon,       u"15",        {{{106, 98, 14, 12}, {93, 28, 19, 16}, {115, 36, 24, 21}, {151, 46, 31, 27}}}},
    {1033, Kind::Icon,       u"16",        {{{120, 98, 14, 12}, {113, 28, 19, 16}, {139, 36, 24, 21}, {183, 46, 31, 27}}}},
    {1035, Kind::Text,       u"",          {{{92, 110, 14, 12}, {73, 44, 19, 16}, {91, 57, 24, 21}, {119, 74, 31, 27}}}},
    {1031, Kind::Icon,       u"7",         {{{106, 110, 14, 12}, {93, 44, 19, 16}, {115, 57, 24, 21}, {151, 74, 31, 27}}}},
    {1034, Kind::Text,       u"",          {{{120, 110, 14, 12}, {113, 44, 19, 16}, {139, 57, 24, 21}, {183, 74, 31, 27}}}},
    {1199, Kind::CentredBox, u"Group Box", {{{59, 5, 51, 22}, {}, {}, {}}}},
    {1001, Kind::Box,        u"",          {{{16, 32, 36, 23}, {16, 121, 47, 28}, {24, 137, 56, 33}, {14, 175, 71, 39}}}},
    {1038, Kind::Icon,       u"9",         {{{20, 39, 14, 12}, {20, 129, 19, 16}, {28, 145, 24, 21}, {18, 183, 31, 27}}}},
    {1039, Kind::Icon,       u"16",        {{{34, 39, 14, 12}, {40, 129, 19, 16}, {52, 145, 24, 21}, {50, 183, 31, 27}}}},
};
// clang-format on

constexpr DWORD kButtonBase = WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_TABSTOP;
constexpr DWORD kBoxBase = WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_GROUPBOX;

DWORD StyleOf(Kind kind)
{
    switch (kind) {
    case Kind::MultiLine:
        return kButtonBase | BS_MULTILINE;
    case Kind::Icon:
        return kButtonBase | BS_ICON;
    case Kind::Text:
        return kButtonBase;
    case Kind::State:
        return kButtonBase | BS_RADIOBUTTON | BS_PUSHLIKE;
    case Kind::Box:
        return kBoxBase;
    case Kind::CentredBox:
        return kBoxBase | BS_CENTER;
    case Kind::EnabledBox:
        return kBoxBase & ~WS_DISABLED;
    }
    return 0;
}

// As the dialog manager maps a dialog rectangle: each edge on its own, to the nearest pixel.
RECT MapDialogRect(const DluRect& r, QSize base, QPoint origin)
{
    // Mapping the edges rather than the width lets neighbours meet: 1011 ends and 1003 starts at
    // 24 units, which is pixel 42 for both at a base width of 7. Widths may then differ by a
    // pixel: 1011 spans 18 to 42 (24) and 1003 spans 42 to 67 (25).
    return RECT{origin.x() + MulDiv(r.x, base.width(), 4), origin.y() + MulDiv(r.y, base.height(), 8),
                origin.x() + MulDiv(r.x + r.cx, base.width(), 4), origin.y() + MulDiv(r.y + r.cy, base.height(), 8)};
}

bool Holds(const RECT& r, QPoint p)
{
    // Right and bottom are exclusive, so a point on an edge shared by two controls belongs to just
    // one of them.
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

bool Within(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && inner.left < inner.right && inner.top < inner.bottom;
}

bool IsPushButton(DWORD style)
{
    return (style & BS_TYPEMASK) == 0;
}

// Gives the layout of one group box at one size. The result is empty when the size is out of
// range, when that size has no such id (1199 at size 1), or when the id is a push button.
std::optional<KitGhosts> KitGhostsAt(int templateId, int size, const QFont& font)
{
    const QList<KitControl> controls = KitTemplate(size, DialogBaseUnits(font));
    for (int i = 0; i < controls.size(); ++i) {
        if (controls[i].id == templateId && !IsPushButton(controls[i].style))
            return KitLayoutOf(MakeKitGhosts(controls, i, KitTitleTrimPixels()));
    }
    return std::nullopt;
}
} // namespace

QList<KitControl> KitTemplate(int size, QSize baseUnits, QPoint origin)
{
    QList<KitControl> out;
    if (size < 0 || size >= kKitSizeCount)
        return out;
    for (const Row& row : kRows) {
        const DluRect& r = row.rects[size_t(size)];
        // Leaving the row out shifts later indexes between sizes: index 0 is 1029 at size 0 but
        // 1000 at size 1. Match controls across sizes by id.
        if (r.cx == 0)
            continue;
        KitControl c;
        c.id = row.id;
        c.style = StyleOf(row.kind);
        c.text = QString::fromUtf16(row.text);
        c.rect = MapDialogRect(r, baseUnits, origin);
        // An icon button shows the icon its text names instead of the text.
        if (row.kind == Kind::Icon) {
            // The text "14" becomes user value 14; controls of other kinds keep the default -1,
            // which is how an icon button is told apart later.
            c.userValue = c.text.toInt();
            c.text.clear();
        }
        out.append(c);
    }
    return out;
}

int KitControlAt(const QList<KitControl>& controls, QPoint point)
{
    // The first hit ends the search. A box precedes its contents, so a press on an inner button
    // gives the box's index, and a hidden box gives -1 without trying the controls inside it.
    for (int i = 0; i < controls.size(); ++i) {
        if (Holds(controls[i].rect, point))
            return controls[i].visible ? i : -1;
    }
    return -1;
}

int KitIconSizeIndex(QSize client)
{
    static constexpr int kThresholds[] = {15, 23, 31, 47, 63, 95, 126};
    const int side = std::min(client.width(), client.height()) - 2;
    int index = 0;
    // The thresholds ascend, so the last one below the side wins. A 34 x 40 client has a side of
    // 32, above 15, 23 and 31, giving 2; a 33 x 40 one has 31, which is not above 31, giving 1. A
    // side of 15 or less stays at 0.
    for (int i = 0; i < int(std::size(kThresholds)); ++i) {
        if (kThresholds[i] < side)
            index = i;
    }
    return index;
}

QList<KitGhost> MakeKitGhosts(const QList<KitControl>& controls, int index, int trimPixels)
{
    QList<KitGhost> out;
    if (index < 0 || index >= controls.size())
        return out;
    const KitControl& source = controls[index];
    KitGhost first;
    first.id = source.id;
    first.rect = source.rect;
    first.text =
        source.text == QLatin1String("Button") || source.text == QLatin1String("Group Box") ? QString() : source.text;
    const DWORD style = source.style & ~(WS_CHILD | WS_VISIBLE);
    if (IsPushButton(source.style)) {
        first.style = style | WS_POPUP;
        first.userValue = source.userValue;
        out.append(first);
        return out;
    }
    first.style = style | WS_POPUP | WS_BORDER;
    // A group ghost carries its template id here, where a button carries its icon code;
    // KitGhostsAt finds the same box at another size by that id.
    first.userValue = source.id;
    // Must come before the client origin and the Within test. With a top of 100 and a trim of 6
    // the box starts at 106 and its client area at 107, so a control at 114 gets a top of 7. The
    // bottom stays, so the box gets shorter.
    if (first.text.isEmpty())
        first.rect.top += trimPixels;
    out.append(first);
    const LONG clientLeft = first.rect.left + kKitGhostBorder;
    const LONG clientTop = first.rect.top + kKitGhostBorder;
    for (int i = 0; i < controls.size(); ++i) {
        const KitControl& c = controls[i];
        // A box with a text keeps its full rectangle and would otherwise contain itself.
        if (i == index || !Within(c.rect, first.rect))
            continue;
        KitGhost ghost;
        ghost.id = c.id;
        ghost.style = c.style | WS_CHILD;
        ghost.text = c.text;
        ghost.userValue = c.userValue;
        ghost.rect = RECT{c.rect.left - clientLeft, c.rect.top - clientTop, c.rect.right - clientLeft,
                          c.rect.bottom - clientTop};
        out.append(ghost);
    }
    return out;
}

KitGhosts KitLayoutOf(const QList<KitGhost>& ghosts)
{
    KitGhosts layout;
    if (ghosts.isEmpty())
        return layout;
    // The box keeps the coordinates of the controls it came from, while the control rectangles
    // count from its client origin.
    layout.box = ghosts.front().rect;
    layout.border = QSize(kKitGhostBorder, kKitGhostBorder);
    layout.hasText = !ghosts.front().text.isEmpty();
    for (int i = 1; i < ghosts.size(); ++i)
        layout.controls.append(ghosts[i].rect);
    return layout;
}

int KitTitleTrimPixels()
{
    // Amounts to the vertical scale divided by 200, rounded: a scale of 1200 gives 6 pixels.
    return MulDiv(400, g_nPanelScaleY, 80000);
}

void InstallKitGhostSource(std::function<QFont()> fontOf)
{
    // fontOf is called anew for each layout request, so what it captures must live as long as the
    // source stays installed.
    SetKitGhostSource(
        [fontOf = std::move(fontOf)](int templateId, int size) { return KitGhostsAt(templateId, size, fontOf()); });
}
