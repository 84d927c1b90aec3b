#pragma once
// Tips are held to the program-wide tip width (g_nDlu100X pixels, 100 dialog units of the resource font): a
// tip's text breaks at spaces so that no line is wider, and a word wider than that stands on a line of its
// own. Rich text is left to the tip window.
#include <QString>

class QFontMetrics;
class QObject;
class QPoint;
class QWidget;

QString WrapTipText(const QString& text, const QFontMetrics& metrics, int width);
// Shows the tip for widget at the point, wrapped at the tip width in the tip window's font.
void ShowWrappedTip(const QPoint& globalPos, const QString& text, QWidget* widget);
// Makes the tips that widgets keep as their tool tip text show wrapped; the filter goes with owner.
void WrapWidgetTips(QObject* owner);
