#pragma once
// A top-level window's frame as the window system has it now, and the work area of its screen, in screen
// coordinates.
class QRect;
class QWidget;

// The widget keeps the frame it measured first, which can be taken while the window manager is still building
// the frame (then a frame smaller than the window); the native window measures again once the manager has
// announced its extents. A frame not known yet is the window's own rectangle.
QRect WindowFrame(const QWidget& window);
// The screen's area without the desktop's panels (a task bar), where the window is; empty without a screen.
QRect WorkAreaOf(const QWidget& window);
