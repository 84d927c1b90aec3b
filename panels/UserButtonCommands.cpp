// The user button's bookkeeping before deletion, its key function and the command signal filled from a
// signal pak or the device's UEI code.
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/KeyFunctions.h"
#include "panels/UserButton.h"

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
    if (m_nIcon == -1 && (m_strLabel.isEmpty() || m_strLabel == oldName))
        m_strLabel = KeyFunctionLabel(function);
    TakeLabel(m_strLabel, m_nTextSize);
    RefreshView(0);
    return old;
}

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
    if (!m_sigCommand.IsEmpty(0) && m_nAction != ACTION_NONE)
        return 0;
    int type = 0;
    int code = 0;
    int repeat = 0;
    if (!m_pDevice || m_pDevice->FindDongleSlot(0, 1, -1) == -1 || !m_pDevice->GetUeiCode(&type, &code, &repeat))
        return 0;
    return SetCodeSignal(type, code, repeat);
}
