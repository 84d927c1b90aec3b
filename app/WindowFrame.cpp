/*
 * Reads window and screen geometry from Qt, with a fallback where either is missing.
 */
#include "app/WindowFrame.h"

#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

QRect WindowFrame(const QWidget& window)
{
    const QWindow* native = window.windowHandle();
    // windowHandle() is null until the native window has been created.
    const QRect frame = native ? native->frameGeometry() : window.frameGeometry();
    return frame.contains(window.geometry()) ? frame : window.geometry();
}

QRect WorkAreaOf(const QWidget& window)
{
    const QScreen* screen = window.screen();
    return screen ? screen->availableGeometry() : QRect();
}
