/*
 * Breaks plain tip text into lines that fit a pixel width and shows it as a tool tip.
 * WrapWidgetTips puts a filter on the application, which catches tool tip events and sends a
 * widget's own plain text through ShowWrappedTip; that measures in the tip font and hands
 * WrapTipText's result to QToolTip.
 */
#include "panels/TipText.h"

#include "panels/PanelGeometry.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace
{

QString WrapLine(const QString& line, const QFontMetrics& metrics, int width)
{
    // Words are added while the joined line still fits: with room for seven fixed-width
    // characters, "aaa bbb ccc" gives "aaa bbb" and "ccc". An empty line survives, but leading
    // spaces are lost, because an empty current line takes the next word without a space.
    QStringList lines;
    QString current;
    for (const QString& word : line.split(u' ')) {
        const QString joined = current.isEmpty() ? word : current + u' ' + word;
        if (!current.isEmpty() && metrics.horizontalAdvance(joined) > width) {
            lines.append(current);
            current = word;
        } else {
            current = joined;
        }
    }
    lines.append(current);
    return lines.join(u'\n');
}

// Shows a widget's own tip text wrapped; other tips (a widget that answers the event itself) go on as they are.
class CTipWidthFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::ToolTip || !widget || widget->toolTip().isEmpty() ||
            Qt::mightBeRichText(widget->toolTip()))
            return false;
        ShowWrappedTip(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget);
        // True ends the event here, so Qt does not show the unwrapped tip as well.
        return true;
    }
};

} // namespace

QString WrapTipText(const QString& text, const QFontMetrics& metrics, int width)
{
    if (Qt::mightBeRichText(text))
        return text;
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = WrapLine(line, metrics, width);
    return lines.join(u'\n');
}

void ShowWrappedTip(const QPoint& globalPos, const QString& text, QWidget* widget)
{
    QToolTip::showText(globalPos, WrapTipText(text, QFontMetrics(QToolTip::font()), g_nDlu100X), widget);
}

void WrapWidgetTips(QObject* owner)
{
    qApp->installEventFilter(new CTipWidthFilter(owner));
}
