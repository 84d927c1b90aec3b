/*
 * Fits the USB transceiver into the serial worker by overriding its port operations. The port
 * handle merely tells that a device is open: the operations ignore it and go through m_Usb.
 * Sending uses the carrier, repeat and zone stored beforehand by SetTransmitParams. In learning,
 * the transport's reader fills m_abCapture directly, and the worker just learns how many bytes
 * have arrived.
 */
#include "drivers/IGUANA_IO.h"

#include "drivers/DongleSlot.h"
#include "drivers/DongleTypes.h"
#include "platform/DeviceChange.h"
#include "platform/LastError.h"
#include "platform/LibUsb.h"

namespace
{

constexpr WORD kLearnCapacity = 550;
constexpr int kTimeBase = 46080;
constexpr int kOpenAttempts = 4;
constexpr DWORD kOpenGapMs = 2000;

} // namespace

CIGUANA_IO::CIGUANA_IO(IClock& clock, ITimerService* pTimers) : CIGUANA_IO(TheLibUsb(), clock, pTimers) {}

CIGUANA_IO::CIGUANA_IO(CLibUsb& usb, IClock& clock, ITimerService* pTimers)
    : CSerial_IO(clock, pTimers), m_Usb(usb, clock)
{
    m_nLearnLimit = kLearnCapacity;
}

CIGUANA_IO::~CIGUANA_IO()
{
    // The worker calls this driver's operations: it must stop while they still exist.
    Close();
}

BOOL CIGUANA_IO::OnDeviceChange(UINT nEvent, DEV_BROADCAST_HDR* pHdr)
{
    if (!pHdr || pHdr->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return true;
    const QString& name = static_cast<DEV_BROADCAST_DEVICEINTERFACE*>(pHdr)->dbcc_name;
    if (!name.toUpper().contains(QString::fromUtf16(kUsbPathIguana)))
        return true;
    // An arrival while a device is open is ignored, so a second transceiver does not disturb the
    // first.
    if (nEvent == DBT_DEVICEARRIVAL && !m_Usb.IsOpen())
        OpenPort(m_pSlot ? m_pSlot->Port : QString());
    else if (nEvent == DBT_DEVICEREMOVECOMPLETE)
        m_Usb.Close();
    return true;
}

DWORD CIGUANA_IO::Close()
{
    // The worker is stopped before the device is closed, since its operations use m_Usb.
    const DWORD result = CSerial_IO::Close();
    m_Usb.Close();
    return result;
}

void CIGUANA_IO::EndLearn()
{
    // The reader writes into the capture buffer, so it has to let go before the base class works
    // on the bytes.
    StopReceive();
    CSerial_IO::EndLearn();
}

int CIGUANA_IO::GetTimeBase()
{
    return kTimeBase;
}

BOOL CIGUANA_IO::GetRepeatPart(CIRSignal*, int* pRepeat, int* pSegment)
{
    *pRepeat = 3;
    *pSegment = -3;
    return true;
}

BOOL CIGUANA_IO::Transmit(PORT_HANDLE, const BYTE* p, DWORD n)
{
    if (m_Usb.Send(p, int(n), m_nCarrier, m_nRepeat, m_nZone) < 0) {
        SetLastError(IOSTATUS_NO_ANSWER);
        return false;
    }
    return true;
}

BOOL CIGUANA_IO::ReadPort(PORT_HANDLE, BYTE* p, DWORD n, DWORD* pRead, DWORD*)
{
    *pRead = 0;
    // All n bytes are reported as read without a copy, because GetBytesWaiting has counted them in
    // the capture buffer already.
    if (m_nState != STATE_LEARN || !p || n == 0)
        return false;
    *pRead = n;
    return true;
}

DWORD CIGUANA_IO::GetBytesWaiting(PORT_HANDLE)
{
    return m_nState == STATE_LEARN ? DWORD(m_Usb.TakeCaptured()) : 0;
}

void CIGUANA_IO::SetTransmitParams(int nCarrier, int nRepeat, int nZone)
{
    m_nCarrier = nCarrier;
    m_nRepeat = nRepeat;
    m_nZone = nZone;
}

void CIGUANA_IO::StartReceive(BOOL)
{
    // The buffer is lent to the reader until StopReceive, with the learning limit as its size.
    if (m_nState == STATE_LEARN)
        m_Usb.StartCapture(m_abCapture.data(), m_nLearnLimit);
}

void CIGUANA_IO::StopReceive()
{
    m_Usb.StopCapture();
}

void CIGUANA_IO::OnCaptureGap(int) {}

PORT_HANDLE CIGUANA_IO::OpenPort(const QString&)
{
    return OpenInAttempts(kOpenAttempts, kOpenGapMs, [this] {
        if (usb01::usb_dev_handle* h = m_Usb.Open())
            return reinterpret_cast<PORT_HANDLE>(h);
        SetLastError(IOSTATUS_INIT_FAILED);
        return INVALID_PORT_HANDLE;
    });
}
