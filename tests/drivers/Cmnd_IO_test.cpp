#include "drivers/Cmnd_IO.h"

#include "DriverTestUtil.h"
#include "QuickClock.h"
#include "SendQueueTestUtil.h"
#include "SendRetryTestUtil.h"
#include "drivers/DongleTypes.h"
#include "platform/LastError.h"
#include "platform/Settings.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Hex(const QByteArray& bytes)
{
    return HexOf(bytes);
}

QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Plays a CM11A on the device side of a pseudo-terminal: answers the status request, the checksum handshake
// of each entry, the clock command and the poll answer, and records every byte the driver wrote.
class CM11APlayer
{
public:
    static constexpr int kChecksum = -1;

    explicit CM11APlayer(CPtyPeer& peer, int nStatusBytes = 14) : m_peer(peer), m_nStatusBytes(nStatusBytes)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~CM11APlayer()
    {
        m_bStop = true;
        m_thread.join();
    }

    // Asks with this byte once a second until answered, as the interface does with a poll or clock request.
    // Asking faster than the interface would put a second ask into the driver's read of the clock checksum.
    void KeepAsking(BYTE ask)
    {
        std::lock_guard lock(m_mutex);
        m_nKeepAsking = ask;
    }
    // Asks once with this byte.
    void Ask(BYTE ask)
    {
        std::lock_guard lock(m_mutex);
        m_toSend += char(ask);
    }
    // The answers to the next entries: kChecksum, or a byte to give instead (0x5A: an upload waits).
    void AnswerEntries(const std::vector<int>& answers)
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert(m_answers.end(), answers.begin(), answers.end());
    }
    // An upload (length, mask, data) given at the next 0xC3; with bPoll announced by a poll.
    void Upload(const QByteArray& upload, bool bPoll = true)
    {
        std::lock_guard lock(m_mutex);
        m_uploads.push_back(upload);
        if (bPoll)
            m_toSend += '\x5A';
    }

    QByteArray Log() { return Locked(m_log); }
    void ClearLog()
    {
        std::lock_guard lock(m_mutex);
        m_log.clear();
        m_entries.clear();
    }
    std::vector<std::string> Entries() { return Locked(m_entries); }
    int UploadsServed() { return Locked(m_nUploadsServed); }
    int StatusRequests() { return Locked(m_nStatusRequests); }
    int ClockAcks() { return Locked(m_nClockAcks); }

private:
    enum class Awaiting { Nothing, EntryAck, ClockAck };

    void Run()
    {
        auto lastAsk = Clock::now() - 1h;
        while (!m_bStop) {
            QByteArray out;
            // Nothing is said until the driver has made the line raw: the line would echo it back.
            if (!(m_peer.Settings().c_lflag & ECHO)) {
                std::lock_guard lock(m_mutex);
                out = std::exchange(m_toSend, QByteArray());
                if (m_nKeepAsking && Clock::now() - lastAsk >= 1s) {
                    out += char(m_nKeepAsking);
                    lastAsk = Clock::now();
                }
            }
            if (!out.isEmpty())
                m_peer.Write(out);
            const QByteArray got = m_peer.Read(1, 5ms);
            if (!got.isEmpty())
                m_peer.Write(Answer(BYTE(got[0])));
        }
    }

    QByteArray Answer(BYTE b)
    {
        QByteArray rest;
        if (b == 0x9B)
            rest = m_peer.Read(6, 2s);
        else if ((b & 4) && b != 0x00)
            rest = m_peer.Read((b & 7) == 7 ? 4 : 1, 2s);
        std::lock_guard lock(m_mutex);
        m_log += char(b) + rest;
        switch (b) {
        case 0x8B:
            ++m_nStatusRequests;
            return QByteArray(m_nStatusBytes, '\0');
        case 0xC3:
            if (m_nKeepAsking == 0x5A) {
                m_nKeepAsking = 0;
                return {};
            }
            if (m_uploads.empty())
                return {};
            ++m_nUploadsServed;
            return Take(m_uploads);
        case 0x9B:
            if (m_nKeepAsking == 0xA5)
                m_nKeepAsking = 0;
            m_awaiting = Awaiting::ClockAck;
            return QByteArray(1, '\x07');
        case 0x00:
            if (m_awaiting == Awaiting::ClockAck)
                ++m_nClockAcks;
            return std::exchange(m_awaiting, Awaiting::Nothing) == Awaiting::EntryAck ? QByteArray(1, '\x55')
                                                                                      : QByteArray();
        default:
            break;
        }
        if (!(b & 4))
            return {};
        const QByteArray entry = char(b) + rest;
        m_entries.push_back(Hex(entry));
        const char checksum = char(std::accumulate(entry.begin(), entry.end(), 0));
        const int answer = m_answers.empty() ? kChecksum : Take(m_answers);
        if (answer == kChecksum) {
            m_awaiting = Awaiting::EntryAck;
            return QByteArray(1, checksum);
        }
        return QByteArray(1, char(answer));
    }

    template <class T> T Locked(const T& value)
    {
        std::lock_guard lock(m_mutex);
        return value;
    }
    template <class T> static T Take(std::deque<T>& queue)
    {
        T front = queue.front();
        queue.pop_front();
        return front;
    }

    CPtyPeer& m_peer;
    const int m_nStatusBytes;
    std::mutex m_mutex;
    QByteArray m_toSend;
    BYTE m_nKeepAsking = 0;
    std::deque<int> m_answers;
    std::deque<QByteArray> m_uploads;
    QByteArray m_log;
    std::vector<std::string> m_entries;
    int m_nUploadsServed = 0;
    int m_nStatusRequests = 0;
    int m_nClockAcks = 0;
    Awaiting m_awaiting = Awaiting::Nothing;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// A quick clock on which a wait also lets the interface take what the driver wrote: the driver purges its output
// after such a wait, which on a real line comes after the bytes went out.
class LineClock : public QuickClock
{
public:
    explicit LineClock(const CPtyPeer& line) : m_line(line) {}
    bool WaitFor(DWORD ms, CWakeEvent* pWake) override
    {
        m_line.WaitUntilTaken();
        return QuickClock::WaitFor(ms, pWake);
    }

private:
    const CPtyPeer& m_line;
};

// The driver on the quick clock; opening waits only a moment for a request the interface has pending,
// unless told otherwise.
class QuickCmnd_IO : public CCmnd_IO
{
public:
    explicit QuickCmnd_IO(IClock& clock, DWORD nPendingReadMs = 50) : CCmnd_IO(clock)
    {
        m_nPendingReadMs = nPendingReadMs;
    }
    ~QuickCmnd_IO() override { Close(); }
};

class CM11A : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registryDir.isValid());
        qputenv("QVN4_REGISTRY", registryDir.filePath("registry.ini").toUtf8());
        ASSERT_TRUE(peer.IsOpen());
        slot.Type = DTYPE_CM11A;
        slot.Port = peer.DevicePath();
        slot.RXMode = 1;
        SetFlashIndicatorWindow(&window);
    }
    void TearDown() override
    {
        driver.Close();
        SetFlashIndicatorWindow(nullptr);
        qunsetenv("QVN4_REGISTRY");
    }

    void Open()
    {
        ASSERT_EQ(driver.Open(&slot), 0u);
        player.ClearLog();
    }
    // Queues the X10 entries for a device and waits until the driver is done with them.
    void Send(const char* hex, CHoldOwner* pButton = nullptr)
    {
        CIRSignal sig;
        const QByteArray entries = Bytes(hex);
        sig.SetX10Bytes(reinterpret_cast<const BYTE*>(entries.constData()), int(entries.size()));
        ASSERT_EQ(driver.SendSignal(&device, pButton, &sig, 7, 0, false, -1, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }, 20s));
    }
    bool WaitSignals(int n)
    {
        return PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) >= n; });
    }

    QTemporaryDir registryDir;
    CPtyPeer peer;
    CM11APlayer player{peer};
    QuickClock clock;
    DONGLE_SLOT slot;
    CMessageRecorder window;
    FakeDevice device;
    QuickCmnd_IO driver{clock};
};

} // namespace

// The interface answers the status request with 14 bytes; any other count is no CM11A.
TEST_F(CM11A, OpenIsDecidedByTheStatusLength)
{
    const std::pair<int, DWORD> cases[] = {{14, 0}, {15, 0}, {13, IOSTATUS_NOT_RECOGNIZED}};
    for (const auto& [nStatus, result] : cases) {
        SCOPED_TRACE(nStatus);
        CPtyPeer device;
        CM11APlayer cm11a(device, nStatus);
        QuickCmnd_IO cmnd(clock);
        slot.Port = device.DevicePath();
        EXPECT_EQ(cmnd.Open(&slot), result);
        EXPECT_EQ(Hex(cm11a.Log()), "8b");
        const termios settings = device.Settings();
        EXPECT_EQ(cfgetospeed(&settings), B4800);
        EXPECT_EQ(settings.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(device.IsExclusive(), result == 0) << "a refused port is closed";
        EXPECT_EQ(cmnd.Close(), 0u);
    }
}

TEST_F(CM11A, APortThatDoesNotOpenLeavesEveryOperationIdle)
{
    slot.Port = QStringLiteral("/nonexistent/ttyS9");
    EXPECT_EQ(driver.Open(&slot), IOSTATUS_PORT_OPEN_FAILED);
    CIRSignal sig;
    EXPECT_EQ(driver.SendSignal(&device, nullptr, &sig, 0, 0, true, -1, 0, 0), 0);
    EXPECT_EQ(sig.GetPendingSends(), 0) << "nothing queued";
    EXPECT_EQ(driver.GetReceivedSignal(), nullptr);
    EXPECT_EQ(driver.Close(), 0u);
}

// An interface that keeps polling or asking for the time when the port opens is answered before the status
// request.
TEST_F(CM11A, OpenAnswersWhatTheInterfaceHasPending)
{
    const std::pair<BYTE, const char*> cases[] = {{0x5A, "c3 8b"}, {0xA5, "9b 00 00 00 00 00 07 00 8b"}};
    for (const auto& [ask, written] : cases) {
        SCOPED_TRACE(int(ask));
        CPtyPeer device;
        CM11APlayer cm11a(device);
        cm11a.KeepAsking(ask);
        LineClock lineClock(device);
        QuickCmnd_IO cmnd(lineClock, 2000);
        slot.Port = device.DevicePath();
        ASSERT_EQ(cmnd.Open(&slot), 0u);
        EXPECT_EQ(Hex(cm11a.Log().left(Bytes(written).size())), written);
    }
}

// Each entry: the interface answers its checksum, the driver accepts with 0x00, the interface reports ready.
TEST_F(CM11A, EachEntryGoesThroughTheChecksumHandshake)
{
    Open();
    Send("04 66 07 67 01 02 31 06 62");
    EXPECT_EQ(Hex(player.Log()), "04 66 00 07 67 01 02 31 00 06 62 00");
    EXPECT_TRUE(PumpUntil([&] { return window.Count({UM_FLASH_INDICATOR, kSendLamp, 0}) == 1; }));
}

TEST_F(CM11A, AnEntryRefusedFiveTimesIsDroppedAndTheNextSignalGoesOut)
{
    Open();
    // 0x6A is the checksum of 04 66.
    player.AnswerEntries(std::vector<int>(15, 0x6B));
    Send("04 66 06 62");
    EXPECT_EQ(player.Entries(), std::vector<std::string>(15, "04 66")) << "5 tries of 3 writes";
    player.ClearLog();
    Send("04 6e 06 62");
    EXPECT_EQ(player.Entries(), (std::vector<std::string>{"04 6e", "06 62"}));
}

// The interface polls instead of answering: the driver takes the upload first and sends again, as often as
// that happens, without using up its tries.
TEST_F(CM11A, APollDuringASendCostsNoTry)
{
    Open();
    constexpr int kPolls = 5;
    player.AnswerEntries(std::vector<int>(kPolls, 0x5A));
    for (int k = 0; k < kPolls; ++k)
        player.Upload(Bytes("02 00 6e"), false);
    Send("04 66 06 62");
    std::vector<std::string> expected(kPolls + 1, "04 66");
    expected.push_back("06 62");
    EXPECT_EQ(player.Entries(), expected);
    EXPECT_EQ(player.UploadsServed(), kPolls);
}

namespace
{

// A pseudo-terminal playing the interface, plugged in behind the test's link; destroying it pulls it out: its
// node goes and the driver's end hangs up.
struct PluggedCM11A {
    explicit PluggedCM11A(const QString& link)
    {
        QFile::remove(link);
        bLinked = QFile::link(device.DevicePath(), link);
    }
    CPtyPeer device;
    CM11APlayer player{device};
    bool bLinked = false;
};

} // namespace

// The interface is unplugged and plugged in again at the port the slot names. A click while it is out is
// said not to be sent; the next click after it is back reaches it, opened again at that send or, told of the
// node's arrival, before.
TEST_F(CM11A, AnInterfacePluggedInAgainGetsTheNextClick)
{
    for (const bool bNotice : {false, true}) {
        SCOPED_TRACE(bNotice ? "told of the arrival" : "opened at the send");
        QTemporaryDir linkDir;
        const QString link = linkDir.filePath("cm11a");
        slot.Port = link;
        QuickCmnd_IO cmnd(clock);
        const auto click = [&](const char* hex) {
            CIRSignal sig;
            const QByteArray entries = Bytes(hex);
            sig.SetX10Bytes(reinterpret_cast<const BYTE*>(entries.constData()), int(entries.size()));
            ASSERT_EQ(cmnd.SendSignal(&device, nullptr, &sig, 0, 0, false, -1, 0, 0), 0);
            ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }, 20s));
        };
        auto plugged = std::make_unique<PluggedCM11A>(link);
        ASSERT_TRUE(plugged->bLinked);
        ASSERT_EQ(cmnd.Open(&slot), 0u);
        click("04 66 06 62");
        EXPECT_EQ(plugged->player.Entries(), (std::vector<std::string>{"04 66", "06 62"}));

        testing::internal::CaptureStderr();
        plugged.reset();
        // The link goes with the node, as the system's links do: the node's name may soon be another's.
        ASSERT_TRUE(QFile::remove(link));
        click("04 6e 06 62");
        plugged = std::make_unique<PluggedCM11A>(link);
        ASSERT_TRUE(plugged->bLinked);
        if (bNotice) {
            DEV_BROADCAST_DEVICEINTERFACE arrival;
            arrival.dbch_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            arrival.dbcc_name = plugged->device.DevicePath();
            cmnd.OnDeviceChange(DBT_DEVICEARRIVAL, &arrival);
            EXPECT_TRUE(PumpUntil([&] { return plugged->player.StatusRequests() == 1; })) << "opened at once";
        }
        click("04 62 06 63");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(plugged->player.Entries(), (std::vector<std::string>{"04 62", "06 63"}));
        const auto told = [&](const char* what) {
            return "Quilvane2: X10 interface on " + link.toStdString() + ": " + what + "\n";
        };
        EXPECT_EQ(said, told("the port failed; it is opened again when it is back") + told("a signal was not sent") +
                            told("the port is open again"));
        EXPECT_EQ(cmnd.Close(), 0u);
    }
}

TEST_F(CM11A, AClockRequestIsAnswered)
{
    Open();
    player.Ask(0xA5);
    ASSERT_TRUE(PumpUntil([&] { return player.ClockAcks() == 1; }));
    EXPECT_EQ(Hex(player.Log()), "9b 00 00 00 00 00 07 00");
}

// Every send of a Dim goes one step further than the one before, up to the largest amount (31).
TEST_F(CM11A, AHeldDimRepeatsOneStepFurtherEachTime)
{
    Open();
    FakeButton button;
    button.SetPressed(true);
    std::thread release([&] {
        const auto deadline = Clock::now() + 20s;
        while (player.Entries().size() < 7 && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        button.SetPressed(false);
    });
    Send("04 66 ee 64", &button); // amount 29
    release.join();
    const std::vector<std::string> entries = player.Entries();
    ASSERT_GE(entries.size(), 7u);
    const std::vector<std::string> first(entries.begin(), entries.begin() + 5);
    EXPECT_EQ(first, (std::vector<std::string>{"04 66", "f6 64", "f6 64", "fe 64", "fe 64"}))
        << "the signal once, then its Dim repeated without the address";
    for (size_t k = 5; k < entries.size(); ++k)
        EXPECT_EQ(entries[k], "fe 64") << k;
    EXPECT_TRUE(PumpUntil([&] { return window.Count({UM_FLASH_INDICATOR, kSendLamp, 10}) == 1; }));
    EXPECT_EQ(window.Count({UM_FLASH_INDICATOR, kSendLamp, 10000}), 1);
}

TEST_F(CM11A, UploadsBecomeReceivedSignals)
{
    struct Case {
        const char* upload;
        std::vector<std::string> decoded;
    };
    const Case cases[] = {
        {"03 02 66 62", {"04 66 06 62"}},
        {"02 01 63", {"04 66 06 63"}},
        {"04 06 6e 62 63", {"04 6e 06 62", "04 6e 06 63"}},
        {"04 02 66 64 1e", {"04 66 1e 64"}},
        {"0b 00 66 62 63 62 63 62 63 62 63 62", {}}, // too long
    };
    Open();
    driver.SetReceiveWindow(&window);
    int nServed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upload);
        const int nBefore = window.Count(UM_SIGNAL_RECEIVED);
        player.Upload(Bytes(c.upload));
        ASSERT_TRUE(PumpUntil([&] { return player.UploadsServed() > nServed; }));
        ++nServed;
        ASSERT_TRUE(WaitSignals(nBefore + int(c.decoded.size())));
        for (const std::string& expected : c.decoded)
            EXPECT_EQ(TakeReceivedX10(driver), expected);
        EXPECT_EQ(TakeReceivedX10(driver), "none");
    }
    EXPECT_EQ(window.Of(UM_SIGNAL_RECEIVED).back(), (CMessageRecorder::Entry{UM_SIGNAL_RECEIVED, 0, LPARAM(&slot)}));
    EXPECT_TRUE(PumpUntil([&] { return window.Count({UM_FLASH_INDICATOR, kReceiveLamp, 0}) == 4; }));
}

TEST_F(CM11A, AFullRingDropsWhatNobodyTakes)
{
    Open();
    driver.SetReceiveWindow(&window);
    const char* const units = "6e2a195d7f3b084c";
    const auto upload = [&](int k) { return QByteArray::fromHex(QByteArray("03 02 6") + units[k % 16] + " 62"); };
    for (int k = 0; k <= kReceiveRingSize; ++k) {
        player.Upload(upload(k));
        ASSERT_TRUE(PumpUntil([&] { return window.Count({UM_FLASH_INDICATOR, kReceiveLamp, 0}) > k; })) << k;
    }
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) == kReceiveRingSize; }));
    for (int k = 0; k < kReceiveRingSize; ++k)
        EXPECT_EQ(TakeReceivedX10(driver), "04 6" + std::string(1, units[k % 16]) + " 06 62") << k;
    EXPECT_EQ(TakeReceivedX10(driver), "none") << "the last upload was dropped";
}

// Long after the last upload the addresses it selected are forgotten.
TEST_F(CM11A, TheSelectionIsForgottenAfterTheInterfaceWentQuiet)
{
    Open();
    driver.SetReceiveWindow(&window);
    player.Upload(Bytes("03 02 66 62"));
    ASSERT_TRUE(WaitSignals(1));
    EXPECT_EQ(TakeReceivedX10(driver), "04 66 06 62");
    // 2000 idle rounds take at most 20 ms each of the clock.
    const DWORD start = clock.GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return clock.GetTickCount() - start > 2000 * 20; }, 60s));
    player.Upload(Bytes("02 01 63"));
    ASSERT_TRUE(WaitSignals(2));
    EXPECT_EQ(TakeReceivedX10(driver), "06 63");
}

namespace
{

// A driver on another transport that presents its device to the worker as a CM11A, as the USB X10
// drivers do: frames it receives wait until the worker has read the poll, the length and the data. Its
// sends go as the script says; each try takes the line's time, and a refused one leaves a frame to upload
// (the interface polled, or the line carried traffic meanwhile).
class EmulatingCmnd_IO : public CCmnd_IO
{
public:
    explicit EmulatingCmnd_IO(IClock& clock, ITimerService* pTimers = nullptr, DWORD nTryMs = 0)
        : CCmnd_IO(clock, pTimers), m_nTryMs(nTryMs)
    {
    }
    ~EmulatingCmnd_IO() override { Close(); }

    // A frame of the transport: mask and data bytes.
    void Receive(const QByteArray& frame)
    {
        std::lock_guard lock(m_mutex);
        m_frame = frame;
    }
    void RequestClock()
    {
        std::lock_guard lock(m_mutex);
        m_bClockRequest = true;
    }
    int ClockAnswers()
    {
        std::lock_guard lock(m_mutex);
        return m_nClockAnswers;
    }

    CSendScript script;

protected:
    enum class Step { Idle, Length, Data };

    PORT_HANDLE OpenPort(const QString&) override { return 1; }
    DWORD GetBytesWaiting() override
    {
        std::lock_guard lock(m_mutex);
        if (!m_frame.isEmpty())
            m_step = Step::Idle;
        return m_bClockRequest || !m_frame.isEmpty() ? 1 : 0;
    }
    BOOL ReadPort(BYTE* pBuf, DWORD n, DWORD* pRead) override
    {
        std::lock_guard lock(m_mutex);
        QByteArray out;
        if (m_step == Step::Length) {
            out = QByteArray(1, char(m_frame.size()));
            m_step = Step::Data;
        } else if (m_step == Step::Data) {
            out = std::exchange(m_frame, QByteArray());
            m_step = Step::Idle;
            script.LogUpload();
        } else if (m_bClockRequest) {
            out = QByteArray(1, '\xA5');
            m_bClockRequest = false;
        } else if (!m_frame.isEmpty()) {
            out = QByteArray(1, '\x5A');
        }
        *pRead = std::min<DWORD>(n, DWORD(out.size()));
        std::copy_n(out.constData(), *pRead, pBuf);
        return true;
    }
    BOOL WritePort(const BYTE* pBuf, DWORD n) override
    {
        std::lock_guard lock(m_mutex);
        if (n == 1 && pBuf[0] == 0xC3)
            m_step = Step::Length;
        return true;
    }
    void PurgeInput() override {}
    void AnswerClockRequest(PORT_HANDLE hPort) override
    {
        std::lock_guard lock(m_mutex);
        EXPECT_EQ(hPort, PORT_HANDLE(1));
        ++m_nClockAnswers;
    }
    BOOL SendX10(BYTE* pEntries, int nLen) override
    {
        const DWORD error = script.Try(QByteArray(reinterpret_cast<const char*>(pEntries), nLen));
        Pause(m_nTryMs);
        if (error == 0)
            return true;
        Receive(QByteArray::fromHex("02 6e 63"));
        SetLastError(error);
        return false;
    }

private:
    const DWORD m_nTryMs;
    std::mutex m_mutex;
    Step m_step = Step::Idle;
    QByteArray m_frame;
    bool m_bClockRequest = false;
    int m_nClockAnswers = 0;
};

} // namespace

TEST(CmndEmulation, ADriverSpeakingTheUploadDialogueFeedsTheWorker)
{
    QuickClock clock;
    CMessageRecorder window;
    DONGLE_SLOT slot;
    slot.Type = DTYPE_CM11A;
    slot.RXMode = 1;
    EmulatingCmnd_IO driver(clock);
    ASSERT_EQ(driver.Open(&slot), 0u);
    driver.SetReceiveWindow(&window);

    driver.Receive(Bytes("02 66 62"));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) == 1; }));
    driver.Receive(Bytes("01 63"));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) == 2; }));
    for (const char* expected : {"04 66 06 62", "04 66 06 63"})
        EXPECT_EQ(TakeReceivedX10(driver), expected);

    driver.RequestClock();
    ASSERT_TRUE(PumpUntil([&] { return driver.ClockAnswers() == 1; }));

    CIRSignal sig;
    const QByteArray entries = Bytes("04 66 06 62");
    sig.SetX10Bytes(reinterpret_cast<const BYTE*>(entries.constData()), int(entries.size()));
    FakeDevice device;
    ASSERT_EQ(driver.SendSignal(&device, nullptr, &sig, 0, 0, false, -1, 0, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }));
    EXPECT_EQ(driver.script.Story(), "upload upload 04 66 06 62");
}

namespace
{

struct CmndRig : TRetryRig<EmulatingCmnd_IO> {
    CmndRig() : TRetryRig(DTYPE_CM11A, &CIRSignal::SetX10Bytes, {Bytes("04 66 06 62"), Bytes("04 6e 06 62"), Bytes("04 62 06 62")}) {}
};

} // namespace

// A's send fails while the others queue during its first try, whatever the order of the devices' buffers.
// Between tries A's entry is handed back with its own count of tries: the others go first (highest index
// first) and the interface's uploads are read, and A is dropped after 5 counted tries, however many sends
// succeed in between. A poll that cuts in costs no try.
TEST(CmndRetries, AFailingSendNeverHoldsUpTheOthers)
{
    struct Case {
        const char* what;
        DWORD error;
        int nRefusals; // -1: every try
        std::string retries;
    };
    const std::string fourTries = "A upload A upload A upload A upload";
    const Case cases[] = {
        {"dead line", IOSTATUS_NO_ANSWER, -1, fourTries},
        {"wrong checksum", 0x6B, -1, fourTries},
        {"polls", 0x5A, 6, fourTries + " A upload A"},
    };
    for (const Case& c : cases) {
        for (const std::string order : {"AB", "BA", "ABC", "ACB", "BAC", "BCA", "CAB", "CBA"}) {
            if (order.size() > 2 && c.error != IOSTATUS_NO_ANSWER)
                continue;
            SCOPED_TRACE(std::string(c.what) + ", buffers " + order);
            CmndRig rig;
            rig.OrderBuffers(order);
            rig.StartTryingA(c.error, c.nRefusals);
            for (const char name : order) {
                if (name != 'A')
                    rig.Queue(rig.Device(name), rig.Signal(name));
            }
            EXPECT_TRUE(DriveUntil(rig.clock, [&] { return rig.Pending() == 0; }));
            DriveUntil(rig.clock, [] { return false; }, 3000); // a dropped entry is not tried again
            const std::string events = "A upload " + CmndRig::OthersAfterA(order) + c.retries;
            EXPECT_EQ(rig.driver.script.Story(), events);
            EXPECT_EQ(rig.buttonA->GetPendingSends(), 0);
            const int nUploads = int(std::count(events.begin(), events.end(), 'u'));
            EXPECT_TRUE(PumpUntil([&] { return rig.window.Count(UM_SIGNAL_RECEIVED) == nUploads; }));
        }
    }
}

// Destroying A's signal or button while A's send is tried, or between its tries, gives the entry up at once
// (no time of the clock passes), not after the interface's time-outs; A is not tried again and B goes.
TEST(CmndRetries, DestroyingWhatAFailingSendNamesGivesItUpAtOnce)
{
    struct Case {
        const char* what;
        bool bButton;
        bool bDuringTry;
    };
    const Case cases[] = {
        {"signal during a try", false, true},
        {"button during a try", true, true},
        {"signal between tries", false, false},
        {"button between tries", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CmndRig rig;
        rig.StartTryingA(IOSTATUS_NO_ANSWER);
        rig.Queue(rig.b, rig.sigB);
        if (!c.bDuringTry) {
            ASSERT_TRUE(DriveUntil(rig.clock, [&] { return rig.driver.script.Story() == "A upload"; }));
        }
        EXPECT_LE(rig.DestroyA(c.bButton), 100u);
        EXPECT_TRUE(DriveUntil(rig.clock, [&] { return rig.sigB.GetPendingSends() == 0; }));
        DriveUntil(rig.clock, [] { return false; }, 3000);
        EXPECT_EQ(rig.driver.script.Story(), "A upload B");
        const int nLeft = c.bButton ? rig.sigA->GetPendingSends() : rig.buttonA->GetPendingSends();
        EXPECT_EQ(nLeft, 0) << "the count of what is left went with the entry";
    }
}

namespace
{

// The CM11A's own send over a line that goes silent after answering nAnswers reads with the checksum of
// 04 66: every later read lasts until the driver stops.
class SilentLineCmnd_IO : public CCmnd_IO
{
public:
    SilentLineCmnd_IO(IClock& clock, int nAnswers) : CCmnd_IO(clock), m_nAnswers(nAnswers) {}
    ~SilentLineCmnd_IO() override { Close(); }
    int Reads() const { return m_nReads; }

protected:
    PORT_HANDLE OpenPort(const QString&) override { return 1; }
    DWORD GetBytesWaiting() override { return 0; }
    BOOL ReadPort(BYTE* pBuf, DWORD, DWORD* pRead) override
    {
        *pRead = 0;
        if (m_nReads++ < m_nAnswers) {
            *pBuf = 0x6A;
            *pRead = 1;
            return true;
        }
        while (!m_bStop)
            m_clock.WaitFor(10, &m_wake);
        return true;
    }
    BOOL WritePort(const BYTE*, DWORD) override { return true; }

private:
    const int m_nAnswers;
    std::atomic<int> m_nReads{0};
};

} // namespace

// Closing the slot ends a send to an interface that stopped answering, before the checksum or before the
// ready byte, after the read under way instead of after all the reads left.
TEST(CmndRetries, ClosingEndsTheReadsOfASilentInterface)
{
    for (const int nAnswers : {0, 1}) {
        SCOPED_TRACE(nAnswers);
        QuickClock clock;
        DONGLE_SLOT slot;
        slot.Type = DTYPE_CM11A;
        SilentLineCmnd_IO driver(clock, nAnswers);
        ASSERT_EQ(driver.Open(&slot), 0u);
        CIRSignal sig;
        const QByteArray entries = Bytes("04 66 06 62");
        sig.SetX10Bytes(reinterpret_cast<const BYTE*>(entries.constData()), int(entries.size()));
        FakeDevice device;
        ASSERT_EQ(driver.SendSignal(&device, nullptr, &sig, 0, 0, false, -1, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return driver.Reads() > nAnswers; }));
        driver.Close();
        EXPECT_EQ(driver.Reads(), nAnswers + 1) << "no read after the stop";
    }
}
