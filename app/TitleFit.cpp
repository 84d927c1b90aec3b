#include "app/TitleFit.h"

#include <QFontMetrics>
#include <QWidget>

namespace
{
constexpr int kTitleBarSlots = 4; // the icon and three buttons, each about a bar's height wide
constexpr int kTitleBarPadding = 8;
} // namespace

int TitleBarWidth(const QWidget& window)
{
    QFont font = window.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int slot = metrics.height() + kTitleBarPadding;
    return metrics.horizontalAdvance(window.windowTitle()) + kTitleBarSlots * slot;
}
