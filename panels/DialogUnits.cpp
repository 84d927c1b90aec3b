/*
 * Measures a font to get its dialog base units, then scales sizes by them.
 */
#include "panels/DialogUnits.h"

#include "platform/MulDiv.h"

#include <QFontMetrics>

QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Adding 1 before halving rounds up: 390 pixels give (15 + 1) / 2 = 8.
    return QSize((letters / 26 + 1) / 2, metrics.height());
}

QSize DialogUnitsToPixels(QSize dialogUnits, const QFont& font)
{
    const QSize base = DialogBaseUnits(font);
    return QSize(MulDiv(dialogUnits.width(), base.width(), 4), MulDiv(dialogUnits.height(), base.height(), 8));
}
