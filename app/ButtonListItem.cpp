/*
 * Paints one list row from a filled BUTTON_LIST_ITEM and supplies the small image that stands for
 * a button. DrawButtonListItem lays down the background, then the later columns, then the first
 * column, whose text gives way to the icon, and last the insertion mark. DrawObject chooses
 * between the button's own icon, the list's image and that image tinted.
 */
#include "app/ButtonListItem.h"

#include "panels/QuilvaneButton.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"

#include <QPainter>
#include <QPalette>
#include <QTextOption>

namespace
{
constexpr int kMaxColumnText = 40;
constexpr int kInsertionMarkLength = 20;
constexpr int kTextGap = 2;
constexpr int kRowImagePixels = 16;

void DrawColumnText(QPainter& painter, const QRect& rect, const QString& text, const QList<int>& tabStops)
{
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabArray(QList<qreal>(tabStops.cbegin(), tabStops.cend()));
    painter.save();
    // NoWrap lets long text run on, so the clip keeps it out of the next column; save and restore
    // end the clip with this column.
    painter.setClipRect(rect);
    painter.drawText(QRectF(rect), text.left(kMaxColumnText), option);
    painter.restore();
}

// The list's image in one colour: its shape filled with the colour.
QPixmap Tinted(const QPixmap& image, const QColor& color)
{
    QPixmap out = image;
    QPainter painter(&out);
    // SourceIn keeps the image's alpha and replaces its colours, so transparent parts stay
    // transparent. Painting detaches the copy and leaves the caller's pixmap as it was.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

void DrawObject(QPainter& painter, const BUTTON_LIST_ITEM& item, const QIcon& listIcon)
{
    const QRect& rect = item.rcIcon;
    if (!item.object) {
        listIcon.paint(&painter, rect);
        return;
    }
    // A button with its own picture shows it scaled to the rectangle.
    if (const QIcon own = item.object->GetIcon(0); !own.isNull()) {
        painter.drawPixmap(rect, own.pixmap(rect.size()));
        return;
    }
    COLORREF color = 0;
    const QPixmap image = listIcon.pixmap(rect.size());
    // The tint applies only when GetColor reports a text colour; otherwise the image keeps its own
    // colours.
    painter.drawPixmap(rect, item.object->GetColor(CLRSEL_TEXT, &color) ? Tinted(image, ColorOf(color)) : image);
}
} // namespace

QIcon ButtonRowImage(CQuilvaneButton* button)
{
    if (!button)
        return {};
    // Both style bits are tested together: a button with both set matches neither case and gets no
    // image.
    switch (button->GetButtonStyle() & (BS_ICON | BS_BITMAP)) {
    case BS_ICON:
        return button->GetIcon(0);
    case BS_BITMAP:
        if (const auto* user = dynamic_cast<CUserButton*>(button)) {
            const QImage picture = LabelBitmap(user->m_strLabel, QSize(kRowImagePixels, kRowImagePixels));
            return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
        }
        return {};
    default:
        return {};
    }
}

void DrawButtonListItem(QPainter& painter, const QPalette& palette, const BUTTON_LIST_ITEM& item,
                        const QList<int>& tabStops, const QIcon& listIcon)
{
    painter.save();
    const QColor background = palette.color(item.selected ? QPalette::Highlight : QPalette::Base);
    // One pixel stays free above and below, so the insertion mark on the row's top line is not
    // drawn over the selection colour.
    painter.fillRect(item.rcRow.adjusted(0, 1, 0, -1), background);
    painter.setPen(palette.color(item.selected ? QPalette::HighlightedText : QPalette::Text));
    // Stops at the shorter of the two lists; column 0 waits because the icon may narrow it.
    for (qsizetype column = 1; column < item.labels.size() && column < item.texts.size(); ++column)
        DrawColumnText(painter, item.labels[column], item.texts[column], tabStops);
    if (!item.labels.isEmpty()) {
        QRect first = item.labels[0];
        if (item.imageIndex > 0) {
            DrawObject(painter, item, listIcon);
            // setLeft keeps the right edge: with the icon at 0 to 15 and the label ending at 99,
            // the text starts at 18 and is 82 wide, 80 after the gap below.
            first.setLeft(item.rcIcon.right() + 1 + kTextGap);
        }
        first.setWidth(std::max(0, first.width() - kTextGap));
        first.setHeight(std::max(0, first.height() - 1));
        DrawColumnText(painter, first, item.texts.value(0), tabStops);
    }
    if (item.dropTarget)
        painter.drawLine(item.rcRow.topLeft(), item.rcRow.topLeft() + QPoint(kInsertionMarkLength - 1, 0));
    painter.restore(); // the text colour as it was
}
