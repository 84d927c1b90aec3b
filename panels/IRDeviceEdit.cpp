// The device's panel window and the editing operations the panel, the main window and the editors call:
// showing and closing the window, colours, tips, key triggers, deleting, reordering and adopting items,
// the clipboard clone and the property sheet's Cancel.
#include "drivers/DongleTypes.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "panels/PanelHost.h"
#include "panels/StateGroup.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"
#include "platform/ResString.h"

#include <QWidget>
#include <array>

namespace
{
constexpr UINT IDCANCEL = 2;
constexpr UINT ID_DEVICE_PROPERTIES = 205;
constexpr UINT ID_CLIPBOARD_CLONE = 239;
constexpr UINT IDS_DELETE_REFERENCED = 2058;
constexpr UINT IDS_DELETE_BUTTON_CAPTION = 2196;

// A width or height of zero or less counts as empty.
bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}
} // namespace

CIRDevicePanel* CIRDevice::GetPanel() const
{
    return m_pPanel;
}

// Centres the panel in the display area, two pixels left of the exact middle: 800 wide with a 600
// pixel panel gives 100 - 2 = 98. A panel that is still open is closed first, since m_pPanel holds
// only one.
void CIRDevice::ShowPanel(QWidget* parent, const QRect& displayArea, QSize panelPixels)
{
    ClosePanel();
    auto* panel = new CIRDevicePanel(*this, parent);
    panel->resize(panelPixels);
    const int dx = (displayArea.width() - panelPixels.width()) / 2 - 2;
    const int dy = (displayArea.height() - panelPixels.height()) / 2;
    panel->move(displayArea.topLeft() + QPoint(dx, dy));
    // Set before the item windows are made, so GetPanel already returns the new panel while
    // CreateView runs.
    m_pPanel = panel;
    m_rcPanel = RECT{0, 0, panelPixels.width(), panelPixels.height()};
    // The first item's window is made last, so it lies on top.
    for (int i = GetItemCount() - 1; i >= 0; --i)
        AsClickable(GetItemAt(i))->CreateView();
    panel->show();
    panel->raise();
}

// Later: the panel may be closing from inside one of its own handlers (a key or the wheel selecting a tab).
void CIRDevice::ClosePanel()
{
    DeleteViewLater(m_pPanel);
    // Cleared at once, so the device counts as having no panel while the widget still waits for
    // its deletion.
    m_pPanel = nullptr;
}

void CIRDevice::RefreshColors()
{
    for (int i = GetItemCount() - 1; i >= 0; --i)
        AsClickable(GetItemAt(i))->RefreshView(0);
    if (m_pPanel)
        m_pPanel->update();
    PanelHost().RedrawTabs();
}

QString CIRDevice::OnToolTipText(CUserButton* button)
{
    m_strTipText = button ? button->GetTooltipText() : QString();
    return m_strTipText;
}

// Clicks the first button whose trigger equals the code and returns 1, or 0 if none does.
// KeyTriggerCode gives 0 for a key it cannot map, and the early return keeps that from matching a
// button whose trigger is 0.
BOOL CIRDevice::ClickKeyTrigger(DWORD code)
{
    if (code == 0)
        return 0;
    for (CUserButton* button : m_pKeyTriggers) {
        if (button->m_dwKeyTrigger == code) {
            button->Click(CLICK_DIRECT, 0, 0);
            // Returning here means that neither the list nor the button is touched again after the
            // click.
            return 1;
        }
    }
    return 0;
}

// The result is 0 on every path, so it does not tell whether the item was deleted.
int CIRDevice::DeleteItem(BOOL bNoAsk, CObject* item)
{
    const int index = m_pItems.IndexOf(item);
    if (index < 0)
        return 0;
    CButtonHost& host = ButtonHost();
    // Replacing the item by itself is done for the count of references it returns. With bNoAsk set
    // neither the count nor the question takes place.
    if (!bNoAsk && host.ReplaceButtonReferences(item, item) > 0 &&
        !host.AskYesNo(LoadResString(IDS_DELETE_REFERENCED), LoadResString(IDS_DELETE_BUTTON_CAPTION)))
        return 0;
    // Unlinking comes first, while the item is still whole and in the list; DetachAt then takes it
    // out before it is destroyed.
    AsClickable(item)->Unlink();
    delete m_pItems.DetachAt(index);
    return 0;
}

int CIRDevice::MoveItemToEnd(CObject* item)
{
    const int index = m_pItems.IndexOf(item);
    if (index < 0)
        return -1;
    const int last = GetItemCount() - 1;
    m_pItems.Move(index, last);
    // List order is stacking order with the first item on top, as ShowPanel builds it, so the item
    // moved to the end goes to the bottom.
    if (QWidget* window = ItemWindowOf(item))
        window->lower();
    return last;
}

// Searches after start, so -1 begins at the first item and passing the last result back finds the
// next one. An item counts only if it lies wholly inside the rectangle; -1 means no match, an
// empty rectangle or a start out of range.
int CIRDevice::FindItemInRect(int start, const RECT& rect) const
{
    if (start < -1 || start >= GetItemCount() || IsEmpty(rect))
        return -1;
    const QRect area = QRectOf(rect);
    for (int i = start + 1; i < GetItemCount(); ++i) {
        const RECT item = AsClickable(GetItemAt(i))->GetLayoutRect(0);
        if (!IsEmpty(item) && area.contains(QRectOf(item)))
            return i;
    }
    return -1;
}

// Takes an item over at the place where it appears on the screen. The object must be a clickable
// item, as the cast result is used without a test.
BOOL CIRDevice::AdoptItem(CObject* object)
{
    CQuilvaneButton* item = AsClickable(object);
    RECT rect = item->GetLayoutRect(1);
    if (m_pPanel) {
        // Only the corner is mapped and the size is carried over: a screen rectangle 300,200 to
        // 380,230 with the panel's origin at 250,150 becomes 50,50 to 130,80.
        const QPoint origin = m_pPanel->mapFromGlobal(QPoint(rect.left, rect.top));
        rect = RECT{origin.x(), origin.y(), origin.x() + rect.right - rect.left, origin.y() + rect.bottom - rect.top};
    }
    item->SetDevice(this);
    item->SetParentView(this);
    item->SetLayoutRect(rect);
    AddItem(object);
    return 1;
}

// Makes a new item centred on the point, which is in panel coordinates. Returns null if nothing
// usable was copied.
CObject* CIRDevice::CloneCopiedObject(CObject* copied, QPoint point)
{
    CQuilvaneButton* model = AsClickable(copied);
    if (!model)
        return nullptr;
    RECT rect = model->GetLayoutRect(0);
    // Shifts the centre to the point. For a model from x 10 to 50 and a point at x 101, dx is 101
    // - 30 = 71; the left edge 81 is odd, so ex adds 1 and the clone spans 82 to 122 with its
    // width unchanged.
    const LONG dx = point.x() - (rect.left + rect.right) / 2;
    const LONG dy = point.y() - (rect.top + rect.bottom) / 2;
    // Every new object starts on even coordinates.
    const LONG ex = ((rect.left + dx) & 1) ? 1 : 0;
    const LONG ey = ((rect.top + dy) & 1) ? 1 : 0;
    rect = RECT{rect.left + dx + ex, rect.top + dy + ey, rect.right + dx + ex, rect.bottom + dy + ey};
    CObject* made = nullptr;
    if (auto* group = dynamic_cast<CButtonGroup*>(copied)) {
        // A state group is also a CButtonGroup, so without this inner test it would be cloned as a
        // plain group.
        CButtonGroup* clone = dynamic_cast<CStateGroup*>(group) ? new CStateGroup : new CButtonGroup;
        clone->SetDevice(this);
        AddItem(clone);
        clone->CreateFrom(this, group, rect);
        made = clone;
    } else if (auto* button = dynamic_cast<CUserButton*>(copied)) {
        auto* clone = new CUserButton;
        clone->SetDevice(this);
        AddItem(clone);
        clone->m_colors = button->m_colors;
        // The clone takes colours, style, text size and icon size from the model, but starts with
        // an empty caption.
        clone->CreateButton(this, QString(), button->m_dwStyle, rect, -1, button->m_nTextSize, button->m_nIconSize);
        clone->CreateView();
        made = clone;
    }
    CButtonHost& host = ButtonHost();
    // With the property sheet open, the new item is picked through a posted command.
    if (made && host.IsPropSheetOpen())
        host.PostCommand(ID_PICK_BUTTON, AsClickable(made));
    return made;
}

// Remembers the colours before the property sheet opens, so that leaving it with Cancel can put
// them back.
void CIRDevice::RunProperties()
{
    struct Remembered {
        DWORD selector;
        int result;
        COLORREF color;
    };
    // Six entries for three kinds times two parts; n is not checked, so a further kind or part
    // needs a larger array.
    std::array<Remembered, 6> colors{};
    int n = 0;
    for (const DWORD kind : {0u, CLRSEL_BUTTON_DEFAULT, CLRSEL_GROUP_DEFAULT}) {
        for (const DWORD which : {CLRSEL_FILL, CLRSEL_TEXT}) {
            Remembered& r = colors[n++];
            r.selector = kind | which;
            r.result = GetColor(r.selector, &r.color);
        }
    }
    CPanelHost& host = PanelHost();
    if (host.RunDeviceProperties(this)) {
        RefreshColors();
        UpdateSignalFamily(0);
        host.UpdateMenuState();
        return;
    }
    // A colour that was not set on its own, with a result other than 1, is restored as null, so it
    // goes back to being unset instead of being fixed at a value.
    for (const Remembered& r : colors)
        SetColor(r.selector, r.result == 1 ? &r.color : nullptr);
    RefreshColors();
}

// Opens the editor that fits the device's signal family; other families open none. Without a
// button the anchor is an all-zero rectangle.
void CIRDevice::EditSignal(CQuilvaneButton* button, CIRSignal* signal, const QString& title)
{
    const RECT anchor = button ? button->GetLayoutRect(1) : RECT{};
    CPanelHost& host = PanelHost();
    switch (GetSignalFamily()) {
    case SIGFAM_IR:
        host.EditIrSignal(button, signal, title, anchor, m_nBand, FindDongleSlot(1, -1, 1), FindDongleSlot(0, 1, -1));
        break;
    case SIGFAM_X10:
        host.EditX10Signal(button, signal, title, anchor, FindDongleSlot(1, -1, 1), m_nBand);
        break;
    case SIGFAM_CLASS2:
        host.EditClass2Signal(button, signal, title, anchor, FindDongleSlot(1, -1, 1));
        break;
    default:
        break;
    }
}

// Returns 1 for a command it knows, even if a clone could not be made, and 0 to leave the command
// to the caller.
BOOL CIRDevice::OnCommand(UINT id, QPoint point)
{
    switch (id) {
    // Counted as handled without doing anything, so Cancel does not close the panel.
    case IDCANCEL:
        return 1;
    case ID_DEVICE_PROPERTIES:
        RunProperties();
        return 1;
    case ID_CLIPBOARD_CLONE:
        CloneCopiedObject(PanelHost().GetCopiedButton(), point);
        return 1;
    default:
        return 0;
    }
}
