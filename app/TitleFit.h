#pragma once
// Window titles that the window manager shows whole: the title bar is the window's width, less its icon and
// buttons, and a title that does not fit is cut in the middle ("Dongle H...re Setup").
class QWidget;

// The width that shows the window's title whole, in the bold face title bars use, beside the bar's icon and
// up to three buttons.
int TitleBarWidth(const QWidget& window);
