#include "panels/LabelMeasures.h"
#include "panels/UserButton.h"

namespace
{
// Enough for the labels of a large configuration; past it the measures start again rather than grow.
constexpr qsizetype kMaxMeasures = 1 << 16;
} // namespace

QString VisibleLabelPart(const QString& text, const QFontMetrics& metrics, int w, int h)
{
    const qsizetype lineHeight = std::max(1, std::min(metrics.height(), metrics.lineSpacing()));
    const qsizetype lines = std::max(h, 0) / lineHeight + 1;
    qsizetype visible = (qsizetype(std::max(w, 0)) + 1) * lines;
    if (text.size() <= visible)
        return text;
    if (text.at(visible - 1).isHighSurrogate())
        --visible; // not half a character
    return text.left(visible);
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
    for (const QFont& font : fonts)
        m_metrics.append(QFontMetrics(font));
    m_sizes.clear();
}

QSize CLabelMeasures::Measure(int font, const QString& label, int wmax)
{
    Key key{label, font, wmax};
    if (const auto found = m_sizes.constFind(key); found != m_sizes.cend())
        return *found;
    if (m_sizes.size() >= kMaxMeasures)
        m_sizes.clear();
    QSize size;
    CUserButton::MeasureLabel(m_metrics.at(font), label, wmax, size);
    m_sizes.insert(std::move(key), size);
    return size;
}
