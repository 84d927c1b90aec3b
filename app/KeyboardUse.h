#pragma once
// The keyboard as a user without a mouse meets it, program-wide: a window or dialog opened by keys takes the
// keys; a menu opened by keys (Shift+F10, the Menu key) comes up with its first item highlighted, so that Return
// takes it at once; a push button that has the focus takes Return (and Enter) as it takes Space, also where it
// is not the dialog's default.
#include <QObject>

// The rules, for the windows of the application it is installed on as an event filter (it leaves the
// application's filters when it goes).
class CKeyboardUse : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// From now on, for every window the application shows.
void FollowKeyboardUse();
// Whether the last key press or mouse button the window system delivered was a key press (false before either).
bool LastInputWasKey();
