#pragma once
// Building timing and reaching the fields of a signal that no operation sets without a codec.
#include "drivers/IRSignal.h"

#include <QByteArray>
#include <initializer_list>

// Timing bytes of these runs, mark first.
inline QByteArray Runs(std::initializer_list<int> ticks)
{
    QByteArray timing;
    for (const int t : ticks)
        IRTiming::AppendRun(timing, t);
    return timing;
}

inline QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

class CSignalProbe : public CIRSignal
{
public:
    void SetTiming(const QByteArray& timing) { m_aTiming = timing; }
    void SetNative(const QByteArray& native) { m_aNative = native; }
    void SetVerbatim(const QByteArray& code) { m_aVerbatim = code; }
    void SetAux(DWORD aux) { m_dwAux = aux; }
    void SetTimeBase(DWORD timeBase) { m_nTimeBase = timeBase; }
    void SetDuration(DWORD ticks) { m_nDuration = ticks; }
    QByteArray Timing() const { return m_aTiming; }
    QByteArray Native() const { return m_aNative; }
    QByteArray Verbatim() const { return m_aVerbatim; }
    DWORD Aux() const { return m_dwAux; }
    DWORD TimeBase() const { return m_nTimeBase; }
};
