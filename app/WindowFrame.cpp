#include "app/WindowFrame.h"

#include <QRect>
#include <QWidget>
#include <QWindow>

QRect WindowFrame(const QWidget& window)
{
    const QWindow* native = window.windowHandle();
    const QRect frame = native ? native->frameGeometry() : window.frameGeometry();
    return frame.contains(window.geometry()) ? frame : window.geometry();
}
