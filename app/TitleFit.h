#pragma once
// Window titles that the window manager shows whole: the title bar is the window's width, less its icon and
// buttons, and a title that does not fit is cut ("Dongle Hardware ...").
class QFont;
class QString;
class QWidget;

// The width that shows the window's title whole, in the bold face title bars use at the window's font size or
// at the largest size common window managers draw titles in (IceWM's 12 points), beside the bar's icon and up
// to three buttons.
int TitleBarWidth(const QWidget& window);
// The same for a title the window shows at times, in a window of that font.
int TitleBarWidth(const QFont& windowFont, const QString& title);
