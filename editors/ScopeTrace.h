#pragma once
// The pulse train the IR scope draws from a sampled bit stream (8 samples a byte, least significant bit first,
// 0 a mark drawn high, 1 a space drawn at the base line), as lines without a widget.
#include <QByteArray>
#include <QLine>
#include <QList>
#include <QRect>
#include <optional>

struct ScopeView {
    QRect area;            // the lines stay inside; marks at its top, spaces at its bottom
    int scrollByte = 0;    // the first byte drawn
    int zoom = 1;          // eighths of a pixel per sample
    int repeatStart = 0;   // byte where the repeat part begins, 0 for none
    int onceAndRepeat = 0; // bytes of the once-part with one repeat; what follows is drawn as repeat too
};

struct ScopeLine {
    QLine line;
    bool red = false; // the repeat part
};

struct ScopeTrace {
    QList<ScopeLine> lines;
    std::optional<int> repeatX; // where the "R" of the repeat part's start goes, when in view
};

// From this zoom on, each sample inside a run is marked with a 3-pixel tick.
constexpr int kScopeTickZoom = 17;

// The x of the n-th sample drawn: n × zoom / 8 pixels right of left, rounded down as a whole (not per step), so
// that zooms below 8 still advance.
int ScopeSampleX(int left, qint64 n, int zoom);

ScopeTrace TraceSamples(const QByteArray& samples, const ScopeView& view);
