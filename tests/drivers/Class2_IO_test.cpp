#include "drivers/Class2_IO.h"

#include "SendRetryTestUtil.h"
#include "drivers/DongleTypes.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <mutex>

namespace
{

// A Class 2 driver on a stand-in device: its transmits go as the script says, each taking the device's time,
// and a refused one leaves a received code to read (the device heard a remote meanwhile).
class StandInClass2_IO : public CClass2_IO
{
public:
    StandInClass2_IO(IClock& clock, ITimerService* pTimers, DWORD nTryMs) : CClass2_IO(clock, pTimers), m_nTryMs(nTryMs)
    {
    }
    ~StandInClass2_IO() override { Close(); }

    CSendScript script;

protected:
    PORT_HANDLE OpenPort(const QString&) override { return 1; }
    DWORD GetBytesWaiting() override
    {
        std::lock_guard lock(m_mutex);
        return DWORD(m_received.size());
    }
    BOOL ReadCode(BYTE* pBuf, int n, DWORD* pRead, DWORD* pIdle) override
    {
        std::lock_guard lock(m_mutex);
        *pRead = DWORD(std::min<qsizetype>(n, m_received.size()));
        std::copy_n(m_received.constData(), *pRead, pBuf);
        m_received.remove(0, *pRead);
        *pIdle = 1; // past the slot's RXStop: the code is complete
        if (*pRead > 0)
            script.LogUpload();
        return true;
    }
    BOOL Transmit(const BYTE* pCode, int nLen) override
    {
        const DWORD error = script.Try(QByteArray(reinterpret_cast<const char*>(pCode), nLen));
        const DWORD start = m_clock.GetTickCount();
        while (!m_bStop && m_clock.GetTickCount() - start < m_nTryMs)
            m_clock.WaitFor(m_nTryMs - (m_clock.GetTickCount() - start), &m_wake);
        if (error == 0)
            return true;
        std::lock_guard lock(m_mutex);
        m_received = QByteArray::fromHex("04 00 15 2a");
        return false;
    }

private:
    const DWORD m_nTryMs;
    std::mutex m_mutex;
    QByteArray m_received;
};

struct Class2Rig : TRetryRig<StandInClass2_IO> {
    Class2Rig()
        : TRetryRig(DTYPE_FIREFLY, &CIRSignal::SetClass2Bytes,
                    {QByteArray::fromHex("04 00 11 2b"), QByteArray::fromHex("04 00 12 2c"),
                     QByteArray::fromHex("04 00 13 2d")})
    {
    }
};

} // namespace

// A's transmit fails while the others queue during its first try, whatever the order of the devices'
// buffers. Between tries A's entry is handed back with its own count of tries: the others go first (highest
// index first) and the receiver is read, and A is dropped after 11 tries, however many codes go out in
// between.
TEST(Class2Retries, AFailingTransmitNeverHoldsUpTheOthers)
{
    std::string retries;
    for (int k = 0; k < CClass2_IO::kTransmitRetries; ++k)
        retries += " A upload";
    for (const std::string order : {"AB", "BA", "ABC", "ACB", "BAC", "BCA", "CAB", "CBA"}) {
        SCOPED_TRACE("buffers " + order);
        Class2Rig rig;
        rig.OrderBuffers(order);
        rig.StartTryingA(1);
        for (const char name : order) {
            if (name != 'A')
                rig.Queue(rig.Device(name), rig.Signal(name));
        }
        EXPECT_TRUE(DriveUntil(rig.clock, [&] { return rig.Pending() == 0; }));
        DriveUntil(rig.clock, [] { return false; }, 3000); // a dropped entry is not tried again
        std::string others = Class2Rig::OthersAfterA(order);
        others.pop_back();
        EXPECT_EQ(rig.driver.script.Story(), "A upload " + others + retries);
        EXPECT_EQ(rig.buttonA->GetPendingSends(), 0);
    }
}

// Destroying A's signal or button while its transmit is tried gives the entry up at once (no time of the
// clock passes); A is not tried again and B goes.
TEST(Class2Retries, DestroyingWhatAFailingTransmitNamesGivesItUpAtOnce)
{
    for (const bool bButton : {false, true}) {
        SCOPED_TRACE(bButton ? "button" : "signal");
        Class2Rig rig;
        rig.StartTryingA(1);
        rig.Queue(rig.b, rig.sigB);
        EXPECT_LE(rig.DestroyA(bButton), 100u);
        EXPECT_TRUE(DriveUntil(rig.clock, [&] { return rig.sigB.GetPendingSends() == 0; }));
        DriveUntil(rig.clock, [] { return false; }, 3000);
        EXPECT_EQ(rig.driver.script.Story(), "A upload B");
        const int nLeft = bButton ? rig.sigA->GetPendingSends() : rig.buttonA->GetPendingSends();
        EXPECT_EQ(nLeft, 0) << "the count of what is left went with the entry";
    }
}
