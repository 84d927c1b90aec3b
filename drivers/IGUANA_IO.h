#pragma once
// The driver of an IguanaWorks USB IR transceiver (interface type 12) with up to four output channels, the
// zones. It keeps the serial worker: sends are handed to the transport's reader, which writes them in the
// device's packets, and while learning the reader writes pulse bytes straight into the worker's capture,
// which ends at 550 bytes or when learning ends.
#include "drivers/IGUANA_USB.h"
#include "drivers/Serial_IO.h"

class CIGUANA_IO : public CSerial_IO
{
public:
    explicit CIGUANA_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    CIGUANA_IO(CLibUsb& usb, IClock& clock, ITimerService* pTimers = nullptr);
    ~CIGUANA_IO() override;

    // A transceiver plugged in is opened again; one unplugged is closed.
    BOOL OnDeviceChange(UINT nEvent, DEV_BROADCAST_HDR* pHdr) override;
    // Stops the worker and closes the device.
    DWORD Close() override;
    // Turns the receiver off before the capture is decoded.
    void EndLearn() override;
    // 46080 ticks a second.
    int GetTimeBase() override;
    // The repeat part, three times a send.
    BOOL GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment) override;

    const CIGUANA_USB& Usb() const { return m_Usb; }

protected:
    // Hands the buffer to the reader; FALSE with IOSTATUS_NO_ANSWER when it cannot be sent.
    BOOL Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n) override;
    // The reader has already put the bytes in place.
    BOOL ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun) override;
    // In learning, the bytes the reader captured since the last call.
    DWORD GetBytesWaiting(PORT_HANDLE hPort) override;
    void SetTransmitParams(int nCarrier, int nRepeat, int nZone) override;
    void StartReceive(BOOL bHighBand) override;
    void StopReceive() override;
    void OnCaptureGap(int nFFRun) override;
    // Four attempts, 2 s apart; INVALID_PORT_HANDLE with IOSTATUS_INIT_FAILED when none opened a device.
    PORT_HANDLE OpenPort(const QString& port) override;

private:
    CIGUANA_USB m_Usb;
    int m_nRepeat = 0;
    int m_nZone = 0;
    int m_nCarrier = 0;
};
