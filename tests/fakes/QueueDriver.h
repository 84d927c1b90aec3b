#pragma once
// A driver with the real send queue and no worker of its own: what is queued stays queued until a test
// takes it. Its timers run on the fake clock given, else on the queue's own timer thread.
#include "drivers/Base_IO.h"
#include "drivers/SignalSendQueue.h"
#include "fakes/FakeClock.h"

class QueueDriver : public CBase_IO
{
public:
    explicit QueueDriver(CFakeClock& clock) : m_queue(&clock) {}
    QueueDriver() = default;

    int SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE, BYTE nBand, BOOL bWait,
                   int nSegment, int nRepeat, int nZone) override
    {
        return m_queue.AddSignal(pDev, pHoldOwner, pSig, 0, nBand, bWait, nSegment, nRepeat, nZone);
    }
    int RemoveDevice(ISendDevice* pDev) override { return m_queue.RemoveDevice(pDev); }
    // Whether some device has a queued send; takes nothing.
    bool HasQueued() { return m_queue.GetNextReadyDevice() >= 0; }

    CSignalSendQueue m_queue;
};
