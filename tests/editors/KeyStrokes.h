#pragma once
// Key strokes for the key capture tests: each press or release goes to the widget as the window system
// hands it on, through QTest, or, when it names an X keycode, as a key event carrying that native scan code
// (QTest cannot set one).
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <initializer_list>

struct KeyStroke {
    bool press;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    quint32 xKeycode = 0; // 0: no native scan code
};

inline KeyStroke Down(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 xKeycode = 0)
{
    return {true, key, modifiers, xKeycode};
}
inline KeyStroke Up(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 xKeycode = 0)
{
    return {false, key, modifiers, xKeycode};
}

inline void Type(QWidget* target, const KeyStroke& stroke)
{
    if (stroke.xKeycode == 0) {
        if (stroke.press)
            QTest::keyPress(target, stroke.key, stroke.modifiers);
        else
            QTest::keyRelease(target, stroke.key, stroke.modifiers);
        return;
    }
    const QEvent::Type type = stroke.press ? QEvent::KeyPress : QEvent::KeyRelease;
    QKeyEvent shortcut(QEvent::ShortcutOverride, stroke.key, stroke.modifiers, stroke.xKeycode, 0, 0);
    QApplication::sendEvent(target, &shortcut);
    QKeyEvent event(type, stroke.key, stroke.modifiers, stroke.xKeycode, 0, 0);
    QApplication::sendEvent(target, &event);
}

inline void Type(QWidget* target, std::initializer_list<KeyStroke> strokes)
{
    for (const KeyStroke& stroke : strokes)
        Type(target, stroke);
}

// X keycodes (the kernel's key number + 8) of the keys the tests press.
namespace XKey
{
constexpr quint32 Escape = 9, Tab = 23, Return = 36, CtrlL = 37, A = 38, ShiftL = 50, AltL = 64, F2 = 68, F4 = 70,
                  F5 = 71, KP7 = 79, KPEnter = 104, CtrlR = 105, Delete = 119;
} // namespace XKey
