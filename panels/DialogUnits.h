#pragma once
// Dialog units: a dialog's layout is given in quarters of its font's average character width and eighths of
// its character height, so the same layout grows with the font.
#include <QFont>
#include <QSize>

// Pixels of 4 horizontal and 8 vertical dialog units of the font: the average width of the 52 letters,
// rounded, and the line height.
QSize DialogBaseUnits(const QFont& font);
// A size in dialog units as pixels, each rounded to the nearest pixel.
QSize DialogUnitsToPixels(QSize dialogUnits, const QFont& font);
