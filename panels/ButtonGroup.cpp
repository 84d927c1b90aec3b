/*
 * Keeps a group's own state and answers for its children. Counting, registration, signal and
 * reference calls walk down the child list, where a nested group repeats the walk, and the sums
 * come back up. Colours and permission go the other way: a colour not set here is asked of the
 * holder, and the holder must agree before the group may act. The rectangle is held twice, in
 * pixels and in panel units, so code that changes one has to change the other. Unlink belongs
 * before the group's deletion, as it empties the child list and clears references to the group.
 */
#include "panels/ButtonGroup.h"
#include "panels/UserButtonView.h"

#include "panels/Activators.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"
#include "platform/ResString.h"

#include <algorithm>

IMPLEMENT_SERIAL(CButtonGroup, CObject, kCurrentSchema)

namespace
{
constexpr UINT IDS_BUTTON_GROUP = 2124;
constexpr UINT IDS_ACTIVATOR = 2362;
constexpr UINT IDS_NONE = 2371;
constexpr DWORD kKindBits = 0xF0;     // bits 4 to 7 say for which kind of object a colour is asked
constexpr DWORD kUnknownKinds = 0xC0; // bits 6 and 7
// Divisor that, with g_nPanelScaleY as factor, turns vertical panel units into pixels.
constexpr int kUnitsY = 80000;
} // namespace

int AskParentColor(CObject* parentView, CIRDevice* device, DWORD selector, COLORREF* out)
{
    if (auto* parentDevice = dynamic_cast<CIRDevice*>(parentView))
        return parentDevice->GetColor(selector, out);
    if (auto* parentGroup = dynamic_cast<CButtonGroup*>(parentView))
        return parentGroup->GetColor(selector, out);
    return device ? device->GetColor(selector, out) : 0;
}

int CButtonGroup::SetLabel(const QString& label)
{
    m_strLabel = label;
    return 1;
}

void CButtonGroup::InitState() {}

int CButtonGroup::GetSignalName(WORD, QString& out)
{
    out = QStringLiteral("%1 (%2)").arg(LoadResString(IDS_NONE), LoadResString(IDS_BUTTON_GROUP));
    return 0;
}

void CButtonGroup::Press()
{
    Click(0, 0, 0);
}

// A result from ClickPreamble ends the click with that value; without one a plain group has
// nothing more to do and returns 1.
int CButtonGroup::Click(DWORD flags, WORD code, LPARAM)
{
    return ClickPreamble(flags, code, ID_PICK_GROUP).value_or(1);
}

// The holder is asked first; when it refuses, the group's own activators are not consulted and
// show no message.
BOOL CButtonGroup::CanAct(BOOL bShowMessage)
{
    return ParentAllows(m_pParentView, bShowMessage) && OwnActivatorsAllow(m_aActivators, bShowMessage);
}

// A selector without kind bits sets the group's own colours, and the button default bit picks the
// other set. Any further kind is refused with -1 before anything changes.
int CButtonGroup::SetColor(DWORD selector, const COLORREF* color)
{
    CColor_Def* colors = &m_cdGroup;
    if (selector & CLRSEL_BUTTON_DEFAULT)
        colors = &m_cdButtonDefault;
    else if (selector & kKindBits)
        return -1;
    colors->SetColor(selector, color);
    return 1;
}

// A child group asks with CLRSEL_GROUP_DEFAULT and gets the group's own colour, a child button with
// CLRSEL_BUTTON_DEFAULT and gets the default for buttons; what the group has not set comes from above.
int CButtonGroup::GetColor(DWORD selector, COLORREF* out)
{
    const CColor_Def* colors = &m_cdGroup;
    // With both bits set the group kind wins, so the button defaults answer only when the group
    // bit is absent.
    if (!(selector & CLRSEL_GROUP_DEFAULT) && (selector & CLRSEL_BUTTON_DEFAULT))
        colors = &m_cdButtonDefault;
    else if (!(selector & (CLRSEL_GROUP_DEFAULT | CLRSEL_BUTTON_DEFAULT)) && (selector & kUnknownKinds))
        return -1;
    if (colors->MatchColor(selector, out))
        return 1;
    if (!m_pParentView)
        return -1;
    // A request without a kind means the group's own colour, so it goes up marked as coming from a
    // child group. One that names a kind goes up unchanged and is looked up as that kind again.
    const DWORD upward = (selector & kKindBits) ? selector : selector | CLRSEL_GROUP_DEFAULT;
    // The result tells where the colour was found: 1 here, 2 further up, 0 when the holder had
    // none. Without a holder, or for an unknown kind, it is -1.
    return AskParentColor(m_pParentView, m_pDevice, upward, out) > 0 ? 2 : 0;
}

// Changes this group's pointer alone; the children keep the device they have. That is why
// CopyChildFrom sets the device before it fills a nested group.
CIRDevice* CButtonGroup::SetDevice(CIRDevice* device)
{
    return std::exchange(m_pDevice, device);
}

CIRDevice* CButtonGroup::GetDevice()
{
    return m_pDevice;
}

CObject* CButtonGroup::SetParentView(CObject* parent)
{
    return std::exchange(m_pParentView, parent);
}

CObject* CButtonGroup::GetParentView()
{
    return m_pParentView;
}

int CButtonGroup::GetTextSize(BOOL bCurrent)
{
    return bCurrent ? 2 : -1;
}

// Takes pixels in the holder's client area and derives the stored panel units at once, so both
// rectangles agree. The children are not moved.
int CButtonGroup::SetLayoutRect(RECT rect)
{
    m_rcWindow = m_rcLayout = rect;
    PixelsToPanelUnits(m_rcLayout);
    return 1;
}

RECT CButtonGroup::GetLayoutRect(BOOL bScreen)
{
    return bScreen ? ScreenRectOf(m_pParentView, m_rcWindow) : m_rcWindow;
}

DWORD CButtonGroup::GetButtonStyle()
{
    return m_dwStyle;
}

CUserButtonArray* CButtonGroup::GetActivators()
{
    return &m_aActivators;
}

BOOL CButtonGroup::Contains(CObject* object)
{
    return m_pChildren.Contains(object);
}

int CButtonGroup::GetButtonCount()
{
    return m_pChildren.GetCount();
}

int CButtonGroup::CountAllButtons()
{
    return m_pChildren.Sum([](CQuilvaneButton& child) { return child.CountAllButtons(); });
}

QString CButtonGroup::GetName(int mode)
{
    return NameFromLabel(m_strLabel, mode);
}

QString CButtonGroup::GetDeviceName()
{
    return m_pDevice ? m_pDevice->GetName() : QString();
}

int CButtonGroup::FindByName(const QString& name, CQuilvaneButton** out)
{
    return m_pChildren.FindByPath(name, out);
}

void CButtonGroup::UpdateKeyTriggerRegistration()
{
    m_pChildren.ForEach([](CQuilvaneButton& child) { child.UpdateKeyTriggerRegistration(); });
}

void CButtonGroup::UpdateListenRegistration()
{
    m_pChildren.ForEach([](CQuilvaneButton& child) { child.UpdateListenRegistration(); });
}

void CButtonGroup::UpdateTimerRegistration()
{
    m_pChildren.ForEach([](CQuilvaneButton& child) { child.UpdateTimerRegistration(); });
}

// Before the group goes: its children leave every register and list, then nothing refers to the group.
void CButtonGroup::Unlink()
{
    // Going from the last child to the first keeps the indexes still to be visited valid. Each
    // child unlinks itself while it is still in the group and is deleted only afterwards.
    for (int i = m_pChildren.GetCount() - 1; i >= 0; --i) {
        m_pChildren.ClickableAt(i)->Unlink();
        delete m_pChildren.DetachAt(i);
    }
    ButtonHost().ReplaceButtonReferences(this, nullptr);
}

void CButtonGroup::CollectExportImages(IExportWriter& ex)
{
    m_pChildren.ForEach([&](CQuilvaneButton& child) { child.CollectExportImages(ex); });
}

int CButtonGroup::ExchangeSignalPak(BOOL bLoad, QList<quint32>& keys, CObArray& signalList)
{
    return m_pChildren.Sum([&](CQuilvaneButton& child) { return child.ExchangeSignalPak(bLoad, keys, signalList); });
}

int CButtonGroup::SetCodeSignal(int type, int code, int repeat)
{
    return m_pChildren.Sum([&](CQuilvaneButton& child) { return child.SetCodeSignal(type, code, repeat); });
}

// Without a device, or when the device reports no slot (-1), the children are not asked and the
// result is 0.
int CButtonGroup::ApplyDeviceCode()
{
    if (!m_pDevice || m_pDevice->FindDongleSlot(0, 1, -1) == -1)
        return 0;
    return m_pChildren.Sum([](CQuilvaneButton& child) { return child.ApplyDeviceCode(); });
}

int CButtonGroup::ReplaceReference(CObject* oldObject, CObject* newObject)
{
    const int count =
        m_pChildren.Sum([&](CQuilvaneButton& child) { return child.ReplaceReference(oldObject, newObject); });
    // Only a user button can stand in as an activator.
    return count + m_aActivators.ReplaceObject(oldObject, dynamic_cast<CUserButton*>(newObject));
}

int CButtonGroup::ReportReferences(CObject* target, const ReferenceReporter& report)
{
    const int count = m_aActivators.ReportObject(target, this, IDS_ACTIVATOR, report);
    return count + m_pChildren.Sum([&](CQuilvaneButton& child) { return child.ReportReferences(target, report); });
}

BOOL CButtonGroup::ReplaceChild(CObject* oldChild, CObject* replacement)
{
    return m_pChildren.Replace(oldChild, replacement);
}

int CButtonGroup::MoveChildToEnd(CObject* child)
{
    const int i = m_pChildren.IndexOf(child);
    if (i < 0)
        return -1;
    // ApplyTemplate gives layout place i to child i, so reordering a kit group would put its
    // buttons in the wrong places.
    if (m_nTemplateId != 0)
        return -2;
    const int last = m_pChildren.GetCount() - 1;
    m_pChildren.Move(i, last);
    return last;
}

int CButtonGroup::SetLabelShown(BOOL bShown)
{
    const int units = bShown ? kLabelRoomUnits : -kLabelRoomUnits;
    // At a scale of 1500, 600 units give 900000 / 80000 = 11 pixels. Division truncates toward
    // zero, so freeing the room gives exactly -11 and undoes the move.
    const int pixels = units * g_nPanelScaleY / kUnitsY;
    // The negations compare truth values, because a BOOL may hold any non-zero number for true. An
    // unchanged state must not shift the children a second time.
    if (!bShown == !m_bLabelShown)
        return pixels;
    // The group grows or shrinks at its bottom edge while its top stays. The units are added
    // directly instead of being converted back from pixels, which would bring in rounding.
    m_rcLayout.bottom += units;
    m_rcWindow.bottom += pixels;
    m_pChildren.ForEach([pixels](CQuilvaneButton& child) {
        RECT rect = child.GetLayoutRect(0);
        rect.top += pixels;
        rect.bottom += pixels;
        child.SetLayoutRect(rect);
    });
    m_bLabelShown = bShown;
    return pixels;
}

void CButtonGroup::SyncLayoutRect()
{
    SyncPanelRect(m_rcWindow, m_rcLayout, m_bForceLayoutSync);
}
