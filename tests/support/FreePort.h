#pragma once

#include <QtGlobal>

// A TCP port free on every address now, below the kernel's ephemeral range, for a program that must be told
// its port before it starts: ports the kernel hands out (listeners on port 0, outgoing connections) never
// take it meanwhile. 0 when none could be found.
quint16 FreePortBelowEphemeralRange();
