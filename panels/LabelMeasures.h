#pragma once
// What the label fit measures: only the part of a label that a rectangle can show, and each such text once
// per font and width for as long as the font table stays the same.
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

// The start of text that a w x h rectangle can show in the font of metrics, cut once it holds (w + 1) characters
// that take room (letters, digits, punctuation, symbols: each at least a pixel of its line) for each line that
// fits and one line more: then no block of that start, nor of the whole text, fits in this font or a larger one,
// whatever blanks, line ends or zero-width characters lie between. Measured and drawn in place of the whole text
// it gives the same block wherever that fits at all. Text without that many comes back as it is.
QString VisibleLabelPart(const QString& text, const QFontMetrics& metrics, int w, int h);

// What a measured label block gains above its text for a single-line height: large fonts more room, the
// smallest less.
inline int LabelRoomAbove(int lineHeight)
{
    return (40 * lineHeight - 300) / 150;
}

// The measured label blocks and fits of the calling thread. A fit asks for each font index in turn; a label that
// many buttons share, or that is fitted again, is measured and fitted once.
class CLabelMeasures
{
public:
    // The calling thread's measures for this font table; what was measured with other fonts is dropped.
    static CLabelMeasures& ForFonts(const QList<QFont>& fonts);

    // The block of label in font index at most wmax wide, as CUserButton::MeasureLabel gives it.
    QSize Measure(int font, const QString& label, int wmax);
    // The same, except that a label too wide for one line whose block broken into lines could not be lower than
    // hmax comes back hmax high, without being measured broken.
    QSize MeasureBelow(int font, const QString& label, int wmax, int hmax);
    // The largest font index whose block of label is lower than h and at most w wide, trying every font from the
    // largest down (a larger font that breaks the label into lines may fit where a smaller one does not); 0 when
    // none does.
    int Fit(const QString& label, int w, int h);
    const QFontMetrics& Metrics(int font) const { return m_metrics.at(font); }
    // No label in font index is measured lower than this: each line is at least the font's height.
    int LeastHeight(int font) const { return m_leastHeights.at(font); }
    // Two lines or more of a label in font index measure at least this before the block's room is added (a pixel
    // short of two font heights and the leading between them).
    int LeastBroken(int font) const { return m_leastBroken.at(font); }

private:
    // A label with two numbers: font index and width of a measure, or width and height of a fit.
    struct Key {
        QString label;
        int first = 0;
        int second = 0;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.label, key.first, key.second); }
    };
    int Scan(const QString& label, int w, int h);
    void TakeFonts(const QList<QFont>& fonts);

    QList<QFont> m_fonts;
    QList<QFontMetrics> m_metrics;
    QList<int> m_leastHeights;
    QList<int> m_leastBroken;
    QHash<Key, QSize> m_sizes;
    QHash<Key, int> m_fits;
};
