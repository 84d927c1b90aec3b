#pragma once
// The driver of an IR200L adapter on a serial port (interface type 2) used as a raw sampler: after a set-up
// dialogue at 9600 baud it runs at 57600 baud, where each byte holds 8 samples of the IR line, so sending
// and receiving use the sampled bit stream at 46080 samples a second. It keeps the serial worker and
// replaces the port opening, the receive arming, the transmit carrier and the hold-to-repeat timing.
//
// Every command goes out as a verified command: DTR off, D0 D0 D0 D0 and the command, and the adapter must
// echo the command back; up to 4 attempts, then DTR on again.
#include "drivers/Serial_IO.h"

#include <array>

// The carrier byte of a carrier divider of 8 MHz, as the adapter counts it.
int IR200LCarrierByte(int nDivider);
// The 12-bit receive configuration that tunes the receiver to a carrier byte.
int IR200LReceiveConfig(BYTE nCarrierByte);

class CIR200L_IO : public CSerial_IO
{
public:
    explicit CIR200L_IO(IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    ~CIR200L_IO() override;

    // 46080 samples a second.
    int GetTimeBase() override;
    // The repeat part once per repeat, after a 100-ms pause.
    BOOL GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment) override;
    // 10 ms between repeats of a signal with a repeat part, else 40.
    void BeginRepeat(CIRSignal* pSig) override;
    void WaitRepeatGap() override;

protected:
    // As the base; a silence longer than the slot's RXStop restarts the sampler and drops what is waiting.
    BOOL ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun) override;
    // Sets the transmit carrier (a carrier of 0 or 1: that band's); the receiver must be armed again after.
    void SetTransmitParams(int nCarrier, int nRepeat, int nZone) override;
    // Tunes the receiver to band 0 or 1, or to a band of 2 and more kHz, unless it is tuned to it already.
    void StartReceive(BOOL bHighBand) override;
    void StopReceive() override;
    // 21 ms for the adapter to finish sending. TRUE.
    BOOL WaitTransmitDone(PORT_HANDLE hPort) override;
    // The set-up dialogue. INVALID_PORT_HANDLE with the last error IOSTATUS_PORT_OPEN_FAILED (no port),
    // IOSTATUS_NOT_RECOGNIZED (no echo: not an IR200L) or IOSTATUS_INIT_FAILED (not switched to sampling).
    PORT_HANDLE OpenPort(const QString& port) override;

private:
    // Per band: three receive-configuration bytes, then two transmit-carrier bytes.
    using BandConfig = std::array<BYTE, 5>;

    void BuildBandGroups();
    // Sends the command and returns how many of its bytes came back in the last attempt.
    int VerifiedCommand(const QByteArray& command);
    // The adapter's answer to the opening probe; true when it came back.
    bool Probe();

    std::array<BandConfig, 2> m_abBandCfg{};
    int m_nArmedBand = -1; // band whose receive configuration was sent last
    DWORD m_nRepeatGap = 40;
};
