/*
 * Computes rectangles for group labels and kit children without touching a window. LayOutKitGroup
 * walks the ghosts in order, makes each one even and shifts it towards the child placed before it;
 * a row's vertical shift holds for all its children. The ghosts come from one shared source, and
 * KitGhostsOf returns nothing while none is installed.
 */
#include "panels/GroupLayout.h"

#include <algorithm>

namespace
{
constexpr int kLabelMargin = 3;
constexpr int kRowOverlap = 3;

LONG Width(const RECT& r)
{
    return r.right - r.left;
}

LONG Height(const RECT& r)
{
    return r.bottom - r.top;
}

void Offset(RECT& r, LONG dx, LONG dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Moved off the border, on even pixels, even in size.
RECT EvenGhost(RECT r, QSize border)
{
    Offset(r, -border.width(), -border.height());
    // The position is made even before the size. With border 2, left 13 and right 40 become 11 and
    // 38, then 12 and 39; the odd width of 27 then moves right to 40.
    Offset(r, r.left & 1, r.top & 1);
    r.right += Width(r) & 1;
    r.bottom += Height(r) & 1;
    return r;
}
} // namespace

GroupLabelLayout LayOutGroupLabel(QSize group, QSize text)
{
    GroupLabelLayout out;
    out.frame = RECT{0, 0, group.width(), group.height()};
    if (text.isEmpty())
        return out;
    RECT& label = out.label;
    label = RECT{0, 0, text.width(), text.height()};
    const LONG room = Width(out.frame) - 2;
    if (Width(label) >= Width(out.frame))
        label.right = label.left + room;
    out.frame.top += Height(label) / 2;
    // Up to 3 pixels of margin are added while the label stays within the frame less 2. For a
    // group 100 wide, text of 40 becomes 43 and starts at 28; text of 96 gets only 2 more.
    label.right += std::clamp<LONG>(room - Width(label), 0, kLabelMargin);
    Offset(label, std::max<LONG>(0, (Width(out.frame) - Width(label)) / 2), 0);
    out.result = 2;
    return out;
}

KitLayout LayOutKitGroup(const KitGhosts& ghosts, int childCount, int stepX, int stepY)
{
    KitLayout out;
    const int count = std::min<int>(ghosts.controls.size(), childCount);
    if (ghosts.controls.size() < 2 || count < 1)
        return out;
    int rows = 0;
    int columns = 0;
    LONG rowShift = 0;
    RECT previousGhost{};
    LONG maxRight = 0;
    LONG maxBottom = 0;
    for (int i = 0; i < count; ++i) {
        const RECT ghost = EvenGhost(ghosts.controls[i], ghosts.border);
        RECT r = ghost;
        LONG columnShift = 0;
        if (i > 0) {
            const RECT& previous = out.children.back();
            // A ghost that starts left of the previous one's right edge opens a new row; an
            // overlap of up to 3 pixels still counts as the same row. The unshifted ghosts are
            // compared, since placed children have already moved.
            if (ghost.left + kRowOverlap < previousGhost.right) {
                ++rows;
                columns = 0;
                rowShift = std::max<LONG>(previous.bottom - ghost.top, -LONG(stepY) * rows);
            } else {
                ++columns;
                // The limit grows with the column because the gaps closed earlier add up. With
                // stepX 2 in the third column, a gap of 8 gives max(-8, -4) = -4.
                columnShift = std::max<LONG>(previous.right - ghost.left, -LONG(stepX) * columns);
            }
        }
        Offset(r, columnShift, rowShift);
        out.children.append(r);
        maxRight = std::max(maxRight, r.right);
        maxBottom = std::max(maxBottom, r.bottom);
        previousGhost = ghost;
    }
    const RECT& first = out.children.front();
    out.group =
        QSize(maxRight + first.left + 2 * ghosts.border.width(), maxBottom + first.top + 2 * ghosts.border.height());
    return out;
}

namespace
{
KitGhostSource& GhostSource()
{
    // Built on first use, so a source can be installed even during static initialisation.
    static KitGhostSource source;
    return source;
}
} // namespace

void SetKitGhostSource(KitGhostSource source)
{
    GhostSource() = std::move(source);
}

std::optional<KitGhosts> KitGhostsOf(int templateId, int sizeIndex)
{
    return GhostSource() ? GhostSource()(templateId, sizeIndex) : std::nullopt;
}
