// The state group's Learn-Mode commands, the number of its states, and the conversions between the two kinds
// of group.
#include "panels/ButtonCommands.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelHost.h"
#include "panels/SignalRows.h"
#include "panels/StateGroup.h"
#include "platform/ResString.h"

#include <QApplication>
#include <QPoint>
#include <QTimer>

namespace
{
constexpr UINT IDS_TOO_MANY_STATES = 2048;
constexpr UINT IDS_TOO_FEW_STATES = 2049;
constexpr UINT IDS_REMOVE_LAST_STATE = 2050;
constexpr UINT IDS_INCREASE_STATES = 2213;
constexpr UINT IDS_DECREASE_STATES = 2214;
constexpr UINT IDS_TRACKER = 2289;
constexpr UINT IDS_TRACK_NEXT = 2294;
constexpr UINT IDS_TRACK_PREV = 2295;
constexpr UINT IDS_SHIFT_NEXT = 2296;
constexpr UINT IDS_SHIFT_PREV = 2297;
constexpr UINT IDS_TO_STATEGROUP_FAILED = 2344;
constexpr UINT IDS_TO_BUTTONGROUP_FAILED = 2359;
constexpr UINT IDS_CONVERT_KIT_GROUP = 2369;
constexpr UINT IDS_CONVERT_GROUP = 2370;
constexpr int kFailureMs = 5000;

RECT Moved(RECT rect, QPoint by)
{
    return RECT{rect.left + by.x(), rect.top + by.y(), rect.right + by.x(), rect.bottom + by.y()};
}

// Null when the group's parent view is not a CIRDevice; both conversions refuse such a group
// before they change anything.
CIRDevice* PanelOf(CButtonGroup& group)
{
    return dynamic_cast<CIRDevice*>(group.GetParentView());
}

// The kit's quick re-sizing goes with a conversion; the user agrees first.
bool KitAgrees(CButtonGroup& group)
{
    return group.GetTemplateId() == 0 ||
           ButtonHost().AskYesNo(LoadResString(IDS_CONVERT_KIT_GROUP), LoadResString(IDS_CONVERT_GROUP));
}

// The new group takes the old one's place on the panel, its properties, a child for each of its children and
// every reference.
template <typename NewGroup> NewGroup* Convert(CButtonGroup& old, CIRDevice& device)
{
    auto* made = new NewGroup;
    made->SetDevice(&device);
    made->SetupWindow(&device, old.m_strLabel, old.m_dwStyle, old.GetLayoutRect(0), 0, 0);
    for (int i = 0; i < old.GetButtonCount(); ++i) {
        // The cast result is used directly, so each child must be a CUserButton;
        // ConvertToStateGroup tests that before it calls. Copies are added in index order, so old
        // child i becomes new child i.
        auto* child = dynamic_cast<CUserButton*>(old.GetItemAt(i));
        CUserButton* copy = made->AddButton(child->GetName(2), child->m_dwStyle, child->GetLayoutRect(0),
                                            child->m_nIcon, child->m_nTextSize, child->m_nIconSize);
        // References to each child move to its copy.
        copy->CopyFrom(child, 1, 1);
    }
    // After the children: the activators that now name them are dropped by a state group.
    if constexpr (std::is_same_v<NewGroup, CStateGroup>)
        made->CopyFrom(&old);
    else
        made->CopyFrom(&old, 1);
    made->InitState();
    device.ReplaceItem(&old, made);
    ButtonHost().ReplaceButtonReferences(&old, made);
    // No longer an item, the old group cannot go through the device's deletion: it leaves the registers now and
    // goes once the command that converted it has returned.
    old.Unlink();
    // The command may be running inside the old group's own DoCommand, so deleting it here would
    // destroy an object whose method has yet to return. The zero timer fires later from the event
    // loop; until then nothing else may delete the group.
    QTimer::singleShot(0, qApp, [&old] { delete &old; });
    made->CreateView();
    return made;
}
} // namespace

BOOL CStateButton::OnCommand(UINT id, LPARAM lParam)
{
    // The host is told once EditSignal has returned, and also when the button has no device and
    // nothing was edited.
    if (id != ID_EDIT_TRACKER)
        return CUserButton::OnCommand(id, lParam);
    if (m_pDevice)
        m_pDevice->EditSignal(this, &m_sigTracker, LoadResString(IDS_TRACKER));
    ButtonHost().UpdateStateTracker(this);
    return 1;
}

// Returns 1 for an id it knows, even if the action was refused or cancelled, and 0 for one it
// leaves to the caller. For the two signal commands lParam 1 picks the forward signal and other
// values the backward one.
BOOL CStateGroup::DoCommand(UINT id, LPARAM lParam)
{
    switch (id) {
    case ID_EDIT_TRACKER: {
        CIRSignal& tracker = lParam == 1 ? m_sigTrackNext : m_sigTrackPrev;
        if (m_pDevice)
            m_pDevice->EditSignal(this, &tracker, LoadResString(lParam == 1 ? IDS_TRACK_NEXT : IDS_TRACK_PREV));
        ButtonHost().UpdateStateTracker(this);
        return 1;
    }
    case ID_EDIT_COMMAND:
        if (m_pDevice)
            m_pDevice->EditSignal(this, lParam == 1 ? &m_sigShiftNext : &m_sigShiftPrev,
                                  LoadResString(lParam == 1 ? IDS_SHIFT_NEXT : IDS_SHIFT_PREV));
        return 1;
    case ID_STATEGROUP_PROPERTIES:
    case ID_PICK_GROUP:
        TogglePropertySheet(*this, id, ID_PICK_GROUP, ID_GROUP_PROPERTIES);
        return 1;
    case ID_COPY_STATEGROUP:
        PanelHost().SetCopiedButton(this);
        return 1;
    case ID_PASTE_STATEGROUP:
        PasteProperties();
        return 1;
    case ID_INCREASE_STATES:
        IncreaseStates();
        return 1;
    case ID_DECREASE_STATES:
        DecreaseStates();
        return 1;
    case ID_GROUP_TO_BACK:
        SendItemToBack(*this);
        return 1;
    case ID_CONVERT_TO_BUTTONGROUP:
        // On success this group is already unlinked and waits for deletion, so the case returns at
        // once without touching a member.
        ConvertToButtonGroup(*this);
        return 1;
    case ID_DELETE_GROUP:
        RequestGroupDelete(*this, 1);
        return 1;
    default:
        return 0;
    }
}

// Measures between the first two states, so the group must hold at least two. With lefts 10 and 40
// and equal tops the step is (30, 0).
QPoint CStateGroup::StateStep() const
{
    const RECT first = m_pChildren.ClickableAt(0)->GetLayoutRect(0);
    const RECT second = m_pChildren.ClickableAt(1)->GetLayoutRect(0);
    return QPoint(second.left - first.left, second.top - first.top);
}

// The group grows (by +1 step) or shrinks (-1) on the side the states run to.
void CStateGroup::Resize(QPoint step, int steps)
{
    // The step's sign picks the edge that moves. With step (-30, 0) and steps 1 a left edge at 100
    // goes to 70, and steps -1 brings it back to 100.
    RECT rect = GetLayoutRect(0);
    (step.x() >= 0 ? rect.right : rect.left) += step.x() * steps;
    (step.y() >= 0 ? rect.bottom : rect.top) += step.y() * steps;
    SetLayoutRect(rect);
}

// After the base has sized the group, the third and later states are lined up by the step between
// the first two. A negative result from the base is passed on with no lining up.
int CStateGroup::SetTemplateSize(int n)
{
    const int previous = CButtonGroup::SetTemplateSize(n);
    const int count = m_pChildren.GetCount();
    if (previous < 0 || count <= 2)
        return previous;
    const QPoint step = StateStep();
    const RECT first = m_pChildren.ClickableAt(0)->GetLayoutRect(0);
    for (int i = 2; i < count; ++i)
        m_pChildren.ClickableAt(i)->SetLayoutRect(Moved(first, step * i));
    // The rectangle the base left counts as covering two states, so a group of four grows by two
    // more steps.
    Resize(step, count - 2);
    return previous;
}

BOOL CStateGroup::IncreaseStates()
{
    const int n = m_pChildren.GetCount();
    if (n >= kMaxStates) {
        ButtonHost().ShowError(
            LoadResString(IDS_TOO_MANY_STATES).replace(QStringLiteral("%1!d!"), QString::number(kMaxStates)),
            LoadResString(IDS_INCREASE_STATES));
        return 0;
    }
    // StateStep needs two states to measure, so a group under the minimum stays as it is, without
    // a message.
    if (n < kMinStates)
        return 0;
    const QPoint step = StateStep();
    Resize(step, 1);
    auto* first = dynamic_cast<CUserButton*>(m_pChildren.GetAt(0));
    const RECT last = m_pChildren.ClickableAt(n - 1)->GetLayoutRect(0);
    // The new state has no label and takes the first state's style. It sits one step past the last
    // one: left 70 and step 30 give left 100.
    AddButton(QString(), first->m_dwStyle, Moved(last, step), -1, -1, -1)->CreateView();
    RefreshView(1);
    return 1;
}

BOOL CStateGroup::DecreaseStates()
{
    const int n = m_pChildren.GetCount();
    CButtonHost& host = ButtonHost();
    if (n <= kMinStates) {
        host.ShowError(LoadResString(IDS_TOO_FEW_STATES), LoadResString(IDS_DECREASE_STATES));
        return 0;
    }
    CStateButton* last = StateAt(n - 1);
    // The question comes only when the last state holds a command, an IR trigger or a tracker that
    // would be lost with it.
    const bool holdsSignal = IsDefinedFor(last->m_sigCommand, m_pDevice) || last->HasIrTrigger() ||
                             IsDefinedFor(last->m_sigTracker, m_pDevice);
    if (holdsSignal && !host.AskYesNo(LoadResString(IDS_REMOVE_LAST_STATE), LoadResString(IDS_DECREASE_STATES)))
        return 0;
    const QPoint step = StateStep();
    if (last->IsCurrentState()) {
        last->SetCurrentState(0);
        InitState();
    }
    last->Unlink();
    // DetachAt takes the button out of the list first, so the list keeps no pointer to the deleted
    // object.
    delete m_pChildren.DetachAt(n - 1);
    Resize(step, -1);
    RefreshView(1);
    return 1;
}

CButtonGroup* ConvertToButtonGroup(CStateGroup& group)
{
    CIRDevice* device = PanelOf(group);
    if (!device) {
        ButtonHost().ShowStatusMessage(LoadResString(IDS_TO_BUTTONGROUP_FAILED), kFailureMs, 1);
        return nullptr;
    }
    // The sheet shows a group about to be replaced, so it closes first, and it stays closed if the
    // user then declines.
    ClosePropertySheetOf(group);
    if (!KitAgrees(group))
        return nullptr;
    return Convert<CButtonGroup>(group, *device);
}

CStateGroup* ConvertToStateGroup(CButtonGroup& group)
{
    CIRDevice* device = PanelOf(group);
    bool buttonsOnly = true;
    for (int i = 0; i < group.GetButtonCount(); ++i)
        buttonsOnly = buttonsOnly && dynamic_cast<CUserButton*>(group.GetItemAt(i)) != nullptr;
    // These tests come before the question and before any change, so a refusal leaves the group as
    // it was.
    if (!device || group.GetButtonCount() < kMinStates || !buttonsOnly) {
        ButtonHost().ShowStatusMessage(LoadResString(IDS_TO_STATEGROUP_FAILED), kFailureMs, 1);
        return nullptr;
    }
    ClosePropertySheetOf(group);
    if (!KitAgrees(group))
        return nullptr;
    return Convert<CStateGroup>(group, *device);
}
