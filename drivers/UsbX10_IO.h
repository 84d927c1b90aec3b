#pragma once
// The X10 drivers of the USB interfaces (CM15A, CM19A): the X10 command driver's worker, decoder and receive
// ring over a CX10Usb transport, with the device presented to the worker as a CM11A. Frames the device
// sends become uploads (mask byte and data bytes) that the worker takes through the upload dialogue (see
// Cmnd_IO.h); sends go out as the device's own frames. Unplugging the device closes only the transport and
// plugging it in again reopens it; sends meanwhile fail and are retried by the worker.
#include "drivers/Cmnd_IO.h"
#include "drivers/X10Usb.h"
#include "drivers/X10UsbFrames.h"

#include <QByteArray>
#include <atomic>
#include <memory>

class CUsbX10_IO : public CCmnd_IO
{
public:
    // szDevicePath: the start of the device's path in arrival and removal notices.
    CUsbX10_IO(std::unique_ptr<CX10Usb> pUsb, const char16_t* szDevicePath, IClock& clock, ITimerService* pTimers);
    ~CUsbX10_IO() override;

    // Stops the worker, then closes the transport. 0.
    DWORD Close() override;
    // Arrival of the device reopens the transport of an open driver, removal closes it. TRUE.
    BOOL OnDeviceChange(UINT nEvent, DEV_BROADCAST_HDR* pHdr) override;

protected:
    // The upload (mask byte, data bytes) a frame from the device gives; empty when none. May note a clock
    // request in m_bClockRequest. On the worker.
    virtual QByteArray UploadOf(const QByteArray& frame) = 0;

    DWORD GetBytesWaiting() override;
    BOOL ReadPort(BYTE* pBuf, DWORD n, DWORD* pRead) override;
    BOOL WritePort(const BYTE* pBuf, DWORD n) override;
    void PurgeInput() override;
    void AnswerClockRequest(PORT_HANDLE hPort) override;
    PORT_HANDLE OpenPort(const QString& port) override;

    // Writes one frame; false with the last error IOSTATUS_NO_ANSWER when the device did not take it.
    bool WriteFrame(const QByteArray& frame);
    // Sends the function entries by RF as prefix b1 ~b1 b2 ~b2; address entries set the unit they use.
    bool SendRf(const QByteArray& prefix, const BYTE* pEntries, int nLen);

    const std::unique_ptr<CX10Usb> m_pUsb;
    bool m_bClockRequest = false;           // worker only
    BYTE m_nRfUnit = X10UsbFrames::kNoUnit; // the unit index of the last address sent by RF; worker only

private:
    enum class Step { Idle, Length, Data };

    const char16_t* const m_szDevicePath;
    std::atomic<bool> m_bOpen{false};
    QByteArray m_upload; // the emulated upload: mask byte and data bytes; worker only
    Step m_step = Step::Idle;
};

// Interface type 10: power line and RF, both ways, with learning by band and the device's clock requests.
class CCM15AX_IO : public CUsbX10_IO
{
public:
    explicit CCM15AX_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    ~CCM15AX_IO() override;

    // While learning the receiver listens to the band (0 power line, 1 RF, 2 both) whatever the slot says.
    int StartLearn(CIRSignal* pTarget, int nBand) override;
    void EndLearn() override;

protected:
    QByteArray UploadOf(const QByteArray& frame) override;
    // Band 0 power line, 1 RF, 2 both; TRUE only when every frame went out.
    BOOL SendX10(BYTE* pEntries, int nLen) override;
    void SetTransmitBand(BYTE nBand) override;
    void AnswerClockRequest(PORT_HANDLE hPort) override;

private:
    BYTE m_nTransmitBand = 0; // worker only
};

// Interface type 11: RF only, both ways. A remote's key held down reaches the driver once.
class CCM19AX_IO : public CUsbX10_IO
{
public:
    explicit CCM19AX_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    ~CCM19AX_IO() override;

protected:
    QByteArray UploadOf(const QByteArray& frame) override;
    BOOL SendX10(BYTE* pEntries, int nLen) override;
};
