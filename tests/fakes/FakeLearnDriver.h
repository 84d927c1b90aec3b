#pragma once
// A driver that learns as the serial interfaces do: StartLearn keeps the target and band and answers the capture
// limit, the progress is what the test has captured so far, and EndLearn decodes the capture (raw bytes of the
// interface's format) into the target. It counts the calls, so tests see when learning started, was polled and
// ended.
#include "drivers/IRSignal.h"
#include "fakes/FakeReceiveDriver.h"

#include <QByteArray>

class FakeLearnDriver : public FakeReceiveDriver
{
public:
    int StartLearn(CIRSignal* pTarget, int nBand) override
    {
        target = pTarget;
        band = nBand;
        ++starts;
        return limit;
    }
    int GetLearnProgress() override
    {
        ++polls;
        return progress;
    }
    void EndLearn() override
    {
        ++ends;
        if (target && !capture.isEmpty())
            target->Decode(reinterpret_cast<const BYTE*>(capture.constData()), int(capture.size()), 0, 0, timeBase, 0,
                           format);
        target = nullptr;
    }

    int limit = 6000;
    int progress = 0;
    QByteArray capture; // what the interface took in
    int format = DTYPE_IR200L;
    int timeBase = 46080;

    CIRSignal* target = nullptr;
    int band = -1;
    int starts = 0;
    int polls = 0;
    int ends = 0;
};
