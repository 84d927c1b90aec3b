// The state group's key function and its step signals filled from a signal pak or the device's UEI code.
#include "panels/IRDevice.h"
#include "panels/KeyFunctions.h"
#include "panels/StateGroup.h"

int CStateGroup::SetLabel(const QString& label)
{
    CButtonGroup::SetLabel(label);
    // DeriveFunctionKey leaves a key of 0 or more alone, so without this reset the new label would
    // keep the old label's key.
    m_nFunctionKey = -1;
    DeriveFunctionKey();
    return 1;
}

int CStateGroup::SetupWindow(CObject* parentView, const QString& label, DWORD style, const RECT& rect, int templateId,
                             int templateSize)
{
    const int result = CButtonGroup::SetupWindow(parentView, label, style, rect, templateId, templateSize);
    DeriveFunctionKey();
    return result;
}

// A label that matches no key function gives g_iTypeCodeUserValue, while an empty label leaves the
// key negative so that a later label can still set it.
void CStateGroup::DeriveFunctionKey()
{
    if (m_nFunctionKey >= 0 || m_strLabel.isEmpty())
        return;
    const int row = FindKeyFunction(m_strLabel);
    m_nFunctionKey = row >= 0 ? row : g_iTypeCodeUserValue;
}

int CStateGroup::GetFunctionKey()
{
    return m_nFunctionKey;
}

int CStateGroup::SetFunctionKey(int function)
{
    const int old = m_nFunctionKey;
    if (function >= KeyFunctionCount())
        return old;
    m_nFunctionKey = function;
    // The label follows the key only while it is empty or still the old key's own label; other
    // text stays. The base's SetLabel is called because this class's own would derive the key anew
    // from the label.
    if (m_strLabel.isEmpty() || m_strLabel == KeyFunctionLabel(old))
        CButtonGroup::SetLabel(KeyFunctionLabel(function));
    return old;
}

int CStateGroup::SetCodeSignal(int type, int code, int repeat)
{
    const int key = KeyFunctionUeiKey(m_nFunctionKey);
    if (key < 0)
        return 0;
    m_sigShiftNext.SetUeiCode(BYTE(type), code, BYTE(key), BYTE(repeat));
    m_sigShiftPrev.Clear(0);
    return 1;
}

int CStateGroup::ApplyDeviceCode()
{
    const int children = CButtonGroup::ApplyDeviceCode();
    int type = 0;
    int code = 0;
    int repeat = 0;
    // A step signal already present in either direction is kept, so the device code only fills a
    // group that has neither.
    if (!m_sigShiftNext.IsEmpty(0) || !m_sigShiftPrev.IsEmpty(0) || !m_pDevice ||
        m_pDevice->FindDongleSlot(0, 1, -1) == -1 || !m_pDevice->GetUeiCode(&type, &code, &repeat))
        return children;
    return children + SetCodeSignal(type, code, repeat);
}

int CStateGroup::ExchangeSignalPak(BOOL bLoad, QList<quint32>& keys, CObArray& signalList)
{
    const int children = CButtonGroup::ExchangeSignalPak(bLoad, keys, signalList);
    // A key of 0 takes no part in the exchange, just like -1.
    if (m_nFunctionKey <= 0)
        return children;
    return children + (bLoad ? LoadSignalPak(keys, signalList) : SaveSignalPak(keys, signalList));
}

int CStateGroup::SaveSignalPak(QList<quint32>& keys, CObArray& signalList)
{
    const CIRSignal* source = !m_sigShiftNext.IsEmpty(0)   ? &m_sigShiftNext
                              : !m_sigShiftPrev.IsEmpty(0) ? &m_sigShiftPrev
                                                           : nullptr;
    if (!source)
        return 0;
    // The key and its signal are appended together so that the two lists stay in step.
    keys.append(quint32(m_nFunctionKey));
    signalList.m_items.append(NewPakSignal(m_nFunctionKey, *source, m_strLabel));
    return 1;
}

// Only "[User Value]" compares names; its name may come from the backward signal, which then takes the
// pak's signal.
int CStateGroup::LoadSignalPak(const QList<quint32>& keys, const CObArray& signalList)
{
    QString name = m_sigShiftNext.GetName();
    bool bForward = true;
    if (name.isEmpty()) {
        name = m_sigShiftPrev.GetName();
        // With an empty forward name, a backward name "Ch-" and the user-value key this is false,
        // and the backward signals are filled; with another key the forward ones are.
        bForward = name.isEmpty() || m_nFunctionKey != g_iTypeCodeUserValue;
    }
    if (name.isEmpty())
        name = m_strLabel;
    const int i = FindPakSignal(keys, signalList, m_nFunctionKey, name);
    if (i < 0)
        return 0;
    // Clearing waits until a match is found, so a failed search leaves the four signals as they
    // were. After a match the shift and tracker signals of one direction are both filled from the
    // same pak signal.
    for (CIRSignal* signal : {&m_sigTrackNext, &m_sigTrackPrev, &m_sigShiftNext, &m_sigShiftPrev})
        signal->Clear(0);
    const auto* found = static_cast<const CIRSignal*>(signalList.m_items[i]);
    (bForward ? m_sigShiftNext : m_sigShiftPrev).CopyFrom(found, 0);
    (bForward ? m_sigTrackNext : m_sigTrackPrev).CopyFrom(found, 0);
    return 1;
}
