/*
 * Holds one signal as timing with its native code, X10 frames and class-2 bytes, and lets callers
 * read, replace, join, trim and store them. m_csData guards this data; it is recursive, so a
 * method holding it can call the other public methods. Code that alters the timing calls
 * TimingChanged() under that lock before touching it. Native and verbatim codes belong to the
 * timing, so an edit that would leave them stale, such as a trim, clears them. Pending sends are
 * counted apart from all this, without taking m_csData here.
 */
#include "drivers/IRSignal.h"

#include "drivers/ExportWriter.h"
#include "drivers/SignalHolder.h"
#include "drivers/X10Frames.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_SERIAL(CIRSignal, CObject, kCurrentSchema)

namespace
{

using DataLock = std::lock_guard<std::recursive_mutex>;

bool IsPart(int nPart, int nWanted)
{
    return nPart == -1 || nPart == nWanted;
}

// Any number but the two other families means the timing, so an unknown part number acts on the
// timing too.
bool IsTimingPart(int nPart)
{
    return nPart == -1 || (nPart != SIGFAM_X10 && nPart != SIGFAM_CLASS2);
}

// Copies bytes out to a caller's buffer when it is given and there is something to copy.
int CopyOut(const QByteArray& bytes, BYTE* pOut)
{
    if (pOut && !bytes.isEmpty())
        std::memcpy(pOut, bytes.constData(), size_t(bytes.size()));
    // The full size comes back even when pOut is null, so a caller can ask for it first; the
    // buffer must then hold all of it.
    return int(bytes.size());
}

} // namespace

CIRSignal::~CIRSignal()
{
    m_pendingSends.WithdrawAll(this);
}

QString CIRSignal::GetName() const
{
    DataLock lock(m_csData);
    return m_strName;
}

void CIRSignal::SetName(const QString& name)
{
    DataLock lock(m_csData);
    m_strName = name;
}

// Takes no lock itself: the caller must hold m_csData.
void CIRSignal::ClearCodes()
{
    m_aNative.clear();
    m_aVerbatim.clear();
}

void CIRSignal::CopyFrom(const CIRSignal* pSrc, int nPart)
{
    if (!pSrc || pSrc == this)
        return;
    // Locking both together keeps two threads that copy between the same signals in opposite
    // directions from deadlocking.
    std::scoped_lock lock(m_csData, pSrc->m_csData);
    if (IsTimingPart(nPart)) {
        TimingChanged();
        m_dwAux = pSrc->m_dwAux;
        m_nTimeBase = pSrc->m_nTimeBase;
        m_nCarrier = pSrc->m_nCarrier;
        m_aTiming = pSrc->m_aTiming;
        m_aNative = pSrc->m_aNative;
        m_aVerbatim = pSrc->m_aVerbatim;
    }
    if (IsPart(nPart, SIGFAM_X10))
        m_aX10 = pSrc->m_aX10;
    if (IsPart(nPart, SIGFAM_CLASS2))
        m_aClass2 = pSrc->m_aClass2;
    // The name is copied whichever part was asked for.
    m_strName = pSrc->m_strName;
}

// The name stays, even when -1 clears all parts.
void CIRSignal::Clear(int nPart)
{
    DataLock lock(m_csData);
    if (IsTimingPart(nPart)) {
        TimingChanged();
        m_aTiming.clear();
        ClearCodes();
        m_dwAux = 0;
        m_nTimeBase = 0;
        m_nCarrier = 0;
    }
    if (IsPart(nPart, SIGFAM_X10))
        m_aX10.clear();
    if (IsPart(nPart, SIGFAM_CLASS2))
        m_aClass2.clear();
}

BOOL CIRSignal::IsEmpty(int nPart) const
{
    DataLock lock(m_csData);
    if (nPart == SIGFAM_X10)
        return m_aX10.isEmpty();
    if (nPart == SIGFAM_CLASS2)
        return m_aClass2.isEmpty();
    // -1 lands here too, so a signal with only X10 or class-2 data counts as empty. One with a
    // native code and no timing, as SetUeiCode leaves it, does not.
    return m_aTiming.isEmpty() && m_aNative.isEmpty();
}

int CIRSignal::GetDataSize(int nPart) const
{
    QByteArray bytes;
    GetData(bytes, nPart);
    return int(bytes.size());
}

void CIRSignal::GetData(QByteArray& out, int nPart) const
{
    DataLock lock(m_csData);
    out = nPart == SIGFAM_X10 ? m_aX10 : nPart == SIGFAM_CLASS2 ? m_aClass2 : m_aTiming;
}

// Leaves the carrier alone, so a caller that brings in timing from another signal sets it
// separately, as Append does.
int CIRSignal::SetData(const QByteArray& src, int nPart, BOOL bAppend, BOOL bClearCodes)
{
    DataLock lock(m_csData);
    if (nPart == SIGFAM_X10 || nPart == SIGFAM_CLASS2) {
        QByteArray& part = nPart == SIGFAM_X10 ? m_aX10 : m_aClass2;
        part = bAppend ? part + src : src;
    } else {
        TimingChanged();
        if (bAppend && !m_aTiming.isEmpty() && !src.isEmpty()) {
            m_aTiming.append(char(1)); // a 1-tick mark: the segment separator
            IRTiming::AppendRun(m_aTiming, IRTiming::kSeparatorSpace);
            m_aTiming.append(src);
        } else {
            m_aTiming = src;
        }
        // The bytes are taken to be in the current tick rate, which replaces the old rate that a
        // loaded signal may carry.
        m_nTimeBase = IRTiming::kTicksPerSecond;
    }
    if (bClearCodes) {
        // For an X10 or class-2 part the timing branch above has not run, so the change is
        // announced here.
        TimingChanged();
        ClearCodes();
    }
    return 0;
}

int CIRSignal::Append(const CIRSignal* pSrc, int nPart, BOOL bAppend)
{
    if (!pSrc)
        return 0;
    std::scoped_lock lock(m_csData, pSrc->m_csData);
    if (nPart == SIGFAM_X10 || nPart == SIGFAM_CLASS2) {
        QByteArray bytes;
        pSrc->GetData(bytes, nPart);
        return SetData(bytes, nPart, bAppend, false);
    }
    TimingChanged();
    // Copies taken before Clear keep the source's bytes even when pSrc is this signal.
    const QByteArray timing = pSrc->m_aTiming;
    const QByteArray native = pSrc->m_aNative;
    if (!bAppend || IsEmpty(SIGFAM_IR)) {
        Clear(SIGFAM_IR);
        SetData(timing, SIGFAM_IR, false, true);
        // Set after SetData, which has just cleared the codes and would wipe it.
        m_aNative = native;
        m_nCarrier = pSrc->m_nCarrier;
        return 0;
    }
    const int srcKind = pSrc->GetNativeKind();
    const int ownKind = GetNativeKind();
    // With native code on one side only, the code would describe just part of the joined signal,
    // so the timings are joined and the codes dropped. A UEI source goes on to the next case
    // instead.
    if (srcKind < 0 || (srcKind != NATIVE_UEI && ownKind < 0))
        return SetData(timing, SIGFAM_IR, true, true);
    // A UEI code is not joined to anything: coming from the source, it replaces the code and
    // timing held here.
    if (srcKind == NATIVE_UEI) {
        m_aNative = native;
        m_aTiming.clear();
        m_nCarrier = 0;
    } else if (ownKind == 0 || ownKind == 1) {
        // Codes of kinds 0 and 1 are joined byte after byte. The timing survives only if both
        // sides have one; otherwise it would cover just part of the signal, so it goes together
        // with its carrier.
        m_aNative.append(native);
        if (!m_aTiming.isEmpty() && !timing.isEmpty()) {
            // The last false keeps the native code that was just joined.
            SetData(timing, SIGFAM_IR, true, false);
            if (m_nCarrier == 0)
                m_nCarrier = pSrc->m_nCarrier;
        } else {
            m_aTiming.clear();
            m_nCarrier = 0;
        }
    } else if (ownKind == NATIVE_UEI) {
        // An own UEI code gives way to the source's code, carrier and timing.
        m_aNative = native;
        m_nCarrier = pSrc->m_nCarrier;
        SetData(timing, SIGFAM_IR, false, false);
    }
    return 0;
}

int CIRSignal::GetX10Frames(BYTE* pOut, int nSegment) const
{
    DataLock lock(m_csData);
    qsizetype start = 0;
    qsizetype end = m_aX10.size();
    // -3 narrows the range to the repeat part; any other segment number returns all the frames.
    if (nSegment == -3)
        X10Frames::SelectRepeatPart(m_aX10, &start, &end);
    return CopyOut(m_aX10.mid(start, end - start), pOut);
}

int CIRSignal::GetClass2Code(BYTE* pOut) const
{
    DataLock lock(m_csData);
    return CopyOut(m_aClass2, pOut);
}

// A null p changes nothing and returns 0, whereas a valid p with n of 0 or less empties the part.
int CIRSignal::SetPartBytes(QByteArray& part, const BYTE* p, int n)
{
    if (!p)
        return 0;
    DataLock lock(m_csData);
    // QByteArray takes a negative length to mean a zero-ended string, so qMax prevents a read of
    // unknown length.
    part = QByteArray(reinterpret_cast<const char*>(p), qMax(n, 0));
    return int(part.size());
}

int CIRSignal::SetX10Bytes(const BYTE* p, int n)
{
    return SetPartBytes(m_aX10, p, n);
}

int CIRSignal::SetClass2Bytes(const BYTE* p, int n)
{
    return SetPartBytes(m_aClass2, p, n);
}

// Packs type and repeat into 4 bits each and the code into 12; higher bits are cut off. Type 2,
// code 0x123, key 0x10 and repeat 3 give 0x30 | NATIVE_UEI, 00, 21, 23, 10. The timing is dropped
// because it belonged to the previous code.
int CIRSignal::SetUeiCode(BYTE nType, int nCode, BYTE nKey, BYTE nRepeat)
{
    DataLock lock(m_csData);
    TimingChanged();
    m_aTiming.clear();
    const char code[kUeiCodeSize] = {char(((nRepeat & 0x0F) << 4) | NATIVE_UEI), 0,
                                     char(((nType & 0x0F) << 4) | ((nCode >> 8) & 0x0F)), char(nCode & 0xFF),
                                     char(nKey)};
    m_aNative = QByteArray(code, kUeiCodeSize);
    return kUeiCodeSize;
}

BOOL CIRSignal::GetUeiCode(int* pType, int* pCode, int* pKey, int* pRepeat) const
{
    DataLock lock(m_csData);
    // The length check also covers the indexing below. On false the outputs are left unset.
    if (m_aNative.size() != kUeiCodeSize || GetNativeKind() != NATIVE_UEI)
        return false;
    const auto* code = reinterpret_cast<const BYTE*>(m_aNative.constData());
    *pType = code[2] >> 4;
    *pCode = ((code[2] & 0x0F) << 8) | code[3];
    *pKey = code[4];
    *pRepeat = code[0] >> 4;
    return true;
}

// -1 means no native code. Only the low nibble counts, since a UEI code keeps its repeat in the
// high one.
int CIRSignal::GetNativeKind() const
{
    DataLock lock(m_csData);
    return m_aNative.isEmpty() ? -1 : BYTE(m_aNative[0]) & 0x0F;
}

int CIRSignal::GetCarrier() const
{
    DataLock lock(m_csData);
    return m_nCarrier;
}

// A negative n changes nothing, so it serves to read the present value.
int CIRSignal::SetCarrier(int n)
{
    DataLock lock(m_csData);
    const int previous = m_nCarrier;
    if (n >= 0)
        m_nCarrier = n;
    return previous;
}

unsigned CIRSignal::GetDurationMs() const
{
    DataLock lock(m_csData);
    // 64 bits: a long transmission's ticks times 1000 would overflow 32.
    return unsigned(quint64(m_nDuration) * 1000 / IRTiming::kTicksPerSecond);
}

int CIRSignal::GetSegmentCount() const
{
    DataLock lock(m_csData);
    return IRTiming::SegmentCount(m_aTiming);
}

BOOL CIRSignal::HasRepeatPart() const
{
    DataLock lock(m_csData);
    return IRTiming::HasRepeatPart(m_aTiming);
}

int CIRSignal::CountPulses() const
{
    DataLock lock(m_csData);
    return IRTiming::CountPulses(m_aTiming);
}

int CIRSignal::GetClass2StateBit(int nPart) const
{
    DataLock lock(m_csData);
    if (nPart != SIGFAM_CLASS2 || m_aClass2.size() != 4)
        return -1;
    // Bit 4 of the third byte: 0x1F there gives 1, 0x2F gives 0. Anything but a 4-byte class-2
    // code has given -1 above.
    return (BYTE(m_aClass2[2]) >> 4) & 1;
}

BOOL CIRSignal::Trim(bool (*trim)(QByteArray&, int), int nGap)
{
    DataLock lock(m_csData);
    // Comes before the trim, which edits m_aTiming in place; the codes go only if the trim reports
    // a change.
    TimingChanged();
    if (!trim(m_aTiming, nGap))
        return false;
    ClearCodes();
    return true;
}

BOOL CIRSignal::TrimStart(int nGap)
{
    return Trim(IRTiming::TrimStart, nGap);
}

BOOL CIRSignal::TrimEnd(int nGap)
{
    return Trim(IRTiming::TrimEnd, nGap);
}

// Changes the count of the signal passed in; a null one is ignored.
void CIRSignal::AddPendingSend(CIRSignal* pSignal, BOOL bAdd, ISignalHolder* pHolder)
{
    if (pSignal)
        pSignal->m_pendingSends.Add(bAdd, pHolder);
}

int CIRSignal::GetPendingSends() const
{
    return m_pendingSends.Count();
}

void CIRSignal::Serialize(CArchive& ar)
{
    DataLock lock(m_csData);
    if (ar.IsStoring()) {
        ar.SerializeBytes(m_aTiming);
        ar.SerializeBytes(m_aX10);
        ar.SerializeBytes(m_aNative);
        ar.SerializeBytes(m_aClass2);
        ar << m_dwAux << m_strName << m_nTimeBase << m_nCarrier;
        return;
    }
    // Fields are read in the order they were stored, and those newer than the data are skipped and
    // keep their present value. Version 320, for example, has timing, X10, m_dwAux, name and time
    // base, but no native code, class-2 bytes or carrier. The verbatim code is not stored at all.
    const int version = g_nConfigVersion;
    TimingChanged();
    ar.SerializeBytes(m_aTiming);
    if (version > 316)
        ar.SerializeBytes(m_aX10);
    if (version > 322)
        ar.SerializeBytes(m_aNative);
    if (version > 333)
        ar.SerializeBytes(m_aClass2);
    ar >> m_dwAux;
    if (version > 220)
        ar >> m_strName;
    if (version > 304)
        ar >> m_nTimeBase;
    else
        m_nTimeBase = IRTiming::kOldTicksPerSecond;
    if (version > 321)
        ar >> m_nCarrier;
}

// Writes the same fields in the same order as Serialize, so a change to one has to be weighed for
// the other.
void CIRSignal::Export(IExportWriter& ex) const
{
    if (!ex.IsStoring())
        return;
    DataLock lock(m_csData);
    ex.WriteByteArray(m_aTiming);
    ex.WriteByteArray(m_aX10);
    ex.WriteByteArray(m_aNative);
    ex.WriteByteArray(m_aClass2);
    ex.WriteDword(m_dwAux);
    ex.WriteString(m_strName);
    ex.WriteDword(m_nTimeBase);
    ex.WriteDword(DWORD(m_nCarrier));
}

CArchive& operator>>(CArchive& ar, CIRSignal*& pSignal)
{
    // Passing the expected class to ReadObject is what the static_cast relies on.
    pSignal = static_cast<CIRSignal*>(ar.ReadObject(RUNTIME_CLASS(CIRSignal)));
    return ar;
}
