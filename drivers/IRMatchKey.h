#pragma once
// The match key of a stored timing: the run count of each stretch that the IR matching rule tries (at most two)
// and a few runs of each, in words that are read without the signal's lock. A received code that fails the key
// certainly does not match, so most stored triggers refuse a code without their timing being read; one that passes
// is compared in full.
//
// The rule tries the stored timing's stretches in turn: the first from its start, each next one from just past the
// first separator after the previous one's lead mark, while at least kMinMatchBytes bytes remain. Where an attempt
// fails does not move the next one, so the stretches, and the key, are the same for every received code.
//
// Threads: the owner builds and resets the key under its own lock; readers take a consistent copy of the words by a
// sequence count, and none while a write is under way.
#include <QByteArray>
#include <QList>
#include <array>
#include <atomic>

namespace IRTiming
{

constexpr qsizetype kMinMatchBytes = 12;

// Every run of a received timing after its lead mark (lead marks differ between interfaces).
QList<int> ReceivedRuns(const QByteArray& timing);

} // namespace IRTiming

class CMatchKey
{
public:
    bool IsBuilt() const;
    // A stored timing with a short code beside it is matched by the code: its key refuses nothing.
    void Build(const QByteArray& timing, bool bShortCode);
    // The timing or the short code changed: no key until the next build.
    void Reset();
    // Whether the stored timing refuses a received one without short code, given as its byte count and its runs
    // (IRTiming::ReceivedRuns), within fuzz ticks. False without a key.
    bool Refuses(const QList<int>& received, qsizetype receivedBytes, int fuzz) const;
    void Prefetch() const { __builtin_prefetch(&m_sequence); }

private:
    static constexpr int kStretches = 2;
    static constexpr int kWords = 1 + kStretches * 2; // a header, then two words of samples per stretch
    using Words = std::array<quint64, kWords>;

    void Store(const Words& words);
    bool Load(Words& words) const;

    std::atomic<quint32> m_sequence{0}; // odd while the words are written
    std::array<std::atomic<quint64>, kWords> m_words{};
};
