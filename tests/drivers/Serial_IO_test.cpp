/*
 * Runs the serial driver base against a pseudo-terminal: the test writes bytes as the device would
 * and the driver's worker reads, decodes and reports them, or writes encoded signals that the test
 * reads back. A probe subclass records what the worker calls, under a mutex, and can hold the
 * worker at a gate so that a request lands at an exact point of its loop. The fixture gives each
 * test its own registry file, slot and message window; a test opens the driver itself, and
 * TearDown closes it while the window still exists. Expected bytes and timings come from the
 * shared encode and decode helpers.
 */
#include "drivers/Serial_IO.h"

#include "DriverTestUtil.h"
#include "SendQueueTestUtil.h"
#include "SignalTestUtil.h"
#include "drivers/DongleTypes.h"
#include "platform/LastError.h"
#include "platform/RegistryStore.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;

// Holds the worker at one point of its loop while the test acts, when armed.
class Gate
{
public:
    // Call this before the event that brings the worker to the point, since a pass through an
    // unarmed gate does not stop and cannot be held afterwards.
    void Arm()
    {
        std::lock_guard lock(m_mutex);
        m_bArmed = true;
    }
    // Called by the worker: waits there while armed, once.
    void Pass()
    {
        std::unique_lock lock(m_mutex);
        if (!m_bArmed)
            return;
        // Disarming here makes the hold a single one: the worker comes by again on later loops and
        // must not stop there when nobody is left to release it.
        m_bArmed = false;
        m_bHeld = true;
        // One condition variable serves both sides: this wakes WaitHeld, and Release wakes the
        // wait below, each going by its own test of m_bHeld.
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_bHeld; });
    }
    // Gives up after ten seconds, so a worker that never comes to the point fails the test instead
    // of hanging it.
    bool WaitHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [this] { return m_bHeld; });
    }
    // Lets go only a worker that is already held. A gate armed but not yet reached stays armed, so
    // call WaitHeld first.
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_bHeld = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bArmed = false;
    bool m_bHeld = false;
};

// The serial base as the drivers of particular devices extend it: it records what the worker calls, can
// hold the worker at chosen points and, like those drivers, can repeat a signal while its button is held.
class ProbeSerial_IO : public CSerial_IO
{
public:
    struct Arming {
        BOOL nBand;
        DWORD nState; // the worker's state when it armed
    };

    // The worker calls the overrides below and uses the gates and records, so the driver is closed
    // here, while this part of the object still exists.
    ~ProbeSerial_IO() override { Close(); }

    void SetIdleLimit(int n) { m_nIdleLimit = n; }
    void RepeatWhileHeld(bool bRepeat) { m_bRepeat = bRepeat; }

    // Waits until the receiver was armed n times in all; the last arming.
    std::optional<Arming> WaitArmed(size_t n)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, 10s, [&] { return m_armings.size() >= n; }))
            return std::nullopt;
        // This is the latest arming, not the nth: if the worker has armed again meanwhile, the
        // caller sees the newer band and state.
        return m_armings.back();
    }
    // Read this before the act that should arm the receiver; WaitArmed with this number plus one
    // is then not satisfied by an arming already recorded.
    size_t Armings()
    {
        std::lock_guard lock(m_mutex);
        return m_armings.size();
    }
    int Stops()
    {
        std::lock_guard lock(m_mutex);
        return m_nStops;
    }
    std::vector<int> Gaps()
    {
        std::lock_guard lock(m_mutex);
        return m_gaps;
    }
    int Transmits()
    {
        std::lock_guard lock(m_mutex);
        return m_nTransmits;
    }
    bool WaitTransmits(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_nTransmits >= n; });
    }
    // The signals waiting in the receive ring.
    std::vector<CIRSignal*> InRing()
    {
        // The ring is under the base's own lock, not m_mutex. The pointers returned still belong
        // to the ring and hold good only until the signals are taken or the driver is closed.
        std::lock_guard lock(m_csReceive);
        std::vector<CIRSignal*> inRing;
        for (const auto& pSignal : m_apReceived) {
            if (pSignal)
                inRing.push_back(pSignal.get());
        }
        return inRing;
    }

    // With repeating on, every signal has a repeat part, named by segment -3, which is the segment
    // HeldButton encodes for its expected repeats. Otherwise the base decides.
    BOOL GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment) override
    {
        if (!m_bRepeat)
            return CSerial_IO::GetRepeatPart(pSig, pRepeat, pSegment);
        *pRepeat = 0;
        *pSegment = -3;
        return true;
    }

    Gate emptyReceive; // a receive pass that finds nothing waiting
    Gate receiveRead;  // a receive pass that has just read bytes
    Gate transmitParams;
    Gate stopReceive;
    Gate listenTaken; // an idle pass has just read whether a window listens

protected:
    void StartReceive(BOOL bHighBand) override
    {
        // The base arms first and the record follows, so a test woken by WaitArmed finds the
        // receiver ready for its bytes.
        CSerial_IO::StartReceive(bHighBand);
        Record([&] { m_armings.push_back({bHighBand, m_nState.load()}); });
    }
    void OnListenChangeTaken() override { listenTaken.Pass(); }
    void StopReceive() override
    {
        // The gate comes before the base's stop: a held worker has decided to stop the receiver
        // but has not done it yet.
        stopReceive.Pass();
        CSerial_IO::StopReceive();
        Record([&] { ++m_nStops; });
    }
    // Gets the length of the run of 0xFF bytes. The learn test sees 15 for a silence of RXStop 12
    // plus 3, and 0 when the capture fills up on a 0x00 byte.
    void OnCaptureGap(int nFFRun) override
    {
        Record([&] { m_gaps.push_back(nFFRun); });
    }
    DWORD GetBytesWaiting(PORT_HANDLE hPort) override
    {
        const DWORD n = CSerial_IO::GetBytesWaiting(hPort);
        // The count was read before the gate, so a worker held here goes on with its answer of 0
        // even if bytes arrive meanwhile. The state test keeps idle and learning passes out of the
        // gate.
        if (n == 0 && m_nState == STATE_RECEIVE)
            emptyReceive.Pass();
        return n;
    }
    BOOL ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun) override
    {
        const BOOL bRead = CSerial_IO::ReadPort(hPort, p, n, pRead, pFFRun);
        // Holds after the read, when the bytes have left the port but the worker has not handled
        // them yet.
        if (*pRead > 0 && m_nState == STATE_RECEIVE)
            receiveRead.Pass();
        return bRead;
    }
    void SetTransmitParams(int nCarrier, int nRepeat, int nZone) override
    {
        transmitParams.Pass();
        CSerial_IO::SetTransmitParams(nCarrier, nRepeat, nZone);
    }
    BOOL Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n) override
    {
        const BOOL bSent = CSerial_IO::Transmit(hPort, p, n);
        // Counted after the base's call has returned, whatever its result, so a count of n means n
        // finished calls.
        Record([&] { ++m_nTransmits; });
        return bSent;
    }
    // A fixed 5 ms keeps the time that HeldButton needs for its four transmits independent of the
    // base's gap.
    void WaitRepeatGap() override { WaitMilliseconds(5); }

private:
    // Changes the record and wakes the waiters under one lock, so that WaitArmed and WaitTransmits
    // cannot miss a change. The change must not call a method that locks m_mutex again.
    template <class F> void Record(const F& change)
    {
        std::lock_guard lock(m_mutex);
        change();
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Arming> m_armings;
    int m_nStops = 0;
    std::vector<int> m_gaps;
    int m_nTransmits = 0;
    std::atomic<bool> m_bRepeat{false};
};

// Reads everything the driver writes to the device, on a thread of its own, so that the driver never waits
// for the device to take its bytes.
class DeviceReader
{
public:
    // The thread starts inside the initialiser list and uses the mutex, the buffer and the flag at
    // once, so m_thread has to stay the last member. The peer must outlive the reader.
    explicit DeviceReader(CPtyPeer& peer)
        : m_thread([this, &peer] {
              while (!m_bStop) {
                  // The read comes before the lock, so Bytes and WaitSize are not kept waiting
                  // while the thread waits for the port.
                  const QByteArray got = peer.ReadAvailable(20ms);
                  std::lock_guard lock(m_mutex);
                  m_bytes += got;
              }
          })
    {
    }
    ~DeviceReader()
    {
        m_bStop = true;
        m_thread.join();
    }
    QByteArray Bytes()
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    bool WaitSize(qsizetype n)
    {
        return PumpUntil([&] { return Bytes().size() >= n; });
    }

private:
    std::mutex m_mutex;
    QByteArray m_bytes;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// Keeps addresses only. A withdrawn signal is being destroyed, so the pointers may be compared
// later but not followed.
class RecordingHolder : public ISignalHolder
{
public:
    void Withdraw(const CIRSignal* pSignal) override { withdrawn.push_back(pSignal); }
    std::vector<const CIRSignal*> withdrawn;
};

// The time base the driver must report for this slot; the expected encodes and decodes are
// computed with it.
constexpr int kTimeBase = 30720;
constexpr LONG kRXStop = 12;

QByteArray Fill(int n, char c)
{
    return QByteArray(n, c);
}

// Sampled-stream bytes with a few marks and spaces, differing by k, never a run of 0xFF.
QByteArray Pulses(int k)
{
    // For k = 1 this gives 4 zeros, 0x0F, two 0xFF, 2 zeros, 0x0F and 0xF0, 11 bytes in all. The
    // two 0xFF stay far below RXStop, so a pattern does not end a frame by itself. The lengths
    // come round again after 35 values of k.
    return Fill(3 + k % 7, '\x00') + '\x0F' + Fill(2, '\xFF') + Fill(1 + k % 5, '\x00') + '\x0F' + '\xF0';
}

// One received frame: pulses, then the silence that ends it.
QByteArray Frame(int k)
{
    // 13 bytes of 0xFF take the run past the slot's RXStop of 12.
    return Pulses(k) + Fill(kRXStop + 1, '\xFF');
}

// n bytes of pulse patterns, ending in a mark.
QByteArray PulseBytes(int n)
{
    QByteArray bytes;
    for (int k = 0; bytes.size() < n; ++k)
        bytes += Pulses(k);
    bytes.truncate(n);
    // The cut can fall inside a pair of 0xFF bytes. Replacing the last one keeps the length at n
    // and stops it from lengthening a silence the caller appends.
    if (bytes.endsWith('\xFF'))
        bytes.back() = '\xF0';
    return bytes;
}

class SerialDriver : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registryDir.isValid());
        qputenv("QVN4_REGISTRY", registryDir.filePath("registry.ini").toUtf8());
        ASSERT_TRUE(peer.IsOpen());
        slot.Type = DTYPE_SPECIAL;
        slot.Port = peer.DevicePath();
        slot.RXMode = 1;
        slot.RXStop = kRXStop;
        slot.TXLoBand = 206;
        slot.TXHiBand = 144;
        // Lamp messages go to the same recorder as the received signals, so a test can count both
        // in one place.
        SetFlashIndicatorWindow(&window);
    }
    void TearDown() override
    {
        // Closed first, so that the worker has ended before its indicator window and its registry
        // setting are taken away.
        driver.Close();
        SetFlashIndicatorWindow(nullptr);
        qunsetenv("QVN4_REGISTRY");
    }

    // Opens the driver, listens with the window and waits until the receiver is armed.
    void OpenListening()
    {
        ASSERT_EQ(driver.Open(&slot), 0u);
        // Taken before the window is set, so the wait below is for the arming that the window
        // brings about. A failed ASSERT in this helper leaves only the helper, not the test.
        const size_t nArmed = driver.Armings();
        driver.SetReceiveWindow(&window);
        ASSERT_TRUE(driver.WaitArmed(nArmed + 1));
    }
    // Counts all messages since the start of the test, so n is a running total.
    bool WaitSignals(int n)
    {
        return PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) >= n; });
    }
    bool WaitReceiveLamps(int n)
    {
        return PumpUntil([&] { return window.Count({UM_FLASH_INDICATOR, kReceiveLamp, 0}) >= n; });
    }
    void LearnWhileHeldAt(Gate& gate, const std::function<void()>& busy);
    void ListenWhileHeldAt(Gate& gate);
    // The caller owns the signal it takes; the result is null when the ring is empty.
    std::unique_ptr<CIRSignal> Take() { return std::unique_ptr<CIRSignal>(driver.GetReceivedSignal()); }
    // Decodes with the low band's carrier. The learn test on band 1 calls DecodedTiming itself
    // with the high band's.
    QByteArray Decoded(const QByteArray& raw, int nTrimGap = 0)
    {
        return DecodedTiming(raw, slot, kTimeBase, int(slot.TXLoBand), nTrimGap);
    }

    // The order matters: the driver comes last and is destroyed first, while the window, the slot
    // and the peer it uses still exist.
    QTemporaryDir registryDir;
    CPtyPeer peer;
    DONGLE_SLOT slot;
    CMessageRecorder window;
    ProbeSerial_IO driver;
};

// The line must pass every byte value unchanged. With ICANON, ISIG or ICRNL on, the terminal layer
// would act on bytes such as 0x03 or 0x0D, and with IXON on 0x11 and 0x13, although they are
// signal data here.
TEST_F(SerialDriver, OpensTheDeviceRawAtItsSpeedAndAlone)
{
    // A port name goes through the registry's ComPort value.
    CRegistryKey().SetString(QStringLiteral("ComPort7"), peer.DevicePath());
    slot.Port = QStringLiteral("COM7");
    ASSERT_EQ(driver.Open(&slot), 0u);
    const termios settings = peer.Settings();
    EXPECT_EQ(cfgetospeed(&settings), B38400);
    EXPECT_EQ(cfgetispeed(&settings), B38400);
    EXPECT_EQ(settings.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_TRUE(peer.IsExclusive());
    EXPECT_EQ(driver.Close(), 0u);
    EXPECT_FALSE(peer.IsExclusive()) << "closed";
}

TEST_F(SerialDriver, APortThatDoesNotOpenLeavesEveryOperationIdle)
{
    for (const QString& port : {QStringLiteral("/nonexistent/ttyS9"), QStringLiteral("COM0"), QString()}) {
        SCOPED_TRACE(port.toStdString());
        ProbeSerial_IO failed;
        slot.Port = port;
        SetLastError(0);
        EXPECT_EQ(failed.Open(&slot), ERROR_FILE_NOT_FOUND);
        CIRSignal sig;
        FakeDevice dev;
        // SendSignal answers 0 here just as it does for a queued send, so only the pending count
        // shows that nothing was queued.
        EXPECT_EQ(failed.SendSignal(&dev, nullptr, &sig, 0, 0, true, -2, 0, 0), 0);
        EXPECT_EQ(sig.GetPendingSends(), 0) << "nothing queued";
        EXPECT_EQ(failed.StartLearn(&sig, 0), 6000);
        EXPECT_EQ(failed.GetLearnProgress(), 0);
        failed.EndLearn();
        EXPECT_EQ(failed.GetReceivedSignal(), nullptr);
        EXPECT_EQ(failed.Close(), 0u);
    }
}

TEST_F(SerialDriver, CarrierOfEachBand)
{
    ASSERT_EQ(driver.Open(&slot), 0u);
    // Bands 0 and -1 give TXLoBand, 1 gives TXHiBand and 3 gives 0. The other bands tried give
    // 8000 divided by the band, rounded down: 8000 / 38 = 210 and 8000 / 56 = 142.
    const std::pair<int, int> bands[] = {
        {0, 206}, {-1, 206}, {1, 144}, {3, 0}, {38, 210}, {2, 4000}, {56, 142}, {40, 200},
    };
    for (const auto& [band, carrier] : bands)
        EXPECT_EQ(driver.GetCarrier(band), carrier) << "band " << band;
    EXPECT_EQ(driver.GetTimeBase(), kTimeBase);
    EXPECT_FALSE(driver.GetRepeatPart(nullptr, nullptr, nullptr)) << "the type-1 interface does not repeat";
}

TEST_F(SerialDriver, AReceivedFrameReachesTheWindowAsItsDecode)
{
    struct Case {
        const char* name;
        QByteArray raw;
    };
    const Case cases[] = {
        {"ended by the silence run", Frame(1)},
        {"ended by idle passes", Pulses(2)},
    };
    OpenListening();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int nBefore = window.Count(UM_SIGNAL_RECEIVED);
        ASSERT_TRUE(peer.Write(c.raw));
        ASSERT_TRUE(WaitSignals(nBefore + 1));
        EXPECT_EQ(window.Of(UM_SIGNAL_RECEIVED).back(),
                  (CMessageRecorder::Entry{UM_SIGNAL_RECEIVED, 0, LPARAM(&slot)}));
        const std::unique_ptr<CIRSignal> sig = Take();
        ASSERT_TRUE(sig);
        // Guards the comparison below, which two empty decodes would pass as well.
        EXPECT_FALSE(Decoded(c.raw).isEmpty());
        EXPECT_EQ(TimingOf(*sig), Decoded(c.raw));
        EXPECT_EQ(Take(), nullptr);
    }
    EXPECT_EQ(window.Count({UM_FLASH_INDICATOR, kReceiveLamp, 0}), 2);
}

TEST_F(SerialDriver, AFullCaptureEndsAtOnceAndLosesItsBrokenStart)
{
    // With RXStop at 1000 the silence of 40 bytes does not end the frame, so only the limit of
    // 6000 bytes can: 50 + 40 + 5910.
    slot.RXStop = 1000;
    // A capture that begins in the middle of a signal: broken pulses, a long silence, then whole ones.
    const QByteArray raw = PulseBytes(50) + Fill(40, '\xFF') + PulseBytes(5910);
    ASSERT_EQ(raw.size(), 6000);
    // These 30 bytes have no closing silence, so the second frame ends through idle passes.
    const QByteArray rest = PulseBytes(30);
    OpenListening();
    ASSERT_TRUE(peer.Write(raw + rest));
    ASSERT_TRUE(WaitSignals(2));
    const std::unique_ptr<CIRSignal> full = Take();
    ASSERT_TRUE(full);
    EXPECT_NE(Decoded(raw, 300), Decoded(raw)) << "trimming has something to drop";
    EXPECT_EQ(TimingOf(*full), Decoded(raw, 300));
    const std::unique_ptr<CIRSignal> next = Take();
    ASSERT_TRUE(next);
    EXPECT_EQ(TimingOf(*next), Decoded(rest)) << "the frame after the full one starts afresh";
}

TEST_F(SerialDriver, AFullReceiveRingDropsFramesAndTheWorkerGoesOn)
{
    OpenListening();
    for (int k = 0; k <= kReceiveRingSize; ++k) {
        ASSERT_TRUE(peer.Write(Frame(k)));
        // Waits for the lamp and not for the signal message, because a dropped frame lights the
        // lamp but posts no message.
        ASSERT_TRUE(WaitReceiveLamps(k + 1)) << "frame " << k;
    }
    // Taking one makes room for the next frame; the 101st was dropped.
    const std::unique_ptr<CIRSignal> first = Take();
    ASSERT_TRUE(first);
    EXPECT_EQ(TimingOf(*first), Decoded(Frame(0)));
    ASSERT_TRUE(peer.Write(Frame(kReceiveRingSize + 1)));
    // With a ring of 100, 102 frames are written by now, numbered 0 to 101. That makes 102 lamps
    // but 101 messages, as frame 100 was dropped.
    ASSERT_TRUE(WaitSignals(kReceiveRingSize + 1));
    ASSERT_TRUE(WaitReceiveLamps(kReceiveRingSize + 2));
    EXPECT_EQ(window.Count(UM_SIGNAL_RECEIVED), kReceiveRingSize + 1);
    for (int k = 1; k <= kReceiveRingSize + 1; ++k) {
        // Frame 100 is the dropped one. If it had been kept in place of another, the comparison
        // would fail, since frame 101 has other pulse lengths.
        if (k == kReceiveRingSize)
            continue;
        const std::unique_ptr<CIRSignal> sig = Take();
        ASSERT_TRUE(sig) << "frame " << k;
        EXPECT_EQ(TimingOf(*sig), Decoded(Frame(k))) << "frame " << k;
    }
    EXPECT_EQ(Take(), nullptr);
}

TEST_F(SerialDriver, SignalsNobodyTookAreDeletedAtClose)
{
    OpenListening();
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(peer.Write(Frame(k)));
        ASSERT_TRUE(WaitSignals(k + 1));
    }
    // A holder hears of each signal's destruction.
    RecordingHolder holder;
    const std::vector<CIRSignal*> waiting = driver.InRing();
    ASSERT_EQ(waiting.size(), 3u);
    // Nothing is really queued: the count is raised only so that the destructor of each signal
    // calls Withdraw on this holder.
    for (CIRSignal* pSignal : waiting)
        CIRSignal::AddPendingSend(pSignal, true, &holder);
    EXPECT_EQ(driver.Close(), 0u);
    EXPECT_EQ(holder.withdrawn, std::vector<const CIRSignal*>(waiting.begin(), waiting.end()));
    EXPECT_EQ(driver.GetReceivedSignal(), nullptr);
}

TEST_F(SerialDriver, LearningCapturesUpToItsLimit)
{
    ASSERT_EQ(driver.Open(&slot), 0u);
    CIRSignal target;
    const size_t nArmed = driver.Armings();
    EXPECT_EQ(driver.StartLearn(&target, 1), 6000);
    const auto arming = driver.WaitArmed(nArmed + 1);
    ASSERT_TRUE(arming);
    EXPECT_EQ(arming->nBand, 1) << "the learn band";
    EXPECT_EQ(arming->nState, CSerial_IO::STATE_LEARN);

    // A silence longer than RXStop inside the capture is reported and capturing goes on.
    const QByteArray first = PulseBytes(100) + Fill(kRXStop + 3, '\xFF');
    ASSERT_TRUE(peer.Write(first));
    ASSERT_TRUE(PumpUntil([&] { return driver.GetLearnProgress() == first.size(); }));
    // The whole silence is reported once, with its full length, and not each time the run passes
    // RXStop.
    EXPECT_EQ(driver.Gaps(), std::vector<int>{kRXStop + 3});
    // 100 + 15 bytes are in, so this adds 5884 to stop one short of the limit.
    const QByteArray second = PulseBytes(5999 - int(first.size()));
    ASSERT_TRUE(peer.Write(second));
    ASSERT_TRUE(PumpUntil([&] { return driver.GetLearnProgress() == 5999; }));

    // One byte more does not fit: the capture is full and the receiver stops.
    const int nStops = driver.Stops();
    ASSERT_TRUE(peer.Write(Fill(1, '\x00')));
    ASSERT_TRUE(PumpUntil([&] { return driver.GetLearnProgress() == 6000; }));
    EXPECT_EQ(driver.Stops(), nStops + 1);
    EXPECT_EQ(driver.Gaps(), (std::vector<int>{kRXStop + 3, 0}));

    driver.EndLearn();
    EXPECT_EQ(driver.GetLearnProgress(), 0);
    EXPECT_FALSE(TimingOf(target).isEmpty());
    // The learned signal is the decode of the 5999 bytes; the last byte took the progress to 6000
    // but adds nothing to the signal.
    EXPECT_EQ(TimingOf(target), DecodedTiming(first + second, slot, kTimeBase, int(slot.TXHiBand)));
}

// The learn request must start whatever the worker was doing when it came, and capture nothing of it.
void SerialDriver::LearnWhileHeldAt(Gate& gate, const std::function<void()>& busy)
{
    OpenListening();
    // Armed only once the driver listens, so that the worker's passes before that do not use up
    // the single hold.
    gate.Arm();
    busy();
    ASSERT_TRUE(gate.WaitHeld());

    CIRSignal target;
    // Counted while the worker is held, so the next arming after this number has to come from the
    // learn request.
    const size_t nArmed = driver.Armings();
    driver.StartLearn(&target, 0);
    gate.Release();
    const auto arming = driver.WaitArmed(nArmed + 1);
    ASSERT_TRUE(arming);
    EXPECT_EQ(arming->nState, CSerial_IO::STATE_LEARN);

    const QByteArray learned = PulseBytes(40);
    ASSERT_TRUE(peer.Write(learned));
    // Bytes left over from the interrupted work would be counted too and would also show in the
    // decode below.
    ASSERT_TRUE(PumpUntil([&] { return driver.GetLearnProgress() == learned.size(); }));
    driver.EndLearn();
    EXPECT_EQ(TimingOf(target), Decoded(learned));
    EXPECT_EQ(window.Count(UM_SIGNAL_RECEIVED), 0) << "the interrupted frame is not received";
}

// A window set while the worker's first idle pass acts on there being none must still be armed and heard.
void SerialDriver::ListenWhileHeldAt(Gate& gate)
{
    // Armed before Open, because the worker's first idle pass may come as soon as it starts.
    gate.Arm();
    ASSERT_EQ(driver.Open(&slot), 0u);
    ASSERT_TRUE(gate.WaitHeld());
    driver.SetReceiveWindow(&window);
    gate.Release();
    // Without a window nothing has armed the receiver yet, so the first arming of all must be the
    // one for this window.
    ASSERT_TRUE(driver.WaitArmed(1));
    ASSERT_TRUE(peer.Write(Frame(1)));
    EXPECT_TRUE(WaitSignals(1));
}

TEST_F(SerialDriver, AWindowSetWhileTheReceiverStopsIsListenedTo)
{
    // The worker is about to stop the receiver for want of a window; the stop must not cancel the
    // window set meanwhile.
    ListenWhileHeldAt(driver.stopReceive);
}

TEST_F(SerialDriver, AWindowSetJustAfterTheWorkerFoundNoneIsListenedTo)
{
    ListenWhileHeldAt(driver.listenTaken);
}

TEST_F(SerialDriver, ALearnStartedWhenReceivingEndsIsNotLost)
{
    driver.SetIdleLimit(0); // the pass the worker is held in ends receiving
    // Sent without the closing silence, so that the worker runs out of bytes in the middle of a
    // frame.
    LearnWhileHeldAt(driver.emptyReceive, [&] { ASSERT_TRUE(peer.Write(Pulses(3))); });
}

TEST_F(SerialDriver, ALearnStartedDuringAReceiveReadIsNotLost)
{
    LearnWhileHeldAt(driver.receiveRead, [&] { ASSERT_TRUE(peer.Write(Frame(3))); });
}

TEST_F(SerialDriver, ALearnStartedWhileSendingIsNotLost)
{
    CSignalProbe sig;
    sig.SetTiming(Runs({300, 300, 600, 900}));
    FakeDevice dev;
    DeviceReader reader(peer);
    LearnWhileHeldAt(driver.transmitParams,
                     [&] { ASSERT_EQ(driver.SendSignal(&dev, nullptr, &sig, 0, 0, false, -2, 0, 0), 0); });
    // The request does not cut the send short: the worker ends the entry before it turns to
    // learning.
    EXPECT_EQ(sig.GetPendingSends(), 0) << "the send was finished";
}

TEST_F(SerialDriver, AQueuedSignalGoesOutAsItsEncodedBytes)
{
    ASSERT_EQ(driver.Open(&slot), 0u);
    CSignalProbe first, second;
    first.SetTiming(Runs({300, 300, 600, 900}));
    second.SetTiming(Runs({150, 450, 150, 450, 150, 1200}));
    // The two sends use different bands, 206 and 144, so the comparison also shows that each goes
    // out with its own carrier and in the order queued.
    const QByteArray expected = EncodedBytes(first, DTYPE_SPECIAL, kTimeBase, 206, 0, -2) +
                                EncodedBytes(second, DTYPE_SPECIAL, kTimeBase, 144, 1, -2);
    ASSERT_FALSE(expected.isEmpty());
    FakeDevice dev;
    DeviceReader reader(peer);
    ASSERT_EQ(driver.SendSignal(&dev, nullptr, &first, 2, 0, false, -2, 0, 0), 0);
    ASSERT_EQ(driver.SendSignal(&dev, nullptr, &second, 2, 1, false, -2, 1, 0), 0);
    ASSERT_TRUE(reader.WaitSize(expected.size()));
    EXPECT_EQ(reader.Bytes(), expected);
    // The bytes can reach the device before the worker has ended the entry, so the counts have to
    // be waited for.
    EXPECT_TRUE(PumpUntil([&] { return first.GetPendingSends() + second.GetPendingSends() == 0; }));
    EXPECT_TRUE(PumpUntil([&] { return window.Count({UM_FLASH_INDICATOR, kSendLamp, 0}) == 2; }));
}

// Begins each test with a held send under way: at least one whole signal and three repeats are
// out, and the button is still pressed.
class HeldButton : public SerialDriver
{
protected:
    void SetUp() override
    {
        SerialDriver::SetUp();
        driver.RepeatWhileHeld(true);
        ASSERT_EQ(driver.Open(&slot), 0u);
        sig.SetTiming(Runs({300, 300, 0, 0, 200, 400}));
        once = EncodedBytes(sig, DTYPE_SPECIAL, kTimeBase, 206, 0, -2);
        again = EncodedBytes(sig, DTYPE_SPECIAL, kTimeBase, 206, 0, -3);
        ASSERT_FALSE(once.isEmpty());
        ASSERT_FALSE(again.isEmpty());
        button.SetPressed(true);
        ASSERT_EQ(driver.SendSignal(&dev, &button, &sig, 0, 0, false, -2, 0, 0), 0);
        ASSERT_TRUE(driver.WaitTransmits(4)) << "the repeat part goes out again and again";
    }

    // TearDown of the base closes the driver before these members go, as the worker uses the
    // signal and the button for as long as the repeat runs.
    CSignalProbe sig;
    FakeDevice dev;
    FakeButton button;
    DeviceReader reader{peer};
    QByteArray once;
    QByteArray again;
};

TEST_F(HeldButton, RepeatsUntilReleased)
{
    button.SetPressed(false);
    ASSERT_TRUE(PumpUntil([&] { return button.GetPendingSends() == 0 && sig.GetPendingSends() == 0; }));
    // Everything after the first transmit is a repeat. The number is final, since the pending
    // counts are back at 0.
    const int nRepeats = driver.Transmits() - 1;
    QByteArray expected = once;
    for (int k = 0; k < nRepeats; ++k)
        expected += again;
    ASSERT_TRUE(reader.WaitSize(expected.size()));
    EXPECT_EQ(reader.Bytes(), expected);
    EXPECT_TRUE(PumpUntil([&] { return window.Count({UM_FLASH_INDICATOR, kSendLamp, 10}) == 1; }));
    // The lamp gets three messages however many repeats went out: 0 for the signal, 10000 for the
    // repeat and 10 at its end.
    const std::vector<CMessageRecorder::Entry> lamps = window.Of(UM_FLASH_INDICATOR);
    EXPECT_EQ(lamps, (std::vector<CMessageRecorder::Entry>{{UM_FLASH_INDICATOR, kSendLamp, 0},
                                                           {UM_FLASH_INDICATOR, kSendLamp, 10000},
                                                           {UM_FLASH_INDICATOR, kSendLamp, 10}}));
}

TEST_F(HeldButton, CloseEndsTheRepeat)
{
    // The button stays pressed, so nothing but Close can end the repeat, and the counts must be
    // back at 0 when it returns.
    EXPECT_EQ(driver.Close(), 0u);
    EXPECT_TRUE(CHoldOwner::IsPressed(&button)) << "still held";
    EXPECT_EQ(button.GetPendingSends(), 0);
    EXPECT_EQ(sig.GetPendingSends(), 0);
}

// A driver without a COM port hands out a fixed handle; the serial base must never treat it as a descriptor.
class PseudoPort_IO : public CSerial_IO
{
public:
    ~PseudoPort_IO() override { Close(); }

protected:
    PORT_HANDLE OpenPort(const QString&) override
    {
        SetLastError(0);
        return 255;
    }
};

TEST_F(SerialDriver, APseudoHandleIsNeverUsedAsADescriptor)
{
    constexpr int kFd = 255;
    // The test puts a pipe of its own at 255, which must not replace a descriptor the process
    // already uses.
    if (::fcntl(kFd, F_GETFD) != -1)
        GTEST_SKIP() << "descriptor 255 is in use";
    int pipeFds[2];
    // Non-blocking, so that the read at the end returns instead of waiting on an empty pipe.
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    ASSERT_EQ(::dup2(pipeFds[1], kFd), kFd);
    ::close(pipeFds[1]);
    {
        PseudoPort_IO pseudo;
        ASSERT_EQ(pseudo.Open(&slot), 0u);
        CMessageRecorder listener;
        pseudo.SetReceiveWindow(&listener);
        CSignalProbe sig;
        sig.SetTiming(Runs({300, 300, 600, 900}));
        FakeDevice dev;
        ASSERT_EQ(pseudo.SendSignal(&dev, nullptr, &sig, 0, 0, false, -2, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }));
        // Closed here and not left to the destructor: the listener, the signal and the device are
        // declared later and so are destroyed before the driver.
        EXPECT_EQ(pseudo.Close(), 0u);
    }
    EXPECT_NE(::fcntl(kFd, F_GETFD), -1) << "still open";
    char byte = 0;
    // An empty pipe whose write end is open gives -1; a byte written by the driver would give 1.
    EXPECT_EQ(::read(pipeFds[0], &byte, 1), -1) << "nothing written to it";
    ::close(kFd);
    ::close(pipeFds[0]);
}

} // namespace
