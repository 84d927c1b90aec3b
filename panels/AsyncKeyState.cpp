/*
 * Reads single keys from the X server's keymap over one connection, opened at the first query for
 * a supported key. An installed source replaces it entirely until null is installed again.
 */
#include "panels/AsyncKeyState.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <mutex>

namespace
{
// Asks the X server for the keymap. Without a server every key is up.
class CX11KeyState : public IAsyncKeyState
{
public:
    ~CX11KeyState() override
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }

    qint16 GetAsyncKeyState(int virtualKey) override
    {
        // Guards the first connection attempt and keeps two threads from using the one Display at
        // once.
        std::lock_guard lock(m_lock);
        const KeySym sym = SymOf(virtualKey);
        if (sym == NoSymbol || !Connect())
            return 0;
        const KeyCode code = XKeysymToKeycode(m_pDisplay, sym);
        char keys[32] = {};
        if (code == 0 || !XQueryKeymap(m_pDisplay, keys))
            return 0;
        // The keymap holds one bit per key code: code 9 is bit 1 of byte 1. As a signed 16-bit
        // value, -0x8000 is exactly bit 0x8000.
        return (keys[code / 8] & (1 << (code % 8))) ? qint16(-0x8000) : qint16(0);
    }

private:
    static KeySym SymOf(int virtualKey)
    {
        switch (virtualKey) {
        case VK_ESCAPE:
            return XK_Escape;
        case VK_RSHIFT:
            return XK_Shift_R;
        default:
            return NoSymbol;
        }
    }

    bool Connect()
    {
        // A failed attempt is remembered too, so later queries return at once instead of trying to
        // connect again.
        if (!m_bTried) {
            m_bTried = true;
            m_pDisplay = XOpenDisplay(nullptr);
        }
        return m_pDisplay != nullptr;
    }

    std::mutex m_lock;
    Display* m_pDisplay = nullptr;
    bool m_bTried = false;
};

IAsyncKeyState* g_pInstalled = nullptr;
} // namespace

IAsyncKeyState& AsyncKeyState()
{
    static CX11KeyState x11;
    return g_pInstalled ? *g_pInstalled : x11;
}

void SetAsyncKeyState(IAsyncKeyState* source)
{
    g_pInstalled = source;
}
