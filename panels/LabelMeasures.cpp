#include "panels/LabelMeasures.h"
#include "panels/UserButton.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Below this line height the room for descenders shrinks the block, so the font's height bounds nothing.
constexpr int kLeastBoundedLine = 7;
// Enough for the labels of a large configuration; past it the measures start again rather than grow.
constexpr qsizetype kMaxMeasures = 1 << 16;

// Letters, digits, punctuation and symbols take at least a pixel of their line in any font; nothing else surely
// does: blanks and line ends take none where a line breaks, marks, invisible formatting and the Hangul fillers
// none at all.
bool TakesRoom(char32_t c)
{
    if (c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0)
        return false;
    const QChar::Category category = QChar::category(c);
    return category >= QChar::Letter_Uppercase ||
           (category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other);
}

// A label wider than a line, measured broken at words, comes out as two lines at least, each at least as high as
// the font, or wider than the line: unless it ends in something that takes no room, which one line measures but
// the broken block may leave out, or has characters of a script other than Latin, whose fonts may be lower than
// the label font.
bool BreaksIntoLines(const QString& label)
{
    if (label.isEmpty() || label.back().isSurrogate() || !TakesRoom(label.back().unicode()))
        return false;
    return std::all_of(label.cbegin(), label.cend(), [](QChar c) { return c.script() <= QChar::Script_Latin; });
}
} // namespace

QString VisibleLabelPart(const QString& text, const QFontMetrics& metrics, int w, int h)
{
    const qsizetype lineHeight = std::max(1, std::min(metrics.height(), metrics.lineSpacing()));
    const qsizetype lines = std::max(h, 0) / lineHeight + 1;
    const qsizetype visible = (qsizetype(std::max(w, 0)) + 1) * lines;
    if (text.size() <= visible)
        return text;
    qsizetype counted = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (TakesRoom(c) && ++counted == visible)
            return text.left(i + 1);
    }
    return text;
}

CLabelMeasures& CLabelMeasures::ForFonts(const QList<QFont>& fonts)
{
    // Per thread, so no lock: fits run on the user-interface thread, tests may fit on others.
    static thread_local CLabelMeasures measures;
    if (measures.m_fonts != fonts)
        measures.TakeFonts(fonts);
    return measures;
}

void CLabelMeasures::TakeFonts(const QList<QFont>& fonts)
{
    m_fonts = fonts;
    m_metrics.clear();
    m_leastHeights.clear();
    m_leastBroken.clear();
    for (const QFont& font : fonts) {
        m_metrics.append(QFontMetrics(font));
        const int line = m_metrics.back().height();
        m_leastHeights.append(line < kLeastBoundedLine ? 0 : line + 1 + LabelRoomAbove(line));
        const QFontMetricsF exact(font);
        m_leastBroken.append(int(std::floor(2 * exact.height() + exact.leading())) - 1);
    }
    m_sizes.clear();
    m_fits.clear();
}

QSize CLabelMeasures::Measure(int font, const QString& label, int wmax)
{
    return MeasureBelow(font, label, wmax, std::numeric_limits<int>::max());
}

QSize CLabelMeasures::MeasureBelow(int font, const QString& label, int wmax, int hmax)
{
    Key key{label, font, wmax};
    if (const auto found = m_sizes.constFind(key); found != m_sizes.cend())
        return *found;
    const QFontMetrics& metrics = m_metrics.at(font);
    const QSize line = CUserButton::LabelLine(metrics, label, wmax);
    if (line.width() > wmax && BreaksIntoLines(label) &&
        LeastBroken(font) + CUserButton::LabelBlockRoom(label, line.height()) >= hmax)
        return QSize(line.width(), hmax); // not the block, so not kept
    if (m_sizes.size() >= kMaxMeasures)
        m_sizes.clear();
    QSize size;
    CUserButton::MeasureLabel(metrics, label, wmax, line, size);
    m_sizes.insert(std::move(key), size);
    return size;
}

int CLabelMeasures::Fit(const QString& label, int w, int h)
{
    Key key{label, w, h};
    if (const auto found = m_fits.constFind(key); found != m_fits.cend())
        return *found;
    if (m_fits.size() >= kMaxMeasures)
        m_fits.clear();
    const int font = Scan(label, w, h);
    m_fits.insert(std::move(key), font);
    return font;
}

// A font whose lines alone are too tall for h is passed without a measure.
int CLabelMeasures::Scan(const QString& label, int w, int h)
{
    for (int font = int(m_metrics.size()) - 1; font > 0; --font) {
        if (LeastHeight(font) >= h)
            continue;
        const QSize size = MeasureBelow(font, label, w, h);
        if (size.height() < h && size.width() <= w)
            return font;
    }
    return 0;
}
