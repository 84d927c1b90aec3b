#pragma once
// The label fonts of buttons: 24 sizes from 6 to 29 points made from the main window's dialog font. The
// main window builds the table at its start and removes it when it goes; a button's font index points into it.
#include <QFont>
#include <QList>

constexpr int kButtonFontCount = 24;
constexpr int kSmallestButtonFontPoints = 6;

// The table while the main window exists, else null.
extern const QList<QFont>* g_pButtonFonts;

// Font i has i + 6 points, antialiased, medium weight below 14 points and normal weight from 14 on.
QList<QFont> MakeButtonFonts(const QFont& dialogFont);
