// The user button's Learn-Mode commands and editors, its bookkeeping before deletion, its key function and
// the command signal filled from a signal pak or the device's UEI code.
#include "panels/ButtonCommands.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/KeyFunctions.h"
#include "panels/PanelHost.h"
#include "panels/SignalRows.h"
#include "panels/UserButton.h"
#include "platform/ResString.h"

#include <array>

namespace
{
constexpr UINT IDS_PASTE_OVERWRITES = 2033;
constexpr UINT IDS_COMMAND = 2251;
constexpr UINT IDS_TRIGGER = 2252;
} // namespace

// Runs one menu command on this button. A known id returns 1 even if the user backs out of the
// editor; an unknown id returns 0.
BOOL CUserButton::OnCommand(UINT id, LPARAM)
{
    CPanelHost& panel = PanelHost();
    switch (id) {
    case ID_BUTTON_PROPERTIES:
    case ID_PICK_BUTTON:
        TogglePropertySheet(*this, id, ID_PICK_BUTTON, ID_BUTTON_PROPERTIES);
        return 1;
    case ID_DELETE_BUTTON:
        DeleteFromMenu();
        return 1;
    case ID_EDIT_MACRO:
        panel.RunMacroEditor(this);
        return 1;
    case ID_EDIT_TRIGGER:
        // Without a device there is no signal editor to open, but the host's trigger registration
        // is brought up to date either way.
        if (m_pDevice)
            m_pDevice->EditSignal(this, &m_sigTrigger, LoadResString(IDS_TRIGGER));
        ButtonHost().UpdateSignalTrigger(this);
        return 1;
    case ID_EDIT_KEY_TRIGGER: {
        // The capture works on a copy, so when it returns 0 the stored trigger and its
        // registration stay as they were.
        DWORD key = m_dwKeyTrigger;
        if (panel.RunKeyTriggerCapture(this, key)) {
            m_dwKeyTrigger = key;
            UpdateKeyTriggerRegistration();
        }
        return 1;
    }
    case ID_EDIT_APPEARANCE:
        EditAppearance();
        return 1;
    case ID_EDIT_TIME_TRIGGER:
        // The next firing time is computed and registered first, so that the wakeup is scheduled
        // with the new times in place.
        if (panel.RunTimeSchedule(this)) {
            UpdateTimerRegistration();
            ButtonHost().ScheduleNextWakeup(0);
        }
        return 1;
    case ID_EDIT_COMMAND:
        EditCommand();
        return 1;
    case ID_COPY_BUTTON:
        panel.SetCopiedButton(this);
        return 1;
    case ID_PASTE_BUTTON:
        PasteCopied();
        return 1;
    case ID_BUTTON_TO_BACK:
        SendItemToBack(*this);
        return 1;
    default:
        return 0;
    }
}

void CUserButton::DeleteFromMenu()
{
    // The sheet is closed before the deletion is asked for. The deletion itself goes out as a
    // request, because OnCommand is still running on this object.
    ClosePropertySheetOf(*this);
    // Inside a group the whole top-level group goes.
    if (auto* group = dynamic_cast<CButtonGroup*>(m_pParentView))
        RequestGroupDelete(*group, 0);
    else
        PanelHost().PostDeleteItem(this, 0);
}

void CUserButton::EditCommand()
{
    if (!m_pDevice)
        return;
    m_pDevice->EditSignal(this, &m_sigCommand, LoadResString(IDS_COMMAND));
    // A button that did something else, such as running a macro, turns to sending once it has a
    // signal for its device. A button set to hold keeps ACTION_SEND_HOLD.
    if (IsDefinedFor(m_sigCommand, m_pDevice) && m_nAction != ACTION_SEND && m_nAction != ACTION_SEND_HOLD)
        m_nAction = ACTION_SEND;
}

void CUserButton::PasteCopied()
{
    CPanelHost& panel = PanelHost();
    auto* copied = dynamic_cast<CUserButton*>(panel.GetCopiedButton());
    // The tests run left to right, so the question appears only when there is another user button
    // to paste from. With nothing copied the cast gives null and ends here too.
    if (!copied || copied == this || !ButtonHost().AskYesNo(LoadResString(IDS_PASTE_OVERWRITES), QString()))
        return;
    CopyFrom(copied, 0, 0);
    RefreshView(0);
    // One copy serves one paste: the source is forgotten once its contents are taken.
    panel.SetCopiedButton(nullptr);
    if (panel.GetPropSheetObject())
        ButtonHost().PostCommand(ID_PICK_BUTTON, this);
}

// The sheet changes the button while it runs; Cancel puts every change back, a colour that was inherited
// before is inherited again.
void CUserButton::EditAppearance()
{
    const QString label = m_strLabel;
    const int textSize = m_nTextSize;
    const int icon = m_nIcon;
    const int iconSize = m_nIconSize;
    const int function = m_nFunctionKey;
    const WORD flags = m_wFlags;
    struct Saved {
        DWORD selector;
        int result;
        COLORREF color;
    };
    std::array<Saved, 2> colors{{{CLRSEL_FILL, 0, 0}, {CLRSEL_TEXT, 0, 0}}};
    // The result is kept beside the colour because it tells whose colour it is: 1 the button's
    // own, 2 the parent's.
    for (Saved& saved : colors)
        saved.result = GetColor(saved.selector, &saved.color);
    // The sheet may have chosen another function key, so a button without a command yet takes the
    // device's code for it.
    if (PanelHost().RunButtonAppearance(this)) {
        ApplyDeviceCode();
        return;
    }
    // The icon goes back before label and flags, since an icon change can rewrite the label and
    // BTNFLAG_HIDE_LABEL, as UpdateIcon does.
    TakeIcon(icon, iconSize);
    // Taking no icon leaves the size setting as it is, and the sheet may have changed it.
    m_nIconSize = iconSize;
    TakeLabel(label, textSize);
    m_wFlags = flags;
    m_nFunctionKey = function;
    for (const Saved& saved : colors)
        SetColor(saved.selector, saved.result == 1 ? &saved.color : nullptr);
    RefreshView(0);
}

void CUserButton::UpdateTimerRegistration()
{
    m_timeTrigger.ComputeNextFire(1);
    ButtonHost().UpdateTimeTrigger(this);
}

// Empties each trigger first and then updates its registration, so that host and device see a
// button with nothing left to register. The device must still be set, or
// UpdateKeyTriggerRegistration does nothing.
void CUserButton::Unlink()
{
    CButtonHost& host = ButtonHost();
    m_sigTrigger.Clear(-1);
    host.UpdateSignalTrigger(this);
    m_dwKeyTrigger = 0;
    UpdateKeyTriggerRegistration();
    host.RegisterRemoteTrigger(this, 0);
    if (m_timeTrigger.IsDefined()) {
        m_timeTrigger.Reset();
        host.UpdateTimeTrigger(this);
        host.ScheduleNextWakeup(0);
    }
    host.ReplaceButtonReferences(this, nullptr);
}

// Returns the previous function. A negative function is accepted and means none, while one past
// the end of the table goes to ResetFunctionKey. Example: a button without icon, labelled with the
// old function's name, loses that label, then takes the new function's icon or, if no icon has
// that name, its label.
int CUserButton::SetFunctionKey(int function)
{
    if (function >= KeyFunctionCount())
        return ResetFunctionKey();
    const int old = m_nFunctionKey;
    const QString oldName = KeyFunctionLabel(old);
    m_nFunctionKey = function;
    // Icon and label that came from the old function follow the new one; the user's own stay.
    if (m_nIcon == -1 || ButtonHost().GetIconName(m_nIcon) == oldName) {
        TakeIcon(-1, m_nIconSize);
        if (m_strLabel == oldName)
            m_strLabel.clear();
        if (function >= 0)
            TakeFunctionIcon(function);
    }
    // The function's own label is fitted anew, whatever size the old one had.
    if (m_nIcon == -1 && (m_strLabel.isEmpty() || m_strLabel == oldName))
        UpdateLabelLayout(KeyFunctionLabel(function), -1, 0);
    TakeLabel(m_strLabel, m_nTextSize);
    RefreshView(0);
    return old;
}

// Takes the first icon whose name equals the function's label and keeps the size setting. Without
// a match the icon stays as it is.
void CUserButton::TakeFunctionIcon(int function)
{
    const CButtonHost& host = ButtonHost();
    const QString name = KeyFunctionLabel(function);
    for (int i = 0; i < host.GetIconCount(); ++i) {
        const int icon = host.ImageIndexToIconCode(i);
        if (host.GetIconName(icon) == name) {
            TakeIcon(icon, m_nIconSize);
            return;
        }
    }
}

// Stores the command signal in a pak (bLoad 0) or fetches it from one. keys and signalList run in
// parallel: entry i of one belongs to entry i of the other, so both are appended together. Returns
// 1 when a signal was exchanged, else 0.
int CUserButton::ExchangeSignalPak(BOOL bLoad, QList<quint32>& keys, CObArray& signalList)
{
    // Row 0 is "N/A".
    if (m_nFunctionKey <= 0)
        return 0;
    if (!bLoad) {
        if (m_sigCommand.IsEmpty(0))
            return 0;
        keys.append(quint32(m_nFunctionKey));
        signalList.m_items.append(NewPakSignal(m_nFunctionKey, m_sigCommand, m_strLabel));
        return 1;
    }
    // A signal without a name is looked up by the button's label, which is also handed over when
    // storing.
    const QString name = m_sigCommand.GetName().isEmpty() ? m_strLabel : m_sigCommand.GetName();
    const int i = FindPakSignal(keys, signalList, m_nFunctionKey, name);
    if (i < 0)
        return 0;
    m_sigCommand.Clear(0);
    m_sigCommand.CopyFrom(static_cast<CIRSignal*>(signalList.m_items[i]), 0);
    if (m_nAction != ACTION_SEND && m_nAction != ACTION_SEND_HOLD)
        m_nAction = ACTION_SEND;
    return 1;
}

// Fills the command from a UEI code and sets the plain send action, also on a button that was set
// to hold. Macro buttons and functions without a UEI key are refused with 0.
int CUserButton::SetCodeSignal(int type, int code, int repeat)
{
    const int key = KeyFunctionUeiKey(m_nFunctionKey);
    if (m_nAction == ACTION_MACRO || key < 0)
        return 0;
    m_sigCommand.SetUeiCode(BYTE(type), code, BYTE(key), BYTE(repeat));
    m_nAction = ACTION_SEND;
    return 1;
}

int CUserButton::ApplyDeviceCode()
{
    // A command that is in use is kept; one that is empty, or whose button has no action, may be
    // filled. A macro button with an empty command passes this test and is turned away by
    // SetCodeSignal.
    if (!m_sigCommand.IsEmpty(0) && m_nAction != ACTION_NONE)
        return 0;
    int type = 0;
    int code = 0;
    int repeat = 0;
    if (!m_pDevice || m_pDevice->FindDongleSlot(0, 1, -1) == -1 || !m_pDevice->GetUeiCode(&type, &code, &repeat))
        return 0;
    return SetCodeSignal(type, code, repeat);
}
