// The user button's place on its panel: parent and device, rectangle, colours, names, registrations and
// the references it holds to other objects.
#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr UINT IDS_MACRO_REFERENCE = 2360;
constexpr UINT IDS_ACTIVATOR = 2362;

// The frame of a themed button: the system's edge sizes, plus one pixel on sides longer than 22 pixels.
constexpr LONG kEdgeX = 2;
constexpr LONG kEdgeY = 2;
constexpr LONG kFrameMinLength = 22;
// Content sizes from which each icon size index fits, by index.
constexpr int kIconFitThresholds[] = {15, 23, 31, 47, 63, 95, 126};
} // namespace

// The area inside the frame, relative to the button's own corner. A 100 by 22 button gives left 4,
// right 97, top 3 and bottom 20: only the width exceeds 22 and gets the extra pixel. A rectangle
// of a few pixels can come out with right below left, so callers must test for that.
RECT CUserButton::GetContentRect() const
{
    RECT rect{0, 0, m_rcWindow.right - m_rcWindow.left, m_rcWindow.bottom - m_rcWindow.top};
    if (rect.right <= 0 || rect.bottom <= 0)
        return rect;
    const LONG bx = rect.right > kFrameMinLength ? 1 : 0;
    const LONG by = rect.bottom > kFrameMinLength ? 1 : 0;
    rect.left += bx + 1 + kEdgeX;
    rect.right -= bx + kEdgeX;
    rect.top += by + 1 + kEdgeY;
    rect.bottom -= by + kEdgeY;
    return rect;
}

// Picks the largest size index whose threshold the shorter content side plus 2 reaches. A 60 by 60
// button has 53 pixels of content, so 55 reaches 47 but not 63 and gives index 3. Index 0 is the
// fallback however small the button is.
int CUserButton::GetBestIconSize() const
{
    const RECT content = GetContentRect();
    const LONG fit = std::min(content.right - content.left, content.bottom - content.top) + 2;
    for (int i = 6; i >= 1; --i) {
        if (fit >= kIconFitThresholds[i])
            return i;
    }
    return 0;
}

// Returns 1 for the button's own colour, 2 for one from the parent, 0 when the parent has none and
// -1 without a parent. Callers test for a result above 0 before they use the colour.
int CUserButton::GetColor(DWORD selector, COLORREF* out)
{
    if (m_colors.GetColor(selector, out))
        return 1;
    if (!m_pParentView)
        return -1;
    return AskParentColor(m_pParentView, m_pDevice, selector | CLRSEL_BUTTON_DEFAULT, out) != 0 ? 2 : 0;
}

// A null colour removes the button's own, so that GetColor asks the parent again. The window is
// not refreshed here; the caller does that.
int CUserButton::SetColor(DWORD selector, const COLORREF* color)
{
    m_colors.SetColor(selector, color);
    return 1;
}

int CUserButton::GetFunctionKey()
{
    return m_nFunctionKey;
}

// Hands back the previous device and changes the pointer only; trigger registrations are left to
// the caller.
CIRDevice* CUserButton::SetDevice(CIRDevice* device)
{
    return std::exchange(m_pDevice, device);
}

CIRDevice* CUserButton::GetDevice()
{
    return m_pDevice;
}

CObject* CUserButton::SetParentView(CObject* parent)
{
    return std::exchange(m_pParentView, parent);
}

CObject* CUserButton::GetParentView()
{
    return m_pParentView;
}

int CUserButton::GetIconSizeSetting()
{
    return m_nIconSize;
}

// The setting is -1 for a best fit. Asking for the current size gives the font really used, and
// carries out a measurement that was put off.
int CUserButton::GetTextSize(BOOL bCurrent)
{
    return bCurrent ? FontUsed() : m_nTextSize;
}

int CUserButton::GetIconIndex()
{
    return m_nIcon;
}

// A new rectangle takes a new best fit of icon and label.
int CUserButton::SetLayoutRect(RECT rect)
{
    // Both start as pixels; m_rcLayout is then converted in place to panel units.
    m_rcWindow = m_rcLayout = rect;
    PixelsToPanelUnits(m_rcLayout);
    // The icon comes before the label, because the room left for the text depends on the icon size
    // in use.
    if (m_nIcon != -1)
        TakeIcon(m_nIcon, m_nIconSize);
    TakeLabel(m_strLabel, m_nTextSize);
    return 1;
}

RECT CUserButton::GetLayoutRect(BOOL bScreen)
{
    return bScreen ? ScreenRectOf(m_pParentView, m_rcWindow) : m_rcWindow;
}

DWORD CUserButton::GetButtonStyle()
{
    return m_dwStyle;
}

CUserButtonArray* CUserButton::GetActivators()
{
    return &m_activators;
}

int CUserButton::GetButtonCount()
{
    return 1;
}

int CUserButton::CountAllButtons()
{
    return 1;
}

QString CUserButton::GetName(int mode)
{
    return NameFromLabel(m_strLabel, mode);
}

// Climbs through enclosing groups until a device is the parent. A chain that ends without one
// gives an empty name.
QString CUserButton::GetDeviceName()
{
    if (auto* device = dynamic_cast<CIRDevice*>(m_pParentView))
        return device->GetName();
    if (CQuilvaneButton* group = AsClickable(m_pParentView))
        return group->GetDeviceName();
    return {};
}

// Compares the name in mode 2 and writes to out on a match only.
int CUserButton::FindByName(const QString& name, CQuilvaneButton** out)
{
    if (GetName(2) != name)
        return 0;
    *out = this;
    return 1;
}

// The device keeps the key trigger list, so a button without a device has nowhere to register.
void CUserButton::UpdateKeyTriggerRegistration()
{
    if (m_pDevice)
        m_pDevice->UpdateKeyTriggerList(this);
}

void CUserButton::UpdateListenRegistration()
{
    ButtonHost().UpdateSignalTrigger(this);
}

// Macro steps can point to other kinds of object, activators to user buttons only: a new object of
// another kind reaches the activators as null. Returns the sum of both results.
int CUserButton::ReplaceReference(CObject* oldObject, CObject* newObject)
{
    const int steps = m_macroSteps.ReplaceObject(oldObject, newObject);
    return steps + m_activators.ReplaceObject(oldObject, dynamic_cast<CUserButton*>(newObject));
}

int CUserButton::ReportReferences(CObject* target, const ReferenceReporter& report)
{
    const int steps = m_macroSteps.ReportObject(target, this, IDS_MACRO_REFERENCE, report);
    return steps + m_activators.ReportObject(target, this, IDS_ACTIVATOR, report);
}

// Runs for saving and loading alike. The action is not read but derived from the macro steps just
// loaded.
void CUserButton::SerializeTemplateLinks(CArchive& ar)
{
    m_macroSteps.SerializeDeviceEntries(ar, m_pDevice);
    m_activators.SerializeDeviceEntries(ar, m_pDevice);
    // A template's signals are empty, so only a macro is left to do.
    if (ar.IsLoading())
        m_nAction = m_macroSteps.GetSize() > 0 ? ACTION_MACRO : ACTION_NONE;
}
