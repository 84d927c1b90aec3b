#pragma once
// X10 command frames (part 1 of a signal): entries whose header's low three bits give the kind, 4 an
// address (header, code), 6 a function (header, code), 7 an extended function (header, code, three data
// bytes). Bit 2 of a header is always set.
#include "platform/WinTypes.h"

#include <QByteArray>

namespace X10Frames
{

constexpr int kAddress = 4;
constexpr int kFunction = 6;
constexpr int kExtended = 7;

struct Entry {
    qsizetype pos;
    int kind;
    int size;
    // The code byte; when its low three bits are all set, with the next three bytes above it.
    quint32 value;

    bool IsFunction() const { return kind == kFunction || kind == kExtended; }
};

// Walks the entries in order; stops at an entry that does not fit in the data.
class CEntryReader
{
public:
    explicit CEntryReader(const QByteArray& frames) : m_frames(frames) {}
    CEntryReader(QByteArray&&) = delete; // it keeps a reference to the bytes
    bool Next(Entry& entry);

private:
    const QByteArray& m_frames;
    qsizetype m_pos = 0;
};

// The stretch that repeats while a button is held: from the last function entry to the address entries
// after it (or the end). Empty when there is no function entry or an entry of another kind.
void SelectRepeatPart(const QByteArray& frames, qsizetype* pStart, qsizetype* pEnd);

// The X10 matching rule: the received first function's value must appear among the stored functions, and
// every address entry that leads up to that stored function must be among the received addresses.
bool Matches(const QByteArray& received, const QByteArray& stored);

} // namespace X10Frames
