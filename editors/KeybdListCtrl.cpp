#include "editors/KeybdListCtrl.h"

#include "app/HotkeyText.h"
#include "app/Prompts.h"
#include "panels/PanelGeometry.h"
#include "platform/ResString.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace
{
constexpr UINT kFirstQuietRelease = 14; // system-key releases from 14 to Alt (18) record nothing

DWORD ModifierBit(UINT vk)
{
    switch (vk) {
    case VK_MENU:
        return 0x100;
    case VK_CONTROL:
        return 0x200;
    case VK_SHIFT:
        return 0x400;
    default:
        return 0;
    }
}
} // namespace

// The column's title comes with InitColumns, as the dialog opens.
CKeybdListCtrl::CKeybdListCtrl(QWidget* parent) : CDragListCtrl({QString()}, parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    header()->setStretchLastSection(true);
    setFocusPolicy(Qt::ClickFocus);
}

void CKeybdListCtrl::InitColumns()
{
    setHeaderLabels({LoadResString(IDS_COLUMN)});
    // 40000 panel units span 400 dialog units.
    const int width = g_nDialogScaleX * kColumnDialogUnits * 100 / 40000;
    if (width > 0)
        setColumnWidth(0, width);
}

void CKeybdListCtrl::AddKey(DWORD word)
{
    m_nSelected = InsertRow(m_nSelected, {FormatHotkeyText(word)}, quint32(word));
    scrollToItem(topLevelItem(m_nSelected));
    ++m_nSelected;
}

void CKeybdListCtrl::RecordKey(UINT vk, UINT, DWORD flags)
{
    DWORD word = ((flags & kKeyFlagsKept) << 16) + vk;
    if (vk != VK_MENU)
        word += m_nModifiers;
    AddKey(word);
}

int CKeybdListCtrl::DeleteSelected()
{
    QList<int> rows;
    for (int row = 0; row < RowCount(); ++row)
        if (topLevelItem(row)->isSelected())
            rows.append(row);
    if (rows.isEmpty()) {
        Prompts().Beep();
        return 0;
    }
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        RemoveRow(rows[i]);
    // Where the last deleted row was, once the rows in front of it have gone.
    const int next = rows.last() - int(rows.size() - 1);
    SelectRow(qMin(next, RowCount() - 1));
    return int(rows.size());
}

void CKeybdListCtrl::DeleteAllKeys()
{
    RemoveAllRows();
}

void CKeybdListCtrl::OnKeyMessage(const KEY_MESSAGE& message)
{
    const DWORD bit = ModifierBit(message.vk);
    switch (message.message) {
    case WM_KEYDOWN:
        if (bit)
            m_nModifiers |= bit;
        else
            RecordKey(message.vk, 1, message.flags);
        break;
    case WM_KEYUP:
        m_nModifiers &= ~bit;
        break;
    case WM_SYSKEYDOWN:
        m_nModifiers |= bit;
        break;
    case WM_SYSKEYUP:
        // Modifiers released: nothing is recorded, except Alt pressed and released alone.
        if (message.vk >= kFirstQuietRelease && message.vk <= VK_MENU &&
            !(message.vk == VK_MENU && m_nModifiers == 0x100)) {
            m_nModifiers = 0;
            break;
        }
        RecordKey(message.vk, 1, message.flags);
        m_nModifiers = 0;
        break;
    default:
        break;
    }
}

QList<quint32> CKeybdListCtrl::Keys() const
{
    QList<quint32> keys;
    for (int row = 0; row < RowCount(); ++row)
        keys.append(RowData(row).toUInt());
    return keys;
}

// A disabled list takes no keys (it loses the focus as it is disabled).
bool CKeybdListCtrl::event(QEvent* event)
{
    return (isEnabled() && TakeEveryKey(event, [this](const KEY_MESSAGE& message) { OnKeyMessage(message); })) ||
           CDragListCtrl::event(event);
}

void CKeybdListCtrl::focusOutEvent(QFocusEvent* event)
{
    CDragListCtrl::focusOutEvent(event);
    setEnabled(false);
}
