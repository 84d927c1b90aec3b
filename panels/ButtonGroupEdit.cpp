/*
 * Carries out the commands that change a group already on its panel. Deletion climbs to the
 * top-level group and is left to the device. Binding and unbinding pass items between the device's
 * list and the group's; an item keeps its place on the screen because that place is read while its
 * old holder still has it. Kit sizes are laid out from template ghosts matched to the children by
 * index. Appearance and paste change properties in place and then refresh the view.
 */
#include "panels/ButtonCommands.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonGroupView.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelHost.h"
#include "platform/MulDiv.h"
#include "platform/ResString.h"

#include <utility>

namespace
{
constexpr UINT IDS_DELETE_WHOLE_GROUP = 2011;
constexpr UINT IDS_PASTE_OVERWRITES = 2033;
constexpr UINT IDS_UNBIND_KIT_GROUP = 2056;
constexpr UINT IDS_UNBIND_CAPTION = 2126;
constexpr UINT IDS_DELETE_BUTTON_CAPTION = 2196;
// The most a kit layout closes the gap at each row or column crossed: 1.5 dialog units.
constexpr int kKitGapUnits = 150;

RECT Offset(RECT r, LONG dx, LONG dy)
{
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
} // namespace

CButtonGroup* CButtonGroup::GetParentGroup() const
{
    return dynamic_cast<CButtonGroup*>(m_pParentView);
}

int CButtonGroup::RequestDelete(BOOL bNoAsk, CObject*)
{
    if (CButtonGroup* parent = GetParentGroup())
        return parent->RequestDelete(bNoAsk, this);
    CButtonHost& host = ButtonHost();
    // An empty group goes without this question, though the device still gets bNoAsk and may ask
    // about references.
    if (!bNoAsk && GetButtonCount() > 0 &&
        !host.AskYesNo(LoadResString(IDS_DELETE_WHOLE_GROUP).arg(GetName(1)), LoadResString(IDS_DELETE_BUTTON_CAPTION)))
        return 0;
    CIRDevice* device = m_pDevice;
    if (!device || !device->Contains(this))
        return 0;
    // Closed first, so that the sheet does not go on showing an object that is being deleted.
    ClosePropertySheetOf(*this);
    device->DeleteItem(bNoAsk, this);
    // The group may be gone by now, so its members must not be touched: the device comes from the
    // local variable, and this serves only as an address to look up. If it is still listed, the
    // deletion was refused and the result is 0.
    return device->Contains(this) ? 0 : 1;
}

void CButtonGroup::BindButtons()
{
    CIRDevice* device = m_pDevice;
    // Items are taken from the device's own list, so a nested group does not bind.
    if (!device || GetParentGroup())
        return;
    const RECT screen = GetLayoutRect(1);
    // The search starts again after each item taken; the group itself lies inside its own rectangle.
    for (int i = device->FindItemInRect(-1, m_rcWindow); i >= 0;) {
        CObject* item = device->GetItemAt(i);
        if (item == this) {
            // Goes on after the group itself; starting again from -1 would find it over and over.
            i = device->FindItemInRect(i, m_rcWindow);
            continue;
        }
        CQuilvaneButton* child = AsClickable(item);
        // Read before the item leaves the device, as the screen place depends on the holder.
        const RECT place = child->GetLayoutRect(1);
        device->DetachItemAt(i);
        child->SetParentView(this);
        // An item at screen (310, 240) in a group whose corner is at (300, 200) gets (10, 40)
        // inside the group.
        child->SetLayoutRect(Offset(place, -screen.left, -screen.top));
        AddChild(item);
        child->CreateView();
        // Detaching has shifted the indexes, so the search starts anew. It ends because each item
        // taken is no longer in the device's list.
        i = device->FindItemInRect(-1, m_rcWindow);
    }
    RefreshView(0);
}

BOOL CButtonGroup::UnbindButtons()
{
    CIRDevice* device = m_pDevice;
    if (!device)
        return 0;
    if (m_nTemplateId != 0 &&
        !ButtonHost().AskYesNo(LoadResString(IDS_UNBIND_KIT_GROUP), LoadResString(IDS_UNBIND_CAPTION))) {
        device->RefreshColors();
        return 0;
    }
    // Takes the child at index 0 until none is left, since removing it moves the others down.
    while (m_pChildren.GetCount() > 0) {
        CObject* child = m_pChildren.GetAt(0);
        device->AdoptItem(child); // reads the screen place while the group still holds it
        m_pChildren.DetachAt(0);
        AsClickable(child)->CreateView();
    }
    // The group no longer follows a template: SetTemplateSize now refuses it, and its children may
    // be reordered.
    m_nTemplateId = 0;
    device->MoveItemToEnd(this);
    RefreshView(0);
    device->RefreshColors();
    return 1;
}

void CButtonGroup::SendToBack()
{
    // The window is lowered only after the device has moved the item, so list order and stacking
    // stay in step.
    if (m_pDevice && m_pDevice->MoveItemToEnd(this) >= 0 && m_pView)
        m_pView->lower();
}

int CButtonGroup::SetTemplateSize(int n)
{
    if (m_nTemplateId == 0 || n < 0 || n > 3)
        return -1;
    const std::optional<KitGhosts> ghosts = KitGhostsOf(m_nTemplateId, n);
    if (!ghosts || ApplyTemplate(*ghosts) < 0)
        return -1;
    // The size is recorded only once the layout has succeeded; going from 0 to 2 returns 0.
    return std::exchange(m_nTemplateSize, n);
}

int CButtonGroup::ApplyTemplate(const KitGhosts& ghosts)
{
    // Refused before anything is changed, so the group keeps its present layout.
    if (ghosts.controls.size() < 2)
        return -1;
    const int labelRoom = SetLabelShown(ghosts.hasText);
    // The gap limits are in pixels: with both scales at 1600, 150 * 1600 / 40000 = 6 across and
    // 150 * 1600 / 80000 = 3 down.
    const KitLayout layout = LayOutKitGroup(ghosts, GetButtonCount(), MulDiv(kKitGapUnits, g_nPanelScaleX, 40000),
                                            MulDiv(kKitGapUnits, g_nPanelScaleY, 80000));
    for (int i = 0; i < layout.children.size(); ++i)
        AsClickable(m_pChildren.GetAt(i))->SetLayoutRect(layout.children[i]);
    m_rcWindow.right = m_rcWindow.left + layout.group.width();
    m_rcWindow.bottom = m_rcWindow.top + layout.group.height() - labelRoom;
    m_rcLayout = m_rcWindow;
    PixelsToPanelUnits(m_rcLayout);
    // Up to here the label room followed the template's text; now it follows the group's own
    // label, which may move the children just placed.
    SetLabelShown(!m_strLabel.isEmpty());
    return 1;
}

void CButtonGroup::RunAppearance()
{
    // Taken before the dialog opens, because it works on the group itself and a cancel has to
    // restore these values.
    const QString label = m_strLabel;
    const CColor_Def colors = m_cdGroup;
    const CColor_Def buttonColors = m_cdButtonDefault;
    const int textSizeLimit = m_nTextSizeLimit;
    if (PanelHost().RunGroupAppearance(this))
        return;
    SetLabel(label);
    m_cdGroup = colors;
    m_cdButtonDefault = buttonColors;
    m_nTextSizeLimit = textSizeLimit;
    RefreshView(1);
}

BOOL CButtonGroup::PasteProperties()
{
    CPanelHost& panels = PanelHost();
    auto* copied = dynamic_cast<CButtonGroup*>(panels.GetCopiedButton());
    // The question comes last, so the user is asked only when another group has really been
    // copied.
    if (!copied || copied == this || !ButtonHost().AskYesNo(LoadResString(IDS_PASTE_OVERWRITES), QString()))
        return 0;
    // With 0 the group and its matching children receive properties, but the group's activators
    // stay its own.
    CopyFrom(copied, 0);
    RefreshView(0);
    panels.SetCopiedButton(nullptr);
    // An open sheet on the group or on something inside it turns to it again to show the pasted values.
    CObject* shown = panels.GetPropSheetObject();
    if (shown && (shown == this || Contains(shown)))
        ButtonHost().PostCommand(dynamic_cast<CButtonGroup*>(shown) ? ID_PICK_GROUP : ID_PICK_BUTTON,
                                 AsClickable(shown));
    return 1;
}
