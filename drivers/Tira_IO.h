#pragma once
// The drivers of Tira IR transceivers on a serial port. CTira_IO holds the capture limits and the receive
// trailer detector; CTira2_IO (interface type 4) speaks the Tira-2's short ASCII commands, each confirmed by
// an ASCII reply: "IR"/"OK" resets, "IP"/"OIP" identifies, "IC"/"OIC" starts capturing, "IX" data/"OIX" sends.
// Captures are 16-bit duration words ended by a trailer (00 00 x B2), or 6-byte codes the device decoded.
#include "drivers/Serial_IO.h"

class CTira_IO : public CSerial_IO
{
public:
    explicit CTira_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);

protected:
    // The run counter becomes a trailer detector: 6 when the bytes just read end with 00 00 x B2, so a
    // capture ends as soon as a whole trailer is the last thing read.
    BOOL ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun) override;
    void OnCaptureGap(int nFFRun) override;
};

class CTira2_IO : public CTira_IO
{
public:
    using CTira_IO::CTira_IO;
    ~CTira2_IO() override;

    // 125000 ticks a second.
    int GetTimeBase() override;
    // The repeat part, twice when the signal has one, else the whole signal once, after 30 ms.
    BOOL GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment) override;
    // 40 ms between repeats of a signal with a repeat part, else 80.
    void BeginRepeat(CIRSignal* pSig) override;
    void WaitRepeatGap() override;

    // Waits about 2 s for reply with k more bytes after it: the last of those bytes as received (0 when the
    // reply did not come) and the same with bit 7 set (never 0 when it came).
    struct REPLY {
        BYTE nRaw = 0;
        BYTE nMarked = 0;
    };
    REPLY WaitReply(const QByteArray& reply, int k);

protected:
    // The data, then TRUE when "OIX" confirms it.
    BOOL Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n) override;
    // "IR", waiting for "OK".
    void SetTransmitParams(int nCarrier, int nRepeat, int nZone) override;
    // Drops the unread input, then "IC" and two 0 bytes, waiting for "OIC".
    void StartReceive(BOOL bHighBand) override;
    BOOL WaitTransmitDone(PORT_HANDLE hPort) override;
    // Four attempts, 2 s apart. INVALID_PORT_HANDLE with IOSTATUS_PORT_OPEN_FAILED (no port),
    // IOSTATUS_NOT_RECOGNIZED (no Tira-2 answered) or IOSTATUS_INIT_FAILED (no "OK" after it).
    PORT_HANDLE OpenPort(const QString& port) override;

private:
    PORT_HANDLE OpenOnce(const QString& port);
    bool Command(const QByteArray& command, const QByteArray& reply, int k = 0);
    bool IdentifiesAsTira2();

    DWORD m_nRepeatGap = 80;
};
