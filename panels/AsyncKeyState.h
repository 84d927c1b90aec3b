#pragma once
// The keyboard's state at the moment of asking, independent of the message queue: a long macro reads the
// Escape key this way while it keeps the user-interface thread busy. The program reads the X server; tests
// install a fake.
#include "platform/WinTypes.h"

constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_RSHIFT = 0xA1;

class IAsyncKeyState
{
public:
    virtual ~IAsyncKeyState() = default;
    // Bit 0x8000: the key is down now; bit 0x0001: it was pressed since the previous query. A source that
    // cannot tell the second gives only the first.
    virtual qint16 GetAsyncKeyState(int virtualKey) = 0;
};

// The installed source, or the X server's when none is.
IAsyncKeyState& AsyncKeyState();
// Installs source (not owned); null goes back to the X server's.
void SetAsyncKeyState(IAsyncKeyState* source);
