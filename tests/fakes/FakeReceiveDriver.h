#pragma once
// A driver that records what it is asked to send (FakeSendDriver) and receives the codes a test hands it: each
// waits in its ring and UM_SIGNAL_RECEIVED with the driver's slot goes to the receive window, posted from the
// calling thread as a driver's worker posts it.
#include "drivers/IRSignal.h"
#include "drivers/Serial_IO.h"
#include "fakes/FakeSendDriver.h"
#include "platform/MessageLayer.h"

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

class FakeReceiveDriver : public FakeSendDriver
{
public:
    DWORD Open(DONGLE_SLOT* pSlot) override
    {
        m_pSlot = pSlot;
        return 0;
    }
    CIRSignal* GetReceivedSignal() override
    {
        std::lock_guard lock(m_mutex);
        if (ring.empty())
            return nullptr;
        CIRSignal* first = ring.front().release();
        ring.pop_front();
        return first;
    }
    CMessageTarget* SetReceiveWindow(CMessageTarget* window) override
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(target, window);
    }
    // False when nobody listens: the code is dropped then.
    bool Receive(std::unique_ptr<CIRSignal> signal)
    {
        std::lock_guard lock(m_mutex);
        if (!target)
            return false;
        ring.push_back(std::move(signal));
        PostMessage(target, UM_SIGNAL_RECEIVED, 0, LPARAM(m_pSlot));
        return true;
    }
    CMessageTarget* ReceiveWindow()
    {
        std::lock_guard lock(m_mutex);
        return target;
    }

    std::deque<std::unique_ptr<CIRSignal>> ring;
    CMessageTarget* target = nullptr;

private:
    std::mutex m_mutex;
    DONGLE_SLOT* m_pSlot = nullptr;
};
