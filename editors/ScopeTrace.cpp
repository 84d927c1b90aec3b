/*
 * Turns a sampled bit stream into coloured line segments for the scope. One pass over the samples
 * in view remembers the last level and the horizontal line still open: a change of level adds a
 * vertical edge, an unchanged level lengthens the open line. ScopeSampleX places both ends of each
 * sample, so neighbouring samples share an x and the trace has no gaps.
 */
#include "editors/ScopeTrace.h"

#include <algorithm>

namespace
{

constexpr int kSamplesPerByte = 8;
constexpr int kTickLength = 3;

bool IsRepeat(qint64 byte, const ScopeView& view)
{
    return (view.repeatStart > 0 && byte >= view.repeatStart) || (view.onceAndRepeat > 0 && byte >= view.onceAndRepeat);
}

} // namespace

int ScopeSampleX(int left, qint64 n, int zoom)
{
    // At zoom 3, samples 0 to 3 land 0, 0, 0 and 1 pixels right of left.
    return int(left + n * zoom / kSamplesPerByte);
}

ScopeTrace TraceSamples(const QByteArray& samples, const ScopeView& view)
{
    ScopeTrace trace;
    const QRect& area = view.area;
    const qint64 first = qint64(std::max(view.scrollByte, 0)) * kSamplesPerByte;
    const qint64 total = qint64(samples.size()) * kSamplesPerByte;
    int lastY = -1;
    qsizetype openRun = -1; // the horizontal line that the next sample may lengthen
    for (qint64 k = first; k < total; ++k) {
        const int x0 = ScopeSampleX(area.left(), k - first, view.zoom);
        if (x0 > area.right())
            break;
        const int x1 = std::min(ScopeSampleX(area.left(), k - first + 1, view.zoom), area.right());
        const qint64 byte = k / kSamplesPerByte;
        const bool space = (quint8(samples[byte]) >> (k % kSamplesPerByte)) & 1;
        const int y = space ? area.bottom() : area.top();
        const bool red = IsRepeat(byte, view);
        if (k % kSamplesPerByte == 0 && byte == view.repeatStart && view.repeatStart > 0)
            trace.repeatX = x0;
        if (lastY >= 0 && y != lastY) {
            trace.lines.append({QLine(x0, lastY, x0, y), red});
            openRun = -1;
        } else if (lastY >= 0 && view.zoom >= kScopeTickZoom) {
            const int inward = space ? -(kTickLength - 1) : kTickLength - 1;
            trace.lines.append({QLine(x0, y, x0, y + inward), red});
        }
        lastY = y;
        // Ticks are appended after the open line, so it is found by its index, not as the last
        // element; a change of colour starts a new line.
        if (openRun >= 0 && trace.lines[openRun].red == red) {
            trace.lines[openRun].line.setP2(QPoint(x1, y));
            continue;
        }
        openRun = trace.lines.size();
        trace.lines.append({QLine(x0, y, x1, y), red});
    }
    return trace;
}
