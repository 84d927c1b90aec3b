#pragma once
// The receiving side of drivers for tests: a window that records the numbered messages it gets, a wait that
// runs the event loop meanwhile, and the bytes a signal decodes to or encodes as.
#include "drivers/Base_IO.h"
#include "drivers/DongleSlot.h"
#include "drivers/IRSignal.h"
#include "platform/Clock.h"
#include "platform/MessageLayer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMessageRecorder : public CMessageTarget
{
public:
    struct Entry {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Entry&) const = default;
    };

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        received.push_back({message, wParam, lParam});
        return 0;
    }
    int Count(UINT message) const
    {
        return int(
            std::count_if(received.begin(), received.end(), [&](const Entry& e) { return e.message == message; }));
    }
    int Count(const Entry& entry) const { return int(std::count(received.begin(), received.end(), entry)); }
    // The messages of one number, in the order they came.
    std::vector<Entry> Of(UINT message) const
    {
        std::vector<Entry> of;
        std::copy_if(received.begin(), received.end(), std::back_inserter(of),
                     [&](const Entry& e) { return e.message == message; });
        return of;
    }

    std::vector<Entry> received;
};

// The machine's clock, except that the driver's own waits (those no wake-up ends) of at least nSkipFromMs pass
// at once and move the time on; Skip moves it on as well.
class SkippingClock : public IClock
{
public:
    explicit SkippingClock(DWORD nSkipFromMs = 0) : m_nSkipFromMs(nSkipFromMs) {}
    DWORD GetTickCount() override { return SystemClock().GetTickCount() + m_skipped; }
    void Sleep(DWORD ms) override { WaitFor(ms, nullptr); }
    bool WaitFor(DWORD ms, CWakeEvent* pWake) override
    {
        if (pWake || ms < m_nSkipFromMs)
            return SystemClock().WaitFor(ms, pWake);
        m_skipped += ms;
        return false;
    }
    void Skip(DWORD ms) { m_skipped += ms; }

private:
    const DWORD m_nSkipFromMs;
    std::atomic<DWORD> m_skipped{0};
};

// Runs the event loop until done() holds or the time-out has passed; done()'s last answer.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

inline QByteArray TimingOf(const CIRSignal& signal)
{
    QByteArray timing;
    signal.GetData(timing, SIGFAM_IR);
    return timing;
}

// The timing a driver of the slot's type should make of raw bytes received at nTimeBase.
inline QByteArray DecodedTiming(const QByteArray& raw, const DONGLE_SLOT& slot, int nTimeBase, int nCarrier,
                                int nTrimGap = 0)
{
    CIRSignal signal;
    signal.Decode(reinterpret_cast<const BYTE*>(raw.constData()), int(raw.size()), slot.Debloom, slot.PrePad, nTimeBase,
                  nCarrier, int(slot.Type));
    if (nTrimGap > 0)
        signal.TrimStart(nTrimGap);
    return TimingOf(signal);
}

// The raw bytes a driver of type nType should send for a signal.
inline QByteArray EncodedBytes(CIRSignal& signal, int nType, int nTimeBase, int nCarrier, int nRepeat, int nSegment)
{
    int carrier = nCarrier, repeat = nRepeat;
    QByteArray out(std::max(signal.Encode(nullptr, nTimeBase, &carrier, &repeat, 0, nType, nSegment), 0), '\0');
    carrier = nCarrier;
    repeat = nRepeat;
    out.resize(signal.Encode(reinterpret_cast<BYTE*>(out.data()), nTimeBase, &carrier, &repeat, 0, nType, nSegment));
    return out;
}

// The X10 entries of the oldest signal the driver received, in hex, the signal taken; "none" when none waits.
inline std::string TakeReceivedX10(CBase_IO& driver)
{
    const std::unique_ptr<CIRSignal> sig(driver.GetReceivedSignal());
    if (!sig)
        return "none";
    QByteArray x10(sig->GetX10Frames(nullptr, -1), '\0');
    sig->GetX10Frames(reinterpret_cast<BYTE*>(x10.data()), -1);
    return x10.toHex(' ').toStdString();
}
