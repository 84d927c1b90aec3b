/*
 * Turns raw interface data into a signal's timing and back, through the codec that RawCodec
 * returns for the format type. Decode replaces the stored timing and then adjusts it in place.
 * Encode serves a pair of calls: one with a null pOut to learn the length, then one with a buffer
 * of at least that length. The first call's result waits in m_encodeMemo, so the second only
 * copies it.
 */
#include "drivers/IRSignal.h"

#include "drivers/RawCodec.h"

#include <cstring>

namespace
{

using DataLock = std::lock_guard<std::recursive_mutex>;

// Ticks that Debloom moves from a mark to the space after it: a 30/30 pair becomes 23/37.
constexpr int kOldTimingDebloom = 7;

} // namespace

int CIRSignal::DecodeRaw(QByteArray* pOut, const BYTE* pRaw, int nLen, int nTimeBase, int nCarrier, int nType)
{
    Q_UNUSED(nCarrier); // no format needs the interface's carrier to read its data
    // Emptying comes before the checks below, so null data or an unknown format also leaves *pOut
    // and both codes empty. A measuring call changes none of them.
    if (pOut) {
        TimingChanged();
        ClearCodes();
        pOut->clear();
    }
    const RawCodec::Decoder decoder = RawCodec::DecoderFor(nType);
    if (!decoder || !pRaw || nLen <= 0)
        return 0;
    RawCodec::CDecodeJob job{pRaw, nLen, nTimeBase};
    decoder(job);
    if (pOut) {
        *pOut = job.timing;
        if (job.bCarrier)
            m_nCarrier = job.nCarrier;
        if (!job.native.isEmpty())
            m_aNative = job.native;
        if (!job.verbatim.isEmpty())
            m_aVerbatim = job.verbatim;
    }
    return int(job.timing.size());
}

int CIRSignal::EncodeRaw(const QByteArray& timing, BYTE* pOut, int nTimeBase, int* pCarrier, int* pRepeat, int nRawMode,
                         int nType, int nSegment)
{
    if (pOut)
        m_nDuration = 0; // only the encoder that can tell a transmission's length sets it
    const RawCodec::Encoder encoder = RawCodec::EncoderFor(nType);
    if (!encoder || !pCarrier)
        return 0;
    // The signal's own carrier, when above 0, overrides the caller's. The QByteArray copies share
    // their bytes until one side is edited, so holding them in the memo is cheap.
    const EncodeArguments asked{
        timing,   m_aNative, nTimeBase, m_nCarrier > 0 ? int(m_nCarrier) : *pCarrier, pRepeat ? *pRepeat : 0,
        nRawMode, nType,     nSegment};
    // Measuring in raw mode 2 reports where the repeat part starts instead of the repeat count.
    if (nRawMode == 2 || !m_encodeMemo || !(m_encodeMemo->arguments == asked)) {
        // Dropped first, so that a failing encoder leaves no older result behind.
        m_encodeMemo.reset();
        EncodeMemo made{asked, {}, 0, 0, false, 0};
        RawCodec::CEncodeJob job{timing, m_aNative, nTimeBase, asked.carrier, asked.repeat, nRawMode, nSegment, !pOut};
        if (!encoder(job, made.out))
            return 0;
        made.carrierOut = job.nCarrier;
        made.repeatOut = job.nRepeat;
        made.bDuration = job.bDuration;
        made.duration = job.nDuration;
        m_encodeMemo = std::move(made);
    }
    const EncodeMemo& made = *m_encodeMemo;
    *pCarrier = made.carrierOut;
    if (pRepeat)
        *pRepeat = made.repeatOut;
    const int nLength = int(made.out.size());
    if (pOut) {
        std::memcpy(pOut, made.out.constData(), size_t(nLength));
        if (made.bDuration)
            m_nDuration = made.duration;
        if (!m_bKeepEncoding)
            m_encodeMemo.reset(); // the send has its bytes
    }
    return nLength;
}

int CIRSignal::Decode(const BYTE* pRaw, int nLen, int nDebloom, int nPrePad, int nTimeBase, int nCarrier, int nType)
{
    DataLock lock(m_csData);
    // One pass: measuring first would decode the same bytes twice.
    const int nResult = DecodeRaw(&m_aTiming, pRaw, nLen, nTimeBase, nCarrier, nType);
    if (nResult < 1)
        return nResult;
    // nResult stays the length as decoded, though the steps from here on may change the size of
    // m_aTiming.
    IRTiming::PrePad(m_aTiming, nPrePad);
    IRTiming::NormaliseEnd(m_aTiming);
    IRTiming::Debloom(m_aTiming, nDebloom);
    m_nTimeBase = IRTiming::kTicksPerSecond;
    return nResult;
}

int CIRSignal::Encode(BYTE* pOut, int nTimeBase, int* pCarrier, int* pRepeat, int nRawMode, int nType, int nSegment)
{
    if (!pCarrier)
        return 0;
    DataLock lock(m_csData);
    return EncodeRaw(m_aTiming, pOut, nTimeBase, pCarrier, pRepeat, nRawMode, nType, nSegment);
}

void CIRSignal::KeepLastEncoding()
{
    DataLock lock(m_csData);
    m_bKeepEncoding = true;
}

void CIRSignal::ConvertOldTiming()
{
    DataLock lock(m_csData);
    // Only the part before a repeat marker survives, without separators.
    int nCarrier = 0;
    int nRepeat = 0;
    const int nSize =
        EncodeRaw(m_aTiming, nullptr, IRTiming::kTicksPerSecond, &nCarrier, &nRepeat, 0, DTYPE_IR200L, -2);
    if (nSize < 1)
        return;
    QByteArray raw(nSize, 0);
    // The measuring call may have overwritten it, and the memo is found only when the same repeat
    // is asked for again.
    nRepeat = 0;
    EncodeRaw(m_aTiming, reinterpret_cast<BYTE*>(raw.data()), IRTiming::kTicksPerSecond, &nCarrier, &nRepeat, 0,
              DTYPE_IR200L, -2);
    // Reading the samples with the old time base rescales the runs: 100 ticks of 1/30720 s last as
    // long as 150 of 1/46080 s.
    Decode(reinterpret_cast<const BYTE*>(raw.constData()), nSize, kOldTimingDebloom, 0, IRTiming::kOldTicksPerSecond,
           nCarrier, DTYPE_IR200L);
}
