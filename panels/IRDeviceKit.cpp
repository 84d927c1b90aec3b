// The drop of a button kit drag on the device's panel: a button, or a group with its children laid out as the
// kit's template shows them.
#include "panels/ButtonHost.h"
#include "panels/ButtonKit.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "panels/StateGroup.h"
#include "platform/ResString.h"

#include <memory>

namespace
{
constexpr UINT IDS_SET_PROPERTIES_HINT = 2052;
constexpr int kHintMs = 4000;

// Shared edges count as inside.
bool Within(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Gives 1 for odd values, negative ones too, and 0 for even ones, so adding the result always
// yields an even number.
LONG Odd(LONG value)
{
    return value & 1;
}
} // namespace

// Ghost 0 is the button or the group, and the ghosts after it are the group's children. Returns
// null if there is no drag, no panel, or the drop is not wholly inside the panel.
CObject* CIRDevice::BuildFromTemplate()
{
    // Takes the ghosts over and clears the global, so they are freed on every way out, a refused
    // drop included.
    const std::unique_ptr<CButtonkitGhost> ghosts(std::exchange(g_pButtonKitGhosts, nullptr));
    if (!ghosts || ghosts->GetCount() == 0 || !m_pPanel)
        return nullptr;
    const RECT screen = ghosts->WindowRect(0);
    const QPoint origin = m_pPanel->mapFromGlobal(QPoint(screen.left, screen.top));
    RECT rect{origin.x(), origin.y(), origin.x() + screen.right - screen.left, origin.y() + screen.bottom - screen.top};
    if (!Within(rect, RECT{0, 0, m_pPanel->width(), m_pPanel->height()}))
        return nullptr;
    // Every new object starts on even coordinates.
    const LONG dx = Odd(rect.left);
    const LONG dy = Odd(rect.top);
    rect = RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    const bool bLone = ghosts->GetCount() == 1;
    // After the shift a lone object's right and bottom edges are made even as well: x 11 to 50
    // moves to 12 to 51 and then widens to 52.
    if (bLone) {
        // A kit group takes its size from the template's layout instead.
        rect.right += Odd(rect.right);
        rect.bottom += Odd(rect.bottom);
    }
    const KitGhost& first = ghosts->GetAt(0);
    CObject* made = nullptr;
    // A button type of 0 is a plain push button in Win32; every other type is built as a group
    // here.
    if ((first.style & BS_TYPEMASK) == 0) {
        auto* button = new CUserButton;
        button->SetDevice(this);
        AddItem(button);
        // The ghost's popup and disabled styles are taken off, since the real button is an enabled
        // child window.
        button->CreateButton(this, first.text, (first.style & ~(WS_POPUP | WS_DISABLED)) | WS_CHILD | WS_VISIBLE, rect,
                             int(first.userValue), -1, -1);
        button->ResetFunctionKey();
        button->CreateView();
        button->ApplyDeviceCode();
        made = button;
    } else {
        // The caption decides the kind: a ghost without text makes a plain group, one with text a
        // state group.
        CButtonGroup* group = first.text.isEmpty() ? new CButtonGroup : new CStateGroup;
        group->SetDevice(this);
        AddItem(group);
        group->SetupWindow(this, first.text, first.style & ~(WS_POPUP | WS_DISABLED), rect,
                           bLone ? 0 : int(first.userValue), 0);
        group->CreateView();
        // Starts at 1 because ghost 0 is the group itself. The children's rectangles are passed in
        // screen coordinates, unlike the group's own, which was mapped to the panel.
        for (int i = 1; i < ghosts->GetCount(); ++i) {
            const KitGhost& ghost = ghosts->GetAt(i);
            CUserButton* child = group->AddButton(ghost.text, (ghost.style & ~BS_RADIOBUTTON) | WS_CHILD | WS_VISIBLE,
                                                  ghosts->WindowRect(i), int(ghost.userValue), -1, -1);
            child->CreateView();
        }
        group->ApplyDeviceCode();
        // Laid out only after the loop, when every child has been added.
        group->ApplyTemplate(ghosts->Layout());
        group->InitState();
        group->RefreshView(0);
        made = group;
    }
    ButtonHost().ShowStatusMessage(LoadResString(IDS_SET_PROPERTIES_HINT), kHintMs, 0);
    return made;
}
