/*
 * Checks a driver that accepts sends but has no worker to carry them out. The single test opens
 * it, overfills it with sends, asks for received and learned data, closes it, and then looks for
 * messages at a recording window.
 */
#include "drivers/AudioIROut_IO.h"

#include "DriverTestUtil.h"
#include "SendQueueTestUtil.h"
#include "SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

namespace
{

class ProbeAudioIROut_IO : public CAudioIROut_IO
{
public:
    bool HasWorker() const { return m_pWorker != nullptr; }
};

// The audio output has no device behind it: it opens, takes every send and drops it, and never receives.
TEST(AudioIROut_IO, OpensWithNoDeviceAndDropsEverySend)
{
    CMessageRecorder window;
    SetFlashIndicatorWindow(&window);
    DONGLE_SLOT slot;
    slot.Type = 14;
    slot.Port = QStringLiteral("COM1");
    ProbeAudioIROut_IO driver;
    // Plants a leftover error, so a result of 0 shows that Open does not pass on the last error.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(driver.Open(&slot), 0u);
    EXPECT_FALSE(driver.HasWorker());
    EXPECT_EQ(driver.SetReceiveWindow(&window), nullptr);

    CSignalProbe sig;
    sig.SetTiming(Runs({300, 300, 600, 900}));
    FakeDevice dev;
    FakeButton button;
    for (int k = 0; k < kSendRingSize + 5; ++k)
        ASSERT_EQ(driver.SendSignal(&dev, &button, &sig, 1, 0, true, -2, 0, 0), 0) << "send " << k;
    EXPECT_EQ(sig.GetPendingSends(), 0);
    EXPECT_EQ(button.GetPendingSends(), 0);
    EXPECT_EQ(driver.RemoveDevice(&dev), -1) << "nothing was queued for it";

    EXPECT_EQ(driver.GetReceivedSignal(), nullptr);
    EXPECT_EQ(driver.GetLearnProgress(), 0);
    EXPECT_EQ(driver.GetTimeBase(), 46080);
    EXPECT_EQ(driver.Close(), 0u);
    // The condition never holds, so this pumps for the full 50 ms and gives a stray message time
    // to arrive.
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(window.received.empty()) << "no lamp, no signal";
    SetFlashIndicatorWindow(nullptr);
}

} // namespace
