/*
 * Walks byte strings of X10 entries to compare them or pick out a part. CEntryReader does the
 * parsing; the functions run a fresh reader over the frames and act on the kind, value and
 * position it reports. SelectRepeatPart finds the bytes to repeat, and Matches decides whether a
 * received signal fits a stored one.
 */
#include "drivers/X10Frames.h"

namespace X10Frames
{

namespace
{

constexpr BYTE kHeaderBit = 0x04;

bool FindFunction(const QByteArray& frames, quint32 value, bool anyValue, Entry& found)
{
    CEntryReader reader(frames);
    while (reader.Next(found))
        if (found.IsFunction() && (anyValue || found.value == value))
            return true;
    return false;
}

bool HasAddress(const QByteArray& frames, quint32 value)
{
    CEntryReader reader(frames);
    Entry entry{};
    while (reader.Next(entry))
        if (entry.kind == kAddress && entry.value == value)
            return true;
    return false;
}

// Where the address entries leading to the function at target begin: just after the function entry
// before it, or the start when there is none (or it stands at position 0).
qsizetype LeadingAddressStart(const QByteArray& frames, qsizetype target)
{
    qsizetype start = 0;
    CEntryReader reader(frames);
    Entry entry{};
    while (reader.Next(entry) && entry.pos < target)
        if (entry.IsFunction())
            start = entry.pos > 0 ? entry.pos + entry.size : 0;
    return start;
}

} // namespace

bool CEntryReader::Next(Entry& entry)
{
    if (m_pos >= m_frames.size())
        return false;
    const auto* data = reinterpret_cast<const BYTE*>(m_frames.constData());
    entry.pos = m_pos;
    entry.kind = data[m_pos] & 0x07;
    entry.size = entry.kind == kExtended ? 5 : 2;
    // A cut-off last entry ends the walk; m_pos stays put, so further calls return false too.
    if (m_pos + entry.size > m_frames.size())
        return false;
    entry.value = data[m_pos + 1];
    // The bytes that follow go in above the first: 07 12 34 56 gives 0x56341207.
    if ((entry.value & 0x07) == 0x07)
        for (int i = 2; i < 5 && m_pos + i < m_frames.size(); ++i)
            entry.value |= quint32(data[m_pos + i]) << (8 * (i - 1));
    m_pos += entry.size;
    return true;
}

// Gives the last function entry and what follows it, up to the next address. Two-byte entries
// address, function, address give 2 to 4. Without a function, or with an entry that is neither
// function nor address, both ends are 0.
void SelectRepeatPart(const QByteArray& frames, qsizetype* pStart, qsizetype* pEnd)
{
    qsizetype start = -1;
    qsizetype end = frames.size();
    CEntryReader reader(frames);
    Entry entry{};
    while (reader.Next(entry)) {
        if (entry.IsFunction()) {
            start = entry.pos;
            end = frames.size();
        } else if (entry.kind != kAddress) {
            start = -1;
            break;
        } else if (start >= 0 && end == frames.size()) {
            end = entry.pos;
        }
    }
    *pStart = start < 0 ? 0 : start;
    *pEnd = start < 0 ? 0 : end;
}

// Looks up the first received function among the stored ones. The addresses leading to the stored
// one must all have been received, in any order, and extra ones are ignored: stored 66 and 6E
// match a received 6E, 66 but not 66 alone.
bool Matches(const QByteArray& received, const QByteArray& stored)
{
    if (received.size() < 2 || stored.size() < 2 || !(BYTE(received[0]) & kHeaderBit))
        return false;
    Entry function{};
    Entry target{};
    if (!FindFunction(received, 0, true, function) || !FindFunction(stored, function.value, false, target))
        return false;
    CEntryReader reader(stored);
    Entry entry{};
    bool inLead = false;
    const qsizetype leadStart = LeadingAddressStart(stored, target.pos);
    while (reader.Next(entry)) {
        if (entry.pos == leadStart)
            inLead = true;
        if (!inLead)
            continue;
        // The run of leading addresses ends here, with each of them found.
        if (entry.kind != kAddress)
            break;
        if (!HasAddress(received, entry.value))
            return false;
    }
    return true;
}

} // namespace X10Frames
