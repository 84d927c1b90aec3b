#pragma once
// Building timing and reaching the fields of a signal that no operation sets without a codec.
#include "drivers/IRSignal.h"

#include <QByteArray>
#include <QList>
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
    void SetTiming(const QByteArray& timing)
    {
        TimingChanged();
        m_aTiming = timing;
    }
    void SetNative(const QByteArray& native) { m_aNative = native; }
    void SetVerbatim(const QByteArray& code)
    {
        TimingChanged();
        m_aVerbatim = code;
    }
    void SetAux(DWORD aux) { m_dwAux = aux; }
    void SetTimeBase(DWORD timeBase) { m_nTimeBase = timeBase; }
    void SetDuration(DWORD ticks) { m_nDuration = ticks; }
    // The format's runs alone, without the tidy-ups that Decode adds.
    int DecodeRawOnly(const QByteArray& raw, int nTimeBase, int nType)
    {
        return DecodeRaw(&m_aTiming, reinterpret_cast<const BYTE*>(raw.constData()), int(raw.size()), nTimeBase, 0,
                         nType);
    }
    QByteArray Timing() const { return m_aTiming; }
    QByteArray Native() const { return m_aNative; }
    QByteArray Verbatim() const { return m_aVerbatim; }
    DWORD Aux() const { return m_dwAux; }
    DWORD TimeBase() const { return m_nTimeBase; }
};

// The run values of timing, in order.
inline QList<int> RunValues(const QByteArray& timing)
{
    QList<int> runs;
    IRTiming::CRunReader reader(timing);
    while (!reader.AtEnd())
        runs.append(reader.Next());
    return runs;
}

// Encodes as a driver does: measure, then write into a buffer of that size, with the same variables.
// The written length lands in *pWritten; bytes past it are checked untouched by the caller.
inline QByteArray EncodeLikeDriver(CIRSignal& s, int timeBase, int* pCarrier, int* pRepeat, int rawMode, int type,
                                   int segment, int* pMeasured = nullptr, int* pWritten = nullptr)
{
    const int measured = s.Encode(nullptr, timeBase, pCarrier, pRepeat, rawMode, type, segment);
    QByteArray buffer(qMax(measured, 0) + 64, char(0xA5));
    const int written =
        s.Encode(reinterpret_cast<BYTE*>(buffer.data()), timeBase, pCarrier, pRepeat, rawMode, type, segment);
    if (pMeasured)
        *pMeasured = measured;
    if (pWritten)
        *pWritten = written;
    return buffer;
}
