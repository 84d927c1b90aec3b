#pragma once
// One-shot timers run on a thread of the service. The send queue's zone and delay timers go through this
// interface so that tests can run them on a fake clock.
#include <chrono>
#include <cstdint>
#include <functional>

class ITimerService
{
public:
    using TimerId = std::uint64_t;
    using Callback = std::function<void()>;

    virtual ~ITimerService() = default;
    // Runs the callback once, after delay, on the service's thread. Never returns 0.
    virtual TimerId Add(std::chrono::milliseconds delay, Callback callback) = 0;
    // True when the callback was removed before it started. When it is running on another thread, waits
    // until it has returned (from the callback itself it returns at once). False for an id that already ran
    // or is unknown.
    virtual bool Cancel(TimerId id) = 0;
};
