#pragma once
// A driver that records every signal it is handed, the hold owner's pressed state at that moment, and the
// devices removed from it. It answers "ring full" while told to.
#include "drivers/Base_IO.h"
#include "drivers/HoldOwner.h"

#include <QList>
#include <atomic>

class FakeSendDriver : public CBase_IO
{
public:
    struct Call {
        ISendDevice* device;
        CHoldOwner* holdOwner;
        CIRSignal* signal;
        BYTE delayFactor;
        BYTE band;
        BOOL wait;
        int segment;
        int repeat;
        int zone;
        BOOL ownerPressed;
        int serial; // order of the call among every fake driver's calls
    };

    int SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE nDelayFactor, BYTE nBand,
                   BOOL bWait, int nSegment, int nRepeat, int nZone) override
    {
        calls.append({pDev, pHoldOwner, pSig, nDelayFactor, nBand, bWait, nSegment, nRepeat, nZone,
                      CHoldOwner::IsPressed(pHoldOwner), s_nextSerial++});
        return ringFull ? 1 : 0;
    }
    int RemoveDevice(ISendDevice* pDev) override
    {
        removed.append(pDev);
        return -1;
    }

    QList<Call> calls;
    QList<ISendDevice*> removed;
    bool ringFull = false; // every send finds the ring full

private:
    static inline std::atomic<int> s_nextSerial{0};
};
