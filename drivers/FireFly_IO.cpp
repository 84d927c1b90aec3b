/*
 * Turns the receiver's repeated USB reports into one press code and one release code per key.
 * GetBytesWaiting drives it: it sets the device up if needed, reads one report and lets TakeReport
 * or ReadyRelease mark a channel's code as ready. ReadCode must then collect that code, since no
 * further report is read while one is pending. Toggle, held flag and last code are kept per
 * channel, so remotes on different channels do not disturb each other.
 */
#include "drivers/FireFly_IO.h"

#include "platform/LastError.h"
#include "platform/LibUsb.h"

namespace
{
constexpr int kEndpointIn = 0x81;
constexpr int kEndpointOut = 0x02;
constexpr int kPollTimeoutMs = 100;
constexpr int kCommandTimeoutMs = 5000;
constexpr int kAnswerTimeoutMs = 2000;
constexpr int kAnswerSize = 10;
constexpr BYTE kInitFirst[] = {0x80, 0x01, 0x00, 0x14, 0x20};
constexpr BYTE kInitSecond[] = {0x80, 0x01, 0x00, 0x14, 0x20, 0x24, 0x20, 0x20};

constexpr BYTE kReportMark = 0x14;
constexpr BYTE kToggleBit = 0x80;
constexpr BYTE kSevenBits = 0x7F;
constexpr BYTE kCheckOffset = 0x2B;
constexpr BYTE kCodeMark = 0x04;
constexpr BYTE kPressFlag = 0x10; // the press is handed over; its release is still to come
constexpr BYTE kToggleUnknown = 0xFF;

// The length test comes first and also rejects negative results and stale buffer contents. For key
// 0x2D on channel 2 (byte 3 is 0x20) the check is 0x2D - 0x2B + 0x20 = 0x22, so byte 1 is 0x22, or
// 0xA2 with the toggle set.
bool IsValidReport(const BYTE* r, int nLen)
{
    return nLen >= 4 && r[0] == kReportMark && (r[3] & 0x0F) == 0 &&
           ((r[2] - kCheckOffset + r[3]) & kSevenBits) == (r[1] & kSevenBits);
}
} // namespace

CFireFly_IO::CFireFly_IO(CLibUsb* pUsb, IClock& clock, ITimerService* pTimers)
    : CClass2_IO(clock, pTimers), m_usb(pUsb ? *pUsb : TheLibUsb())
{
    // 0xFF can equal neither toggle value (0x00 or 0x80), so a channel's first report is not
    // mistaken for a toggle change.
    m_abToggle.fill(kToggleUnknown);
}

CFireFly_IO::~CFireFly_IO()
{
    // The worker calls this class's overrides, so it has to end before the object is taken apart.
    Close();
}

BOOL CFireFly_IO::Transmit(const BYTE*, int)
{
    return true;
}

BOOL CFireFly_IO::ReadCode(BYTE* pBuf, int n, DWORD* pRead, DWORD* pIdle)
{
    *pRead = 0;
    *pIdle = 0;
    if (n != 4 || m_nReadState != READ_CODE || m_nReady < 0)
        return false;
    const Code& code = m_aCodes[size_t(m_nReady)];
    pBuf[0] = kCodeMark;
    pBuf[1] = 0x00;
    pBuf[2] = code[2];
    pBuf[3] = code[3];
    *pRead = 4;
    *pIdle = 4;
    // Handing the code over frees the state, which lets the next poll read a report again.
    m_nReadState = READ_NOTHING;
    m_nReady = -1;
    return true;
}

DWORD CFireFly_IO::GetBytesWaiting()
{
    if (m_nReadState < 0)
        InitDevice();
    if (!m_pDevice || m_nReadState != READ_NOTHING)
        return DWORD(std::max(m_nReadState, 0));
    const int nRead =
        m_usb.InterruptRead(m_pDevice, kEndpointIn, m_abReport.data(), int(m_abReport.size()), kPollTimeoutMs);
    if (IsValidReport(m_abReport.data(), nRead))
        return DWORD(TakeReport());
    // Silence: the key whose press was handed over has been let go.
    return DWORD(ReadyRelease());
}

int CFireFly_IO::TakeReport()
{
    const int c = m_abReport[3] >> 4;
    const BYTE toggle = m_abReport[1] & kToggleBit;
    if (m_abToggle[size_t(c)] != kToggleUnknown && m_abToggle[size_t(c)] != toggle)
        m_abHeld[size_t(c)] = false; // a new press on that channel
    m_abToggle[size_t(c)] = toggle;
    Code& code = m_aCodes[size_t(c)];
    // Silence does not clear the held flag, so a repeat arriving after a short gap, with the
    // toggle unchanged, does not count as a second press.
    if (m_abHeld[size_t(c)]) {
        m_nReadState = READ_NOTHING;
        return READ_NOTHING;
    }
    if (code[2] & kPressFlag) {
        // The previous key of the channel ends first; the new one is taken from its next report.
        code[2] &= BYTE(~kPressFlag);
        // The held flag is still false here, so the next report with the same toggle passes the
        // test above and gives the new press.
        return MakeReady(c);
    }
    // The key and channel are stored because the release is built from them later: channel 2 gives
    // 0x12 now and 0x02 once the press flag is cleared.
    code = {kCodeMark, BYTE(m_abReport[1] & kSevenBits), BYTE(c | kPressFlag), BYTE(m_abReport[2] & kSevenBits)};
    m_abHeld[size_t(c)] = true;
    return MakeReady(c);
}

int CFireFly_IO::ReadyRelease()
{
    m_nReadState = READ_NOTHING;
    m_nReady = -1;
    // Each silent poll ends one press, lowest channel first; clearing the flag keeps a release
    // from being delivered twice.
    for (int c = 0; c < kChannels; ++c) {
        Code& code = m_aCodes[size_t(c)];
        if (code[2] & kPressFlag) {
            code[2] &= BYTE(~kPressFlag);
            return MakeReady(c);
        }
    }
    return READ_NOTHING;
}

int CFireFly_IO::MakeReady(int nChannel)
{
    m_nReady = nChannel;
    m_nReadState = READ_CODE;
    return READ_CODE;
}

void CFireFly_IO::InitDevice()
{
    m_usb.ClearHalt(m_pDevice, kEndpointIn);
    // Leaving READ_INIT makes the setup run once per open.
    m_nReadState = READ_NOTHING;
    m_nReady = -1;
    // The answers tell nothing we use; reading them keeps them out of the reports.
    BYTE answer[kAnswerSize] = {};
    m_usb.InterruptWrite(m_pDevice, kEndpointOut, kInitFirst, int(sizeof kInitFirst), kCommandTimeoutMs);
    m_usb.InterruptRead(m_pDevice, kEndpointIn, answer, kAnswerSize, kAnswerTimeoutMs);
    m_usb.InterruptWrite(m_pDevice, kEndpointOut, kInitSecond, int(sizeof kInitSecond), kCommandTimeoutMs);
    m_usb.InterruptRead(m_pDevice, kEndpointIn, answer, kAnswerSize, kAnswerTimeoutMs);
}

void CFireFly_IO::CloseTransport()
{
    if (m_pDevice)
        m_usb.Close(m_pDevice);
    m_pDevice = nullptr;
    m_hPort = PORT_NONE;
    m_nReady = -1;
    // Back to READ_INIT, so that the first poll after the next open sets the device up again.
    m_nReadState = READ_INIT;
}

PORT_HANDLE CFireFly_IO::OpenPort(const QString&)
{
    for (int attempt = 1;; ++attempt) {
        const CLibUsb::OpenResult r = m_usb.FindAndOpen(kVendor, kProductFirst, kProductLast);
        if (r.status == CLibUsb::OpenStatus::Opened) {
            m_pDevice = r.handle;
            m_nReadState = READ_INIT;
            SetLastError(0);
            return reinterpret_cast<PORT_HANDLE>(m_pDevice);
        }
        if (r.status == CLibUsb::OpenStatus::SetupFailed) {
            SetLastError(IOSTATUS_INIT_FAILED);
            return INVALID_PORT_HANDLE;
        }
        // Without the library or the busses, waiting does not help; a receiver just plugged in may need it.
        if (r.status != CLibUsb::OpenStatus::NotFound || attempt == kOpenAttempts) {
            SetLastError(IOSTATUS_PORT_OPEN_FAILED);
            return INVALID_PORT_HANDLE;
        }
        // Reached only after attempts 1 to 3, so the waits add up to 6 seconds at most.
        m_clock.Sleep(kOpenRetryMs);
    }
}
