#include "drivers/InstX_IO.h"

#include "DriverTestUtil.h"
#include "SendQueueTestUtil.h"
#include "drivers/DongleTypes.h"
#include "platform/LastError.h"
#include "support/FakeHidPort.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

std::string HexText(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

const QString kPath = QStringLiteral("HID#VID_10BF&PID_0004#1-2");

// The modem's messages as the driver writes them and the answers a 2414U gives.
const QByteArray kPoll = Hex("024201660001");
const QByteArray kIdle = Hex("02420166000100ff9806");
const QByteArray kBusy = Hex("02420166000180ff1806");
const QByteArray kDownloadAck = Hex("02400165000106");
QByteArray Download(const char* checkAndByte)
{
    return Hex("024001650001") + Hex(checkAndByte);
}
QByteArray SetBits(const char* masks)
{
    return Hex("02460166") + Hex(masks);
}
QByteArray Ack(const QByteArray& setBits)
{
    return setBits + Hex("06");
}
QByteArray X10(int flag, BYTE x)
{
    return Hex("024a") + char(flag) + char(x);
}

// What the driver writes and the modem answers, step by step.
struct STEP {
    QByteArray written;
    QByteArray answer;
};
using SCRIPT = std::vector<STEP>;

SCRIPT operator+(SCRIPT a, const SCRIPT& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One X10 byte: an idle check, its download, then its set-bits message, again after an idle check each
// further time.
SCRIPT ByteSteps(const char* checkAndByte, const char* masks, int nTimes = 1)
{
    SCRIPT s{{kPoll, kIdle}, {Download(checkAndByte), kDownloadAck}};
    for (int t = 0; t < nTimes; ++t) {
        if (t > 0)
            s.push_back({kPoll, kIdle});
        s.push_back({SetBits(masks), Ack(SetBits(masks))});
    }
    return s;
}

QByteArray Written(const SCRIPT& script)
{
    QByteArray all;
    for (const STEP& step : script)
        all += step.written;
    return all;
}

// The driver on a fake modem: its sends through the worker or called directly, and what it received.
class InstXRig : public CInstX_IO
{
public:
    explicit InstXRig(CFakeHidPort& port) : CInstX_IO(&port), m_port(port)
    {
        slot.Type = DTYPE_2414U;
        slot.RXMode = 1;
    }
    ~InstXRig() override { Close(); }

    void OpenSlot()
    {
        ASSERT_EQ(Open(&slot), 0u);
        SetReceiveWindow(&window);
    }
    // The link alone, for sends called directly.
    bool OpenLink() { return OpenPort({}) != INVALID_PORT_HANDLE; }
    void Play(const SCRIPT& script)
    {
        for (const STEP& step : script)
            m_port.Expect(step.written, step.answer);
    }
    BOOL SendDirect(const char* hex)
    {
        QByteArray entries = Hex(hex);
        return SendX10(reinterpret_cast<BYTE*>(entries.data()), int(entries.size()));
    }
    // Queues the X10 entries and waits until the worker is done with them.
    void Send(const char* hex)
    {
        CIRSignal sig;
        const QByteArray entries = Hex(hex);
        sig.SetX10Bytes(reinterpret_cast<const BYTE*>(entries.constData()), int(entries.size()));
        ASSERT_EQ(SendSignal(&device, nullptr, &sig, 0, 0, false, -1, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return sig.GetPendingSends() == 0; }, 20s));
    }
    // Waits for n received signals; the X10 entries of every one there.
    std::vector<std::string> Received(int n)
    {
        EXPECT_TRUE(PumpUntil([&] { return window.Count(UM_SIGNAL_RECEIVED) >= n; }));
        std::vector<std::string> all;
        while (const std::unique_ptr<CIRSignal> sig{GetReceivedSignal()}) {
            QByteArray x10(sig->GetX10Frames(nullptr, -1), '\0');
            sig->GetX10Frames(reinterpret_cast<BYTE*>(x10.data()), -1);
            all.push_back(HexText(x10));
        }
        return all;
    }

    DONGLE_SLOT slot;
    CMessageRecorder window;
    FakeDevice device;

private:
    CFakeHidPort& m_port;
};

// A fresh modem and driver, as each case of a table wants.
struct Rig {
    CFakeHidPort modem{CInsteonHID::kVendor, CInsteonHID::kProduct, kPath};
    InstXRig driver{modem};
};

} // namespace

TEST(Insteon2414U, WithoutTheModemTheSlotFailsToOpen)
{
    Rig r;
    r.modem.FailNextOpen();
    EXPECT_EQ(r.driver.Open(&r.driver.slot), IOSTATUS_PORT_OPEN_FAILED);
    CIRSignal sig;
    EXPECT_EQ(r.driver.SendSignal(&r.driver.device, nullptr, &sig, 0, 0, true, -1, 0, 0), 0);
    EXPECT_EQ(sig.GetPendingSends(), 0) << "nothing queued";
    EXPECT_EQ(r.driver.GetReceivedSignal(), nullptr);
}

// A1 On: the address, then the function, each byte downloaded into the X10 register after an idle check and
// started with its set-bits message.
TEST(Insteon2414U, SendingA1On)
{
    Rig r;
    r.driver.OpenSlot();
    r.driver.Play({{kPoll, kIdle},
                   {Hex("024001650001ff3366"), kDownloadAck},
                   {Hex("0246016680f7"), Hex("0246016680f706")},
                   {kPoll, kIdle},
                   {Hex("024001650001ff3762"), kDownloadAck},
                   {Hex("0246016688df"), Hex("0246016688df06")}});
    r.driver.Send("04 66 06 62");
    EXPECT_EQ(r.modem.WrittenData(), Hex("024201660001"
                                         "024001650001ff3366"
                                         "0246016680f7"
                                         "024201660001"
                                         "024001650001ff3762"
                                         "0246016688df"));
    EXPECT_EQ(r.modem.PendingSteps(), 0);
}

TEST(Insteon2414U, EachKindOfEntryGoesOutAsItsBytes)
{
    struct Case {
        const char* what;
        const char* entries;
        SCRIPT script;
    };
    const Case cases[] = {
        {"Dim amount 5: its set-bits 5 times, idle checks between", "2e 64", ByteSteps("ff3564", "88df", 5)},
        {"Dim amount 1: once", "0e 64", ByteSteps("ff3564", "88df")},
        {"Bright amount 0: once", "06 65", ByteSteps("ff3465", "88df")},
        {"Bright amount 2", "16 65", ByteSteps("ff3465", "88df", 2)},
        {"On with amount bits: once", "2e 62", ByteSteps("ff3762", "88df")},
        {"extended: its three bytes after the code", "07 67 31 f2 33",
         ByteSteps("ff3267", "88df") + ByteSteps("ff6831", "a0f7") + ByteSteps("fea7f2", "a0f7") +
             ByteSteps("ff6633", "a0f7")},
        {"bytes without bit 2 are skipped", "00 04 6e", ByteSteps("ff2b6e", "80f7")},
        {"an entry past the end ends the send", "04 6e 06", ByteSteps("ff2b6e", "80f7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        ASSERT_TRUE(r.driver.OpenLink());
        r.driver.Play(c.script);
        EXPECT_TRUE(r.driver.SendDirect(c.entries));
        EXPECT_EQ(r.modem.WrittenData(), Written(c.script));
        EXPECT_EQ(r.modem.PendingSteps(), 0);
    }
}

// A busy transmitter is asked again 200 ms later; an answer of another kind, though its byte 6 reads idle,
// is no answer to the idle check.
TEST(Insteon2414U, TheIdleCheckWaitsForTheUploadAnswer)
{
    const QByteArray staleEcho = Ack(SetBits("80f7")); // byte 6 is 0x06
    const QByteArray cases[] = {kBusy, staleEcho + kBusy, kDownloadAck + kBusy};
    for (const QByteArray& firstAnswer : cases) {
        SCOPED_TRACE(HexText(firstAnswer));
        Rig r;
        ASSERT_TRUE(r.driver.OpenLink());
        const SCRIPT script = SCRIPT{{kPoll, firstAnswer}} + ByteSteps("ff3366", "80f7");
        r.driver.Play(script);
        EXPECT_TRUE(r.driver.SendDirect("04 66"));
        EXPECT_EQ(r.modem.WrittenData(), Written(script));
    }
}

TEST(Insteon2414U, AWriteThatFailsFailsTheSend)
{
    struct Case {
        const char* what;
        int nWritesBefore; // reports: an idle check is one, a download two, a set-bits message one
        SCRIPT script;
    };
    const Case cases[] = {
        {"the download: at once", 1, {{kPoll, kIdle}}},
        {"a set-bits message: after the entry's other bytes", 3,
         SCRIPT{{kPoll, kIdle}, {Download("ff3267"), kDownloadAck}} + ByteSteps("ff6831", "a0f7") +
             ByteSteps("ff6732", "a0f7") + ByteSteps("ff6633", "a0f7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        ASSERT_TRUE(r.driver.OpenLink());
        r.driver.Play(c.script);
        r.modem.FailWriteAfter(c.nWritesBefore);
        SetLastError(0);
        EXPECT_FALSE(r.driver.SendDirect("07 67 31 32 33 04 66"));
        EXPECT_EQ(GetLastError(), IOSTATUS_NO_ANSWER);
        EXPECT_EQ(r.modem.WrittenData(), Written(c.script)) << "nothing of the next entry";
    }
}

TEST(Insteon2414U, ReceivedX10BecomesSignals)
{
    struct Case {
        const char* what;
        std::vector<QByteArray> messages;
        std::vector<std::string> x10;
    };
    const Case cases[] = {
        {"an address and a function: one signal", {X10(0, 0x67), X10(1, 0x62)}, {"04 67 06 62"}},
        {"a Dim: one step", {X10(0, 0x66), X10(1, 0x64)}, {"04 66 0e 64"}},
        {"a Bright without an address", {X10(1, 0x65)}, {"0e 65"}},
        {"an extended code: its three bytes",
         {X10(0, 0x66), X10(1, 0x67), X10(0, 0x31), X10(0, 0x32), X10(0, 0x33)},
         {"04 66 07 67 31 32 33"}},
        {"other messages are dropped", {Hex("024506"), X10(0, 0x6e), Hex("024c"), X10(1, 0x63)}, {"04 6e 06 63"}},
        {"two functions", {X10(0, 0x66), X10(1, 0x62), X10(1, 0x63)}, {"04 66 06 62", "04 66 06 63"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.driver.OpenSlot();
        for (const QByteArray& msg : c.messages)
            r.modem.QueueMessage(msg);
        EXPECT_EQ(r.driver.Received(int(c.x10.size())), c.x10);
    }
}

// X10 heard while a send waits for the modem's answers is received once the send is done.
TEST(Insteon2414U, X10ArrivingDuringASendIsKept)
{
    const SCRIPT plain = ByteSteps("ff3366", "80f7");
    for (size_t at = 0; at < plain.size(); ++at) {
        SCOPED_TRACE(HexText(plain[at].written));
        Rig r;
        r.driver.OpenSlot();
        SCRIPT script = plain;
        script[at].answer = X10(0, 0x6e) + X10(1, 0x63) + script[at].answer;
        r.driver.Play(script);
        r.driver.Send("04 66");
        EXPECT_EQ(r.driver.Received(1), std::vector<std::string>{"04 6e 06 63"});
        EXPECT_EQ(r.modem.WrittenData(), Written(plain)) << "the send went on as usual";
    }
}

namespace
{

const BYTE kUnits[] = {0x66, 0x6e, 0x62, 0x6a, 0x61, 0x69, 0x65, 0x6d, 0x67, 0x6f};

// The messages of the first n units' addresses, and the X10 entries they give.
std::pair<QByteArray, std::string> Addresses(int n)
{
    QByteArray messages;
    std::string x10;
    for (int i = 0; i < n; ++i) {
        messages += X10(0, kUnits[i]);
        x10 += HexText(QByteArray(1, '\x04') + char(kUnits[i])) + " ";
    }
    return {messages, x10};
}

// Heard during a send, the whole burst is at hand when the driver collects it.
std::vector<std::string> ReceivedAfterBurst(const QByteArray& burst)
{
    Rig r;
    r.driver.OpenSlot();
    SCRIPT script = ByteSteps("ff2b6e", "80f7");
    script[0].answer = burst + script[0].answer;
    r.driver.Play(script);
    r.driver.Send("04 6e");
    return r.driver.Received(1);
}

} // namespace

// Ten addresses and a function heard at once are more than one upload holds: they go in two, and the
// selection carries over to the function.
TEST(Insteon2414U, ABurstIsSplitIntoUploads)
{
    const auto [burst, x10] = Addresses(10);
    EXPECT_EQ(ReceivedAfterBurst(burst + X10(1, 0x62)), std::vector<std::string>{x10 + "06 62"});
}

// A function whose level or extended bytes would not fit behind the addresses already collected starts the
// next upload whole: nothing is cut, written past the upload or lost.
TEST(Insteon2414U, AFunctionThatDoesNotFitStartsTheNextUpload)
{
    struct Case {
        const char* what;
        int nAddresses;
        QByteArray function;
        std::string x10;
    };
    const Case cases[] = {
        {"a Dim after seven addresses", 7, X10(1, 0x64), "0e 64"},
        {"an extended code after five addresses", 5, X10(1, 0x67) + X10(0, 0x31) + X10(0, 0x32) + X10(0, 0x33),
         "07 67 31 32 33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [burst, x10] = Addresses(c.nAddresses);
        EXPECT_EQ(ReceivedAfterBurst(burst + c.function), std::vector<std::string>{x10 + c.x10});
    }
}

// The modem's removal closes its link and its arrival at the same path opens it again; other devices and
// other notices leave it alone.
TEST(Insteon2414U, RemovalAndArrivalOfTheModem)
{
    Rig r;
    r.driver.OpenSlot();
    DEV_BROADCAST_DEVICEINTERFACE notice;
    notice.dbch_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    notice.dbcc_name = QStringLiteral("HID#VID_10BF&PID_0004#1-3");
    EXPECT_TRUE(r.driver.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, &notice));
    EXPECT_TRUE(r.modem.IsOpen()) << "another device";
    DEV_BROADCAST_HDR other;
    other.dbch_devicetype = 2;
    EXPECT_TRUE(r.driver.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, &other));
    EXPECT_TRUE(r.modem.IsOpen()) << "not a device interface";

    r.modem.Unplug();
    notice.dbcc_name = kPath.toLower();
    EXPECT_TRUE(r.driver.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, &notice));
    EXPECT_FALSE(r.modem.IsOpen());
    r.modem.PlugIn();
    EXPECT_TRUE(r.driver.OnDeviceChange(DBT_DEVICEARRIVAL, &notice));
    EXPECT_EQ(r.modem.Opens(), 2);
    EXPECT_TRUE(r.modem.IsOpen());

    r.driver.Play(ByteSteps("ff3366", "80f7") + ByteSteps("ff3762", "88df"));
    r.driver.Send("04 66 06 62");
    EXPECT_EQ(r.modem.PendingSteps(), 0) << "sent through the reopened link";
    r.modem.QueueMessage(X10(0, 0x6e) + X10(1, 0x63));
    EXPECT_EQ(r.driver.Received(1), std::vector<std::string>{"04 6e 06 63"});
}
