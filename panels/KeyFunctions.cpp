/*
 * Reads rows of the global type-code table by index or label, and copies and finds the signals of
 * a pak, whose key list and signal list run in parallel. The row lookups take their bound from
 * KeyFunctionCount.
 */
#include "panels/KeyFunctions.h"

#include "drivers/IRSignal.h"

#include <algorithm>

int KeyFunctionCount()
{
    // The smaller of the two sizes: a count of 90 over 80 rows gives 80, so no lookup reads past
    // the table.
    return std::min(g_nTypeCodeCount, int(g_pTypeCodeTable.size()));
}

QString KeyFunctionLabel(int index)
{
    return index >= 0 && index < KeyFunctionCount() ? g_pTypeCodeTable[index].szLabel : QString();
}

int FindKeyFunction(const QString& label)
{
    const int count = KeyFunctionCount();
    for (int i = 0; i < count; ++i) {
        if (g_pTypeCodeTable[i].szLabel == label)
            return i;
    }
    return -1;
}

int KeyFunctionUeiKey(int index)
{
    if (index <= 0 || index >= KeyFunctionCount() || !(g_pTypeCodeTable[index].nFlags & TCF_UEI_CODE))
        return -1;
    return int(g_pTypeCodeTable[index].nCode);
}

CIRSignal* NewPakSignal(int function, const CIRSignal& source, const QString& fallbackName)
{
    // The caller owns the copy.
    auto* copy = new CIRSignal;
    copy->CopyFrom(&source, 0);
    if (function == g_iTypeCodeUserValue && copy->GetName().isEmpty())
        copy->SetName(fallbackName);
    return copy;
}

int FindPakSignal(const QList<quint32>& keys, const CObArray& signalList, int function, const QString& name)
{
    // With 5 keys and 3 signals, entries 3 and 4 are not looked at.
    const int count = std::min(int(keys.size()), int(signalList.m_items.size()));
    for (int i = 0; i < count; ++i) {
        const auto* signal = dynamic_cast<const CIRSignal*>(signalList.m_items[i]);
        if (int(keys[i]) != function || !signal)
            continue;
        if (function != g_iTypeCodeUserValue || signal->GetName() == name)
            return i;
    }
    return -1;
}
