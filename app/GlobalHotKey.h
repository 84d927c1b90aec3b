#pragma once
// A key combination that reaches this program whichever window has the focus: grabbed on the X display's root
// window (the display of DISPLAY, on a connection of its own) for as long as the object lives. The grab is
// made for the combination with and without Caps Lock and Num Lock, so those never hide the key.
#include <QObject>

class QSocketNotifier;
struct _XDisplay;

class CGlobalHotKey : public QObject
{
    Q_OBJECT
public:
    // keysym: an X keysym (XK_...); modifiers: X modifier masks (Mod1Mask for Alt).
    CGlobalHotKey(unsigned long keysym, unsigned int modifiers, QObject* parent = nullptr);
    ~CGlobalHotKey() override;

    // false without an X display, or when another client holds the combination.
    bool IsGrabbed() const { return m_bGrabbed; }

signals:
    void activated();

private:
    void ReadEvents();

    _XDisplay* m_display = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    int m_keycode = 0;
    unsigned int m_modifiers = 0;
    bool m_bGrabbed = false;
};
