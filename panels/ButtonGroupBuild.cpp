/*
 * Fills a group with its properties and children, either piece by piece or after a model.
 * SetupWindow sets the group's own data, and new buttons pass through AppendButton, which gives
 * them the group's device before they join the child list. CopyFrom changes the properties of
 * children that exist already, while CreateFrom makes new children and calls itself through
 * CopyChildFrom for nested groups. In both, child order decides what matches what. A group needs
 * its device before buttons are added, because they take it over at that moment.
 */
#include "panels/ButtonGroup.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"

#include <algorithm>

int CButtonGroup::SetupWindow(CObject* parentView, const QString& label, DWORD style, const RECT& rect, int templateId,
                              int templateSize)
{
    m_pParentView = parentView;
    m_strLabel = label;
    m_dwStyle = style | WS_CLIPSIBLINGS;
    m_rcWindow = rect;
    m_nTemplateId = templateId;
    m_nTemplateSize = templateSize;
    // A stored rectangle that exists already, for instance one just loaded, is kept; deriving it
    // again from pixels would lose precision.
    if (m_rcLayout == RECT{}) {
        m_rcLayout = rect;
        PixelsToPanelUnits(m_rcLayout);
    }
    return -1;
}

CUserButton* CButtonGroup::AddButton(const QString& label, DWORD style, const RECT& rect, int icon, int textSize,
                                     int iconSize)
{
    CUserButton* button = AppendButton(new CUserButton, label, style, rect, icon, textSize, iconSize);
    button->ResetFunctionKey();
    return button;
}

CUserButton* CButtonGroup::AppendButton(CUserButton* button, const QString& label, DWORD style, const RECT& rect,
                                        int icon, int textSize, int iconSize)
{
    button->SetDevice(m_pDevice);
    button->CreateButton(this, label, style, rect, icon, textSize, iconSize);
    m_pChildren.Append(button);
    return button;
}

void CButtonGroup::CopyFrom(CButtonGroup* source, BOOL bAll)
{
    if (!source || source == this)
        return;
    if (!source->m_strLabel.isEmpty())
        m_strLabel = source->m_strLabel;
    // Reserves or frees the room according to the label the group ends up with, which is its old
    // one when the source has none.
    SetLabelShown(!m_strLabel.isEmpty());
    m_cdGroup = source->m_cdGroup;
    m_cdButtonDefault = source->m_cdButtonDefault;
    m_nTextSizeLimit = source->m_nTextSizeLimit;
    // With five children here and three in the source, the first three pairs are compared. If the
    // second pair is a group and a button, only the first pair is copied.
    const int pairs = std::min(m_pChildren.GetCount(), source->m_pChildren.GetCount());
    for (int i = 0; i < pairs; ++i) {
        CObject* mine = m_pChildren.GetAt(i);
        CObject* theirs = source->m_pChildren.GetAt(i);
        auto* myGroup = dynamic_cast<CButtonGroup*>(mine);
        auto* theirGroup = dynamic_cast<CButtonGroup*>(theirs);
        auto* myButton = dynamic_cast<CUserButton*>(mine);
        auto* theirButton = dynamic_cast<CUserButton*>(theirs);
        // Properties pass only between children of the same kind; the first pair that differs ends it.
        if (myGroup && theirGroup)
            myGroup->CopyFrom(theirGroup, bAll);
        else if (myButton && theirButton)
            myButton->CopyFrom(theirButton, bAll, 0);
        else
            break;
    }
    // Reached after an early end of the loop too, so activators do not depend on the children
    // matching.
    if (bAll)
        m_aActivators.Copy(source->m_aActivators);
}

// rect gives the new group its place and size, but the children keep the model's rectangles
// unscaled.
void CButtonGroup::CreateFrom(CObject* parentView, CButtonGroup* model, const RECT& rect)
{
    SetupWindow(parentView, model->m_strLabel, model->m_dwStyle, rect, model->m_nTemplateId, model->m_nTemplateSize);
    // Copied directly, because the model's child rectangles already lie below the label room;
    // SetLabelShown would shift them once more.
    m_bLabelShown = model->m_bLabelShown;
    m_cdGroup = model->m_cdGroup;
    m_cdButtonDefault = model->m_cdButtonDefault;
    CreateView();
    for (CObject* modelChild : model->m_pChildren.Objects())
        CopyChildFrom(modelChild);
    InitState();
}

void CButtonGroup::CopyChildFrom(CObject* modelChild)
{
    // Pixels relative to the holder, so the same numbers hold inside the new group.
    const RECT rect = AsClickable(modelChild)->GetLayoutRect(0);
    if (auto* modelGroup = dynamic_cast<CButtonGroup*>(modelChild)) {
        // A state group is copied as a state group.
        auto* group = static_cast<CButtonGroup*>(modelGroup->GetRuntimeClass()->CreateObject());
        // Has to precede CreateFrom, since the buttons made there take their device from this
        // group.
        group->SetDevice(m_pDevice);
        m_pChildren.Append(group);
        group->CreateFrom(this, modelGroup, rect);
        return;
    }
    auto* modelButton = dynamic_cast<CUserButton*>(modelChild);
    // The copy gets the model's looks and place; AddButton leaves it without a key function.
    CUserButton* button =
        AddButton(modelButton->GetName(-1), modelButton->GetButtonStyle(), rect, modelButton->GetIconIndex(),
                  modelButton->GetTextSize(0), modelButton->GetIconSizeSetting());
    button->m_colors = modelButton->m_colors;
    button->CreateView();
}

// Checks only the template id and expects the ten old keys, so it is meant to run once for a
// group: another run would append two more blanks.
void CButtonGroup::FixNumberPad()
{
    if (m_nTemplateId != kTemplateNumberPad)
        return;
    const DWORD style = AsClickable(m_pChildren.GetAt(0))->GetButtonStyle();
    for (int i = 0; i < 2; ++i)
        AddButton(QString(), style, RECT{}, -1, -1, -1);
    // The old "0" key goes between the two blanks.
    m_pChildren.Move(9, 10);
}
