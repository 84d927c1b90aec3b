#pragma once
// The geometry of a group's window, apart from any window: where its label sits on the frame, and how the
// children of a kit group are laid out from the kit's ghost windows at a chosen size.
#include "platform/WinTypes.h"

#include <QList>
#include <QSize>
#include <functional>
#include <optional>

// Where a group's label goes: the frame runs through the middle of the label, which is centred at the top.
struct GroupLabelLayout {
    RECT frame{};   // the group's own rectangle at origin 0,0 below half the label
    RECT label{};   // empty without a label
    int result = 1; // 1 without a label, 2 with one
};

// group: the group's size; text: the label's size on one line (empty for no label).
GroupLabelLayout LayOutGroupLabel(QSize group, QSize text);

// The ghost windows of a kit template at one size: the group box, its client origin within its window, and
// the controls inside it in the kit's order (in the box's client coordinates).
struct KitGhosts {
    RECT box{};           // screen rectangle of the group box
    QSize border;         // client origin in the box's window
    bool hasText = false; // the box has a label
    QList<RECT> controls;
};

struct KitLayout {
    QList<RECT> children; // the first children's rectangles in the group's client coordinates
    QSize group;          // the group's size before the label room is taken off
};

// The children laid out as the ghosts are, on even pixels, with the gaps between rows and columns closed by
// at most stepX (stepY) pixels per column (row) crossed; empty children for fewer than two controls.
KitLayout LayOutKitGroup(const KitGhosts& ghosts, int childCount, int stepX, int stepY);

// Where kit groups get their template's ghosts at a size (the button kit installs it); nothing until then.
using KitGhostSource = std::function<std::optional<KitGhosts>(int templateId, int sizeIndex)>;
void SetKitGhostSource(KitGhostSource source);
std::optional<KitGhosts> KitGhostsOf(int templateId, int sizeIndex);
