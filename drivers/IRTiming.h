#pragma once
// The IR timing of a signal: runs of ticks of 1/46080 s, alternating mark (carrier on) and space from a
// mark. A run of v ticks is stored as floor(v / 255) bytes of 255 and one byte v mod 255, so every run ends
// with a byte below 255. A 1-tick mark with its space separates segments; a 0-tick mark with a 0-tick space
// is the repeat marker: what stands before it plays once, what follows repeats while a button is held.
//
// These helpers work on the bytes alone; the signal holds its lock around them.
#include "platform/WinTypes.h"

#include <QByteArray>

namespace IRTiming
{

constexpr int kTicksPerSecond = 46080;
constexpr int kOldTicksPerSecond = 30720; // timing of files older than version 305
constexpr int kSeparatorSpace = 600;      // ticks of the space written after a separator mark
constexpr int kHashSize = 7;

// Reads runs in order from a stretch [pos, end) of timing bytes.
class CRunReader
{
public:
    explicit CRunReader(const QByteArray& timing, qsizetype pos = 0);
    CRunReader(QByteArray&&, qsizetype = 0) = delete; // it keeps the bytes' address
    // The next run's ticks, or what is summed when the data ends first; 0 when it starts at the end.
    // Sums stop growing at INT_MAX, so no data can overflow them.
    int Next();
    bool AtEnd() const { return m_pos >= m_size; }
    qsizetype Pos() const { return m_pos; }
    void Seek(qsizetype pos) { m_pos = pos; }
    // The byte at the read position, or -1 at the end.
    int PeekByte() const { return AtEnd() ? -1 : m_data[m_pos]; }
    // Reads on to just past the next separator (its 1-tick mark and space), or to the end.
    void SkipPastSeparator();

private:
    const BYTE* m_data;
    qsizetype m_size;
    qsizetype m_pos;
};

void AppendRun(QByteArray& timing, int ticks);

// Position of the first repeat marker above position 0 (one at 0 is no marker), or -1.
qsizetype FindRepeatMarker(const QByteArray& timing);
// Where the segment starting at start ends: the first separator or repeat marker after start (one standing
// at start belongs to the segment), or the end of the data.
qsizetype SegmentEnd(const QByteArray& timing, qsizetype start);
// 1 + the separators that end a segment before the first repeat marker; 0 for empty timing.
int SegmentCount(const QByteArray& timing);
// The stretch [start, end) named by a segment argument: n >= 0 segment n modulo the count, -1 the part
// before the repeat marker, -2 the once-part with one repeat part, -3 the repeat part alone, -4 and below
// every byte. Without a marker -1 to -3 take everything. False for empty timing.
bool SelectStretch(const QByteArray& timing, int nSegment, qsizetype* pStart, qsizetype* pEnd);
// Marks that are neither 0 nor 1 tick.
int CountPulses(const QByteArray& timing);
bool HasRepeatPart(const QByteArray& timing);

// Tidy-ups of freshly decoded timing. Each changes a run's last byte only while it stays within 1..254;
// Debloom (marks shorter, spaces longer) leaves the repeat marker as it is.
void PrePad(QByteArray& timing, int nPrePad);
void Debloom(QByteArray& timing, int nDebloom);
// Ends the timing with one plausible final space: no longer than the longest earlier space when that is
// at least 300 ticks, else at most 600; a trailing separator goes with the space before it.
void NormaliseEnd(QByteArray& timing);
// Drops everything before the first mark that follows a space longer than nGap (separators count as part
// of the space around them). False, unchanged, when there is none.
bool TrimStart(QByteArray& timing, int nGap);
// Cuts after the second-to-last significant space (longer than nGap, at the very end, or before a
// separator), removing the last frame. False, unchanged, when there are fewer than two.
bool TrimEnd(QByteArray& timing, int nGap);

// The 7-byte short code an interface that decodes on its own (kind 6) would report for segment nSegment
// sent repeatedly, counting nRuns runs (0: one pass without the segment's last run). Other kinds give the
// kind byte and zeros. False when the segment does not exist.
bool ShortCodeHash(const QByteArray& timing, BYTE nKind, int nSegment, int nRuns, BYTE out[kHashSize]);

} // namespace IRTiming
