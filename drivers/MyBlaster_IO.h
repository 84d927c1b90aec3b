#pragma once
// The driver of a MyBlaster IR transceiver on a serial port at 19200 baud (interface type 5). The device
// speaks in packets: BC AC 0D 00, a length byte L, then L bytes, a command and its arguments. It sends and
// learns MyBlaster records, and sends a UEI device code by itself. It keeps the serial worker and replaces
// the port, transmit, receive and acknowledgement steps.
//
// Every command goes out after a port flush (50 zero bytes, then both directions dropped). The device
// tells of a received signal with 2 bytes; the driver then fetches it: the answer n, 0 and n - 1 data bytes
// become the frame 01 00 and the data. A send is acknowledged with 2 bytes.
#include "drivers/Serial_IO.h"

class CMyBlaster_IO : public CSerial_IO
{
public:
    explicit CMyBlaster_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    ~CMyBlaster_IO() override;

    // 500000: records count in 2-µs units.
    int GetTimeBase() override;
    // The repeat part three times per repeat, after the signal has played.
    BOOL GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment) override;
    // 10 ms between repeats of a signal with a repeat part, else 40.
    void BeginRepeat(CIRSignal* pSig) override;
    void WaitRepeatGap() override;

protected:
    // By the low four bits of the first byte: 0 one record as the encoder writes it, 1 the records as the
    // device gave them, each in a packet of its own, 2 a UEI code. TRUE when the last packet was written.
    BOOL Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n) override;
    // The frame fetched by GetBytesWaiting: 01 00, then its data; never more than n bytes. The rest of a
    // frame that does not fit is dropped.
    BOOL ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun) override;
    // When the device told of a signal, fetches it; its size as a frame until it is read, else 0.
    DWORD GetBytesWaiting(PORT_HANDLE hPort) override;
    void SetTransmitParams(int nCarrier, int nRepeat, int nZone) override;
    void StartReceive(BOOL bHighBand) override;
    // Drops the unread input, without fetching.
    void StopReceive() override;
    // Waits for the acknowledgement of the last send, about 2 s at most. FALSE when none came.
    BOOL WaitTransmitDone(PORT_HANDLE hPort) override;
    // After each learned frame the receiver is started again, 120 ms later.
    void OnCaptureGap(int nFFRun) override;
    // The handshake. INVALID_PORT_HANDLE with the last error IOSTATUS_PORT_OPEN_FAILED (no port),
    // IOSTATUS_NOT_RECOGNIZED (no answer to the first step) or IOSTATUS_INIT_FAILED (none to the second).
    PORT_HANDLE OpenPort(const QString& port) override;

private:
    void FlushPort();
    // Flushes the port and writes the packet of the body; false when the write failed or the body does
    // not fit a packet.
    bool SendCommand(const QByteArray& body);
    // Waits up to nPolls polls until n bytes wait.
    bool WaitForBytes(DWORD n, int nPolls);
    // Reads n bytes that wait; the count read.
    DWORD ReadWaiting(BYTE* p, DWORD n);
    PORT_HANDLE FailOpen(DWORD error);

    DWORD m_nRepeatGap = 40;
    int m_nTxRepeat = 0;
    bool m_bAwaitAck = false;
    DWORD m_nFrameSize = 0; // of a fetched frame not yet read
};
