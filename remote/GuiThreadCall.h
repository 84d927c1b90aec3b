#pragma once
// Work that must run on the user-interface thread, which owns the devices and buttons, asked for by a
// thread of the remote side that waits for it.
#include <atomic>
#include <functional>

// Runs call on the user-interface thread and waits for it (directly when already there). False when the
// stop flag was set before that thread came to it: the call then never runs.
bool RunOnGuiThread(std::function<void()> call, const std::atomic_bool* pStop);
