#include "app/GlobalHotKey.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <array>

namespace
{

// Caps Lock and Num Lock (Mod2 on every common keyboard map) in each combination.
constexpr std::array<unsigned int, 4> kLockMasks{0, LockMask, Mod2Mask, LockMask | Mod2Mask};

bool g_bGrabRefused = false;

int NoteRefusal(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        g_bGrabRefused = true;
    return 0;
}

} // namespace

CGlobalHotKey::CGlobalHotKey(unsigned long keysym, unsigned int modifiers, QObject* parent)
    : QObject(parent), m_modifiers(modifiers)
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_keycode = XKeysymToKeycode(m_display, keysym);
    if (m_keycode == 0)
        return;
    const Window root = DefaultRootWindow(m_display);
    // A grab another client holds is refused asynchronously: wait for the answers under a handler that notes it.
    XSync(m_display, False);
    g_bGrabRefused = false;
    const auto previous = XSetErrorHandler(&NoteRefusal);
    for (unsigned int lock : kLockMasks)
        XGrabKey(m_display, m_keycode, modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    m_bGrabbed = !g_bGrabRefused;
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CGlobalHotKey::ReadEvents);
    ReadEvents(); // anything the sync read already
}

CGlobalHotKey::~CGlobalHotKey()
{
    if (!m_display)
        return;
    if (m_keycode != 0) {
        for (unsigned int lock : kLockMasks)
            XUngrabKey(m_display, m_keycode, m_modifiers | lock, DefaultRootWindow(m_display));
    }
    XCloseDisplay(m_display); // flushes the ungrabs
}

void CGlobalHotKey::ReadEvents()
{
    bool pressed = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == KeyPress && int(event.xkey.keycode) == m_keycode)
            pressed = true;
    }
    if (pressed)
        emit activated();
}
