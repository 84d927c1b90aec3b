#pragma once
// Mouse clicks on a shown device panel's windows, as the user makes them, and the windows of its buttons and
// groups.
#include "panels/ButtonGroupView.h"
#include "panels/IRDevice.h"
#include "panels/IRDevicePanel.h"
#include "panels/UserButton.h"
#include "panels/UserButtonView.h"

#include <QApplication>
#include <QMouseEvent>
#include <functional>

// A left press and release at the point of the widget.
inline void Mouse(QWidget* widget, QPoint at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// The window of the first button on the device's panel that matches; null when none.
inline CUserButtonView* ButtonViewOn(const CIRDevice& device, const std::function<bool(const CUserButton&)>& match)
{
    for (CUserButtonView* view : device.GetPanel()->findChildren<CUserButtonView*>()) {
        if (match(view->Button()))
            return view;
    }
    return nullptr;
}

// The group's window on the device's panel; null when none.
inline CButtonGroupView* GroupViewOn(const CIRDevice& device, const CButtonGroup* group)
{
    for (CButtonGroupView* view : device.GetPanel()->findChildren<CButtonGroupView*>()) {
        if (&view->Group() == group)
            return view;
    }
    return nullptr;
}
