/*
 * Presents USB X10 interfaces to an inherited serial worker as if they were a serial device.
 * GetBytesWaiting turns a transport frame into one pending upload; the worker then reads a poll
 * byte, writes the answer, reads a length byte and reads the data, while m_step tracks where that
 * dialogue stands. Sends bypass the dialogue: SendX10 turns the entries into device frames and
 * writes them straight to the transport. The derived classes add the decoding and building of
 * frames for their device.
 */
#include "drivers/UsbX10_IO.h"

#include "drivers/DongleTypes.h"
#include "platform/LastError.h"

#include <algorithm>

namespace
{

constexpr BYTE kPoll = 0x5A;
constexpr BYTE kPollAnswer = 0xC3;
constexpr BYTE kClockRequest = 0xA5;
// The clock command with every time field 0; 0x07 is the checksum of the bytes after 0x9B.
constexpr char kClockAnswer[] = {char(0x9B), 0x00, 0x00, 0x00, 0x00, 0x00, 0x07};
constexpr int kMaxListenMode = X10UsbFrames::kListenBoth;

} // namespace

CUsbX10_IO::CUsbX10_IO(std::unique_ptr<CX10Usb> pUsb, const char16_t* szDevicePath, IClock& clock,
                       ITimerService* pTimers)
    : CCmnd_IO(clock, pTimers), m_pUsb(std::move(pUsb)), m_szDevicePath(szDevicePath)
{
}

CUsbX10_IO::~CUsbX10_IO()
{
    // In a destructor the derived overrides are already gone. The derived destructors therefore
    // call Close themselves, which stops the worker while their UploadOf and SendX10 still exist.
    CUsbX10_IO::Close();
}

DWORD CUsbX10_IO::Close()
{
    // The worker is stopped first, as it reads and writes through m_pUsb. Once m_bOpen is cleared,
    // a later arrival notice no longer reopens the transport.
    CCmnd_IO::Close();
    m_bOpen = false;
    m_pUsb->Close();
    return 0;
}

BOOL CUsbX10_IO::OnDeviceChange(UINT nEvent, DEV_BROADCAST_HDR* pHdr)
{
    if (!m_bOpen || !pHdr || pHdr->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return true;
    // Only the notice's path is upper-cased, so m_szDevicePath has to be in upper case to be
    // found.
    const QString name = static_cast<DEV_BROADCAST_DEVICEINTERFACE*>(pHdr)->dbcc_name.toUpper();
    if (!name.contains(QString::fromUtf16(m_szDevicePath)))
        return true;
    // Both may come more than once; the transport opens and closes only once.
    if (nEvent == DBT_DEVICEARRIVAL)
        m_pUsb->Open();
    else if (nEvent == DBT_DEVICEREMOVECOMPLETE)
        m_pUsb->Close();
    return true;
}

DWORD CUsbX10_IO::GetBytesWaiting()
{
    // One upload is held at a time: no new frame is taken until it has been read, and an
    // unfinished dialogue starts again from the poll.
    if (!m_upload.isEmpty()) {
        // The worker reads the poll first.
        m_step = Step::Idle;
        return 1;
    }
    const QByteArray frame = m_pUsb->TakeFrame(0);
    if (!frame.isEmpty())
        m_upload = UploadOf(frame);
    return !m_upload.isEmpty() || m_bClockRequest ? 1 : 0;
}

BOOL CUsbX10_IO::ReadPort(BYTE* pBuf, DWORD n, DWORD* pRead)
{
    *pRead = 0;
    if (n == 0 || !pBuf)
        return false;
    QByteArray out;
    switch (m_step) {
    case Step::Length:
        out = QByteArray(1, char(m_upload.size())); // the data bytes and the mask
        m_step = Step::Data;
        break;
    case Step::Data:
        // The upload leaves whole, so pBuf has to hold all of it: 3 bytes announced as 3 go out in
        // one read.
        out = std::exchange(m_upload, QByteArray());
        m_step = Step::Idle;
        break;
    case Step::Idle:
        // A clock request goes ahead of a pending upload, which stays in m_upload and is polled
        // for afterwards.
        if (std::exchange(m_bClockRequest, false))
            out = QByteArray(1, char(kClockRequest));
        else if (!m_upload.isEmpty())
            out = QByteArray(1, char(kPoll));
        break;
    }
    *pRead = std::min<DWORD>(n, DWORD(out.size()));
    std::copy_n(reinterpret_cast<const BYTE*>(out.constData()), *pRead, pBuf);
    return true;
}

BOOL CUsbX10_IO::WritePort(const BYTE* pBuf, DWORD n)
{
    if (n > 0 && pBuf && pBuf[0] == kPollAnswer)
        m_step = Step::Length;
    return true;
}

void CUsbX10_IO::PurgeInput() {}

void CUsbX10_IO::AnswerClockRequest(PORT_HANDLE) {}

PORT_HANDLE CUsbX10_IO::OpenPort(const QString&)
{
    if (!m_pUsb->Open()) {
        SetLastError(IOSTATUS_PORT_OPEN_FAILED);
        return INVALID_PORT_HANDLE;
    }
    // An upload or clock request left from an earlier session must not reach the new one.
    m_upload.clear();
    m_step = Step::Idle;
    m_bClockRequest = false;
    m_bOpen = true;
    return reinterpret_cast<PORT_HANDLE>(m_pUsb.get());
}

bool CUsbX10_IO::WriteFrame(const QByteArray& frame)
{
    if (m_pUsb->Write(reinterpret_cast<const BYTE*>(frame.constData()), int(frame.size())) >= 0)
        return true;
    SetLastError(IOSTATUS_NO_ANSWER);
    return false;
}

bool CUsbX10_IO::SendRf(const QByteArray& prefix, const BYTE* pEntries, int nLen)
{
    return X10UsbFrames::ForEachEntry(pEntries, nLen, [&](const BYTE* pEntry, int nSize) {
        const QByteArray frame = X10UsbFrames::RfFrame(prefix, pEntry, nSize, &m_nRfUnit);
        // An entry that gives an empty frame counts as success, with nothing written.
        return frame.isEmpty() || WriteFrame(frame);
    });
}

CCM15AX_IO::CCM15AX_IO(IClock& clock, ITimerService* pTimers)
    : CUsbX10_IO(std::make_unique<CCM15A_USB>(), kUsbPathCM15A, clock, pTimers)
{
}

CCM15AX_IO::~CCM15AX_IO()
{
    Close();
}

int CCM15AX_IO::StartLearn(CIRSignal*, int nBand)
{
    m_nLearnListen = std::min(nBand, kMaxListenMode);
    return 0;
}

void CCM15AX_IO::EndLearn()
{
    m_nLearnListen = -1;
}

QByteArray CCM15AX_IO::UploadOf(const QByteArray& frame)
{
    // Read once, so that the test and the use below see the same value even if learning ends in
    // between.
    const int nLearn = m_nLearnListen;
    const X10UsbFrames::CM15A_FRAME taken =
        X10UsbFrames::Cm15aFrame(frame, nLearn >= 0 ? nLearn : m_nListenMode.load());
    if (taken.bClockRequest)
        m_bClockRequest = true;
    return taken.upload;
}

BOOL CCM15AX_IO::SendX10(BYTE* pEntries, int nLen)
{
    bool bSent = true;
    if (m_nTransmitBand != 1)
        bSent = X10UsbFrames::ForEachEntry(pEntries, nLen, [this](const BYTE* pEntry, int nSize) {
            return WriteFrame(X10UsbFrames::PowerLineFrame(pEntry, nSize));
        });
    // SendRf stands left of the && so that RF still goes out after a power line failure, while the
    // result stays false.
    if (m_nTransmitBand != 0)
        bSent = SendRf(QByteArray("\xEB\x20", 2), pEntries, nLen) && bSent;
    return bSent;
}

void CCM15AX_IO::SetTransmitBand(BYTE nBand)
{
    m_nTransmitBand = std::min<BYTE>(nBand, 2);
}

void CCM15AX_IO::AnswerClockRequest(PORT_HANDLE)
{
    WriteFrame(QByteArray(kClockAnswer, sizeof kClockAnswer));
}

CCM19AX_IO::CCM19AX_IO(IClock& clock, ITimerService* pTimers)
    : CUsbX10_IO(std::make_unique<CCM19A_USB>(), kUsbPathCM19A, clock, pTimers)
{
}

CCM19AX_IO::~CCM19AX_IO()
{
    Close();
}

QByteArray CCM19AX_IO::UploadOf(const QByteArray& frame)
{
    // Taken in any receive mode: the receive window decides whether the signal is used.
    return X10UsbFrames::Cm19aUpload(frame);
}

BOOL CCM19AX_IO::SendX10(BYTE* pEntries, int nLen)
{
    return SendRf(QByteArray(1, '\x20'), pEntries, nLen);
}
