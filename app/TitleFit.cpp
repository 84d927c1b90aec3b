/*
 * Estimates the window width a title needs from the bold text width plus four square slots for the
 * icon and buttons.
 */
#include "app/TitleFit.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace
{
constexpr int kTitleBarSlots = 4; // the icon and three buttons, each about a bar's height wide
constexpr int kTitleBarPadding = 8;
constexpr qreal kLargestTitlePoints = 12;
} // namespace

int TitleBarWidth(const QWidget& window)
{
    return TitleBarWidth(window.font(), window.windowTitle());
}

int TitleBarWidth(const QFont& windowFont, const QString& title)
{
    QFont font = windowFont;
    font.setBold(true);
    // QFontInfo gives a size in points even for a font set in pixels, where the font itself
    // reports -1.
    font.setPointSizeF(std::max(QFontInfo(font).pointSizeF(), kLargestTitlePoints));
    const QFontMetrics metrics(font);
    // A font height of 20 gives slots of 28, so 112 units are added to the text.
    const int slot = metrics.height() + kTitleBarPadding;
    return metrics.horizontalAdvance(title) + kTitleBarSlots * slot;
}
