/*
 * Decides whether a received signal fits a stored one, by a different rule for each part. For IR,
 * Refuses can rule out a stored signal from its match key without a lock, and Matches does the
 * full comparison, building that key first when it is missing. Timing is compared run by run
 * within a tolerance, while a short code is compared with a hash of the other side's timing.
 */
#include "drivers/IRSignal.h"

#include "drivers/X10Frames.h"
#include "platform/Settings.h"

#include <cstring>

namespace
{

using IRTiming::kMinMatchBytes;

bool EndsStretch(int ticks)
{
    return ticks == 0 || ticks == 1; // end of data, repeat marker or separator
}

// One attempt: the received timing from its start against the stored timing from where the reader stands.
// A mismatch leaves the reader just past the stored timing's next separator.
bool MatchStretch(IRTiming::CRunReader& stored, const QByteArray& received, int fuzz)
{
    IRTiming::CRunReader got(received);
    stored.Next(); // lead marks differ between interfaces
    got.Next();
    for (;;) {
        const int expected = stored.Next();
        // The stored stretch ran out first, so the received data may go on after it and still
        // match.
        if (EndsStretch(expected))
            return true;
        const int actual = got.Next();
        // With a fuzz of 5, an expected 40 accepts 35 to 45. An actual of 0 means the received
        // data has ended or reached its repeat marker, and the attempt fails.
        if (actual != 0 && actual >= expected - fuzz && actual <= expected + fuzz)
            continue;
        // The stretch's last run (its trailing gap) is not compared.
        if (actual != 0 && EndsStretch(stored.Next()))
            return true;
        stored.SkipPastSeparator();
        return false;
    }
}

bool MatchTiming(const QByteArray& received, const QByteArray& stored, int fuzz)
{
    if (received.size() < kMinMatchBytes || stored.size() < kMinMatchBytes)
        return false;
    IRTiming::CRunReader reader(stored);
    // A failed attempt moves the reader to the next stretch, so a match on one of several
    // alternatives is enough.
    while (stored.size() - reader.Pos() >= kMinMatchBytes)
        if (MatchStretch(reader, received, fuzz))
            return true;
    return false;
}

// The short code of one side against the timing of the other, segment by segment.
bool MatchShortCode(const QByteArray& code, const QByteArray& timing)
{
    BYTE hash[IRTiming::kHashSize];
    // Byte 0 is the kind and byte 1 the number of runs to hash. The loop ends once segment passes
    // the last one, so empty timing gives no match.
    for (int segment = 0; IRTiming::ShortCodeHash(timing, BYTE(code[0]), segment, BYTE(code[1]), hash); ++segment)
        if (std::memcmp(hash, code.constData(), IRTiming::kHashSize) == 0)
            return true;
    return false;
}

bool MatchClass2(const QByteArray& received, const QByteArray& stored, int nUnit)
{
    if (stored.isEmpty() || received.isEmpty() || stored.size() > received.size())
        return false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Byte 2 holds the unit in its low four bits, counted from 0: nUnit 3 needs a 2 there, and
        // nUnit 0 accepts any value.
        if (i != 2) {
            if (stored[i] != received[i])
                return false;
        } else if (nUnit != 0 && (BYTE(received[2]) & 0x0F) != nUnit - 1) {
            return false;
        }
    }
    return true;
}

} // namespace

BOOL CIRSignal::Matches(const CIRSignal* pStored, int nPart, int nUnit) const
{
    if (!pStored)
        return false;
    // Taking both locks in one step avoids a deadlock when two threads match the same pair in
    // opposite roles.
    std::scoped_lock lock(m_csData, pStored->m_csData);
    if (nPart == SIGFAM_X10)
        return X10Frames::Matches(m_aX10, pStored->m_aX10);
    if (nPart == SIGFAM_CLASS2)
        return MatchClass2(m_aClass2, pStored->m_aClass2, nUnit);
    if (!pStored->m_matchKey.IsBuilt())
        pStored->m_matchKey.Build(pStored->m_aTiming, pStored->m_aVerbatim.size() == kVerbatimSize);
    return MatchesIR(*pStored);
}

bool CIRSignal::Refuses(const CReceivedCode& received, int nPart) const
{
    // The key describes timing only, so these cases are left to Matches.
    if (nPart == SIGFAM_X10 || nPart == SIGFAM_CLASS2 || received.m_bShortCode)
        return false;
    return m_matchKey.Refuses(received.m_runs, received.m_nTimingBytes, g_nFuzz);
}

CReceivedCode::CReceivedCode(const CIRSignal& signal) : m_signal(signal)
{
    std::lock_guard lock(signal.m_csData);
    m_bShortCode = signal.m_aVerbatim.size() == kVerbatimSize;
    m_nTimingBytes = signal.m_aTiming.size();
    m_runs = IRTiming::ReceivedRuns(signal.m_aTiming);
}

BOOL CIRSignal::MatchesIR(const CIRSignal& stored) const
{
    const bool ownCode = m_aVerbatim.size() == kVerbatimSize;
    const bool storedCode = stored.m_aVerbatim.size() == kVerbatimSize;
    if (ownCode && storedCode)
        return m_aVerbatim == stored.m_aVerbatim;
    if (ownCode)
        return MatchShortCode(m_aVerbatim, stored.m_aTiming);
    if (storedCode)
        return MatchShortCode(stored.m_aVerbatim, m_aTiming);
    return MatchTiming(m_aTiming, stored.m_aTiming, g_nFuzz);
}
