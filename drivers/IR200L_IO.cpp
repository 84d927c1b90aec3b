/*
 * Drives a serial IR adapter that, once set up, passes the IR line as a raw stream of samples.
 * OpenPort resets the adapter, probes it, loads the low band's receive configuration at 9600 baud
 * and then switches the port to 57600. Later changes of tuning, carrier or sampling go through
 * VerifiedCommand, which drops DTR for the command and raises it again afterwards. m_nArmedBand
 * remembers the last tuning so that StartReceive can skip a repeated one; SetTransmitParams and
 * StopReceive put it back to -1 so that the next start sends the tuning again.
 */
#include "drivers/IR200L_IO.h"

#include "drivers/DongleSlot.h"
#include "drivers/IRSignal.h"
#include "platform/LastError.h"
#include "platform/MulDiv.h"
#include "platform/Settings.h"

#include <algorithm>

namespace
{

// At 57600 baud a byte takes 10 bit times with its start and stop bits, so 5760 bytes a second of
// 8 samples each give 46080.
constexpr int kTimeBase = 46080;
constexpr DWORD kSetupBaud = 9600;
constexpr DWORD kSamplingBaud = 57600;
constexpr int kAttempts = 4;
constexpr int kExtraEchoReads = 20; // bytes read beyond the command's length while looking for its echo
constexpr int kProbeReads = 100;
constexpr int kProbeEchoNeeded = 5; // the sixth echo byte is optional
constexpr DWORD kRepeatWaitMs = 100;
constexpr DWORD kTransmitDoneMs = 21;
constexpr int kMinCustomBand = 15;
constexpr int kMaxCustomBand = 1000;

const QByteArray kPreamble("\xD0\xD0\xD0\xD0", 4);
const QByteArray kProbe("\x08\xD1\xC0\xD0\x08\xF0", 6);
const QByteArray kSampling("\x08\x0B\x0A\x09", 4);
const QByteArray kStop("\x09\x09", 2);
const QByteArray kRestart("\x09\x09\x0B\x0B", 4);

// The receive configuration words of the two bands when the slot gives none.
constexpr int kDefaultReceiveConfig[2] = {0x554, 0x33C};

// Takes ints so that BYTE values and constants above 0x7F can stand in one braced list without
// narrowing.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int v : values)
        bytes.append(char(v));
    return bytes;
}

// Splits the 12-bit word into nibbles, lowest first, each under its own tag in the high nibble:
// 0x554 becomes A4 B5 85.
void PutReceiveConfig(BYTE* p, int r)
{
    p[0] = BYTE(0xA0 | (r & 0x0F));
    p[1] = BYTE(0xB0 | ((r >> 4) & 0x0F));
    p[2] = BYTE(0x80 | ((r >> 8) & 0x0F));
}

// The same tagging for 8 bits, which also suits a negative carrier byte: 95 (0x5F) becomes AF B5
// and -1 becomes AF BF.
void PutCarrier(BYTE* p, int c)
{
    p[0] = BYTE(0xA0 | (c & 0x0F));
    p[1] = BYTE(0xB0 | ((c >> 4) & 0x0F));
}

QByteArray ReceiveCommand(const BYTE* r)
{
    return Bytes({r[0], r[0], r[1], r[1], 0xD1, 0xD1, r[2], r[2], 0xD0, 0xD0, 0x0B, 0x0B});
}

} // namespace

int IR200LCarrierByte(int nDivider)
{
    // Rescales the divider from 8 MHz to 3.6864 MHz, rounded, and takes 2 off: 210 gives 97, then
    // 95. The largest, 558, gives 257, which wraps to 1 and ends as -1.
    const int d = std::clamp(nDivider, 5, 558);
    return int(qint8(BYTE(MulDiv(d, 3686400, 8000000) % 256 - 2)));
}

int IR200LReceiveConfig(BYTE nCarrierByte)
{
    struct Step {
        int key;
        int add;
    };
    constexpr Step kSteps[] = {{35, 255}, {46, 254}, {55, 252}, {62, 250}, {68, 249}, {74, 247}};
    // The last step whose key lies below the byte wins, so the keys must stay in rising order.
    // Byte 95 passes all six: k is 5, (95 + 247) % 256 is 86, and the result is 1366 (0x556).
    // Bytes up to 46 use step 0.
    int k = 0;
    for (int i = 0; i < int(std::size(kSteps)); ++i) {
        if (nCarrierByte > kSteps[i].key)
            k = i;
    }
    return k * 256 + (nCarrierByte + kSteps[k].add) % 256;
}

CIR200L_IO::CIR200L_IO(IClock& clock, ITimerService* pTimers) : CSerial_IO(clock, pTimers) {}

CIR200L_IO::~CIR200L_IO()
{
    // The worker calls this driver's operations: it must stop while they still exist.
    Close();
}

int CIR200L_IO::GetTimeBase()
{
    return kTimeBase;
}

BOOL CIR200L_IO::GetRepeatPart(CIRSignal*, int* pRepeat, int* pSegment)
{
    *pRepeat = 1;
    *pSegment = -3;
    WaitMilliseconds(kRepeatWaitMs, m_clock);
    return true;
}

void CIR200L_IO::BeginRepeat(CIRSignal* pSig)
{
    m_nRepeatGap = pSig->HasRepeatPart() ? 10 : 40;
}

// BeginRepeat chooses the gap for the signal, so it has to run first.
void CIR200L_IO::WaitRepeatGap()
{
    WaitMilliseconds(m_nRepeatGap, m_clock);
}

BOOL CIR200L_IO::ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun)
{
    const BOOL bRead = CSerial_IO::ReadPort(hPort, p, n, pRead, pFFRun);
    // The bytes already read still go to the caller. VerifiedCommand takes its echo from m_port
    // directly, so that does not come back through here.
    if (m_pSlot && qint64(*pFFRun) > m_pSlot->RXStop) {
        VerifiedCommand(kRestart);
        m_port.Discard(CSerialPort::Input);
    }
    return bRead;
}

void CIR200L_IO::SetTransmitParams(int nCarrier, int, int)
{
    // 0 and 1 are band numbers here, not dividers; the band's ready-made carrier bytes start at
    // offset 3 of its group.
    BYTE t[2];
    if (nCarrier == 0 || nCarrier == 1)
        std::copy_n(m_abBandCfg[size_t(nCarrier)].begin() + 3, 2, t);
    else
        PutCarrier(t, IR200LCarrierByte(nCarrier));
    VerifiedCommand(Bytes({0x09, 0x09, t[0], t[0], t[1], t[1]}));
    m_nArmedBand = -1;
}

void CIR200L_IO::StartReceive(BOOL bHighBand)
{
    CSerial_IO::StartReceive(bHighBand);
    // The BOOL carries a band number. A negative one counts as 0, and one from 2 up is clamped
    // before it is compared, so bands 5 and 15 are the same tuning.
    int nBand = std::max(int(bHighBand), 0);
    if (nBand >= 2)
        nBand = std::clamp(nBand, kMinCustomBand, kMaxCustomBand);
    if (nBand == m_nArmedBand)
        return;
    if (nBand < 2) {
        VerifiedCommand(ReceiveCommand(m_abBandCfg[size_t(nBand)].data()));
    } else {
        BYTE r[3];
        PutReceiveConfig(r, IR200LReceiveConfig(BYTE(IR200LCarrierByte(GetCarrier(nBand)))));
        VerifiedCommand(ReceiveCommand(r));
    }
    m_nArmedBand = nBand;
}

void CIR200L_IO::StopReceive()
{
    CSerial_IO::StopReceive();
    VerifiedCommand(kStop);
    m_nArmedBand = -1;
}

BOOL CIR200L_IO::WaitTransmitDone(PORT_HANDLE)
{
    WaitMilliseconds(kTransmitDoneMs, m_clock);
    return true;
}

PORT_HANDLE CIR200L_IO::OpenPort(const QString& port)
{
    // Comes before any command, because the set-up command below contains the low band's bytes.
    BuildBandGroups();
    m_nArmedBand = -1;
    if (CSerial_IO::OpenPort(port) == INVALID_PORT_HANDLE)
        return FailSerialOpen(IOSTATUS_PORT_OPEN_FAILED);
    // A one-byte read now waits at most 5 + 20 = 25 ms, so the 100 reads of an unanswered Probe
    // end after about 2.5 s.
    m_port.SetTimeouts({.readMultiplierMs = 5, .readConstantMs = 20, .writeMultiplierMs = 5});
    if (!m_port.SetLine(kSetupBaud, CSerialPort::FlowControl::RtsCts))
        return FailSerialOpen(IOSTATUS_PORT_OPEN_FAILED);
    // Dropping RTS for a moment resets the adapter; DTR off puts it in command mode.
    m_port.SetDtr(true);
    m_port.SetRts(true);
    WaitMilliseconds(MinSleepMs(10), m_clock);
    DWORD errors = 0, waiting = 0;
    m_port.ClearErrors(errors, waiting);
    m_port.ClearBreak();
    m_port.SetRts(false);
    WaitMilliseconds(MinSleepMs(2), m_clock);
    m_port.SetRts(true);
    WaitMilliseconds(MinSleepMs(2), m_clock);
    m_port.SetDtr(false);
    m_port.ClearBreak();
    // Bytes left over from the reset could otherwise be read as part of the probe's echo.
    m_port.Discard(CSerialPort::Input | CSerialPort::Output);
    if (!Probe())
        return FailSerialOpen(IOSTATUS_NOT_RECOGNIZED);

    const BandConfig& low = m_abBandCfg[0];
    // Has to go out at the set-up speed, before the line changes below.
    VerifiedCommand(Bytes({0x25, 0x36, 0x47, 0x58, 0x66, 0x70, 0x83,   0x90, low[0], low[1], 0xD1,
                           0x0F, 0x14, 0x20, 0x34, 0x40, 0x50, low[2], 0xD0, 0x09,   0x11}));
    m_port.SetLine(kSamplingBaud, CSerialPort::FlowControl::RtsCts);
    m_port.SetDtr(true);
    m_port.SetRts(true);
    // The first command at the new speed doubles as the test of the switch: an incomplete echo
    // after the last attempt fails the open.
    if (VerifiedCommand(kSampling) < int(kSampling.size()))
        return FailSerialOpen(IOSTATUS_INIT_FAILED);
    m_port.SetTimeouts({.readMultiplierMs = 20, .readConstantMs = 20, .writeMultiplierMs = 20});
    SetLastError(0);
    return SerialPortHandle();
}

// A receive word of 0, or no slot, selects the default. A transmit divider of 0 has no default: it
// is clamped to 5, which gives A0 B0.
void CIR200L_IO::BuildBandGroups()
{
    const DWORD receive[2] = {m_pSlot ? m_pSlot->RXLoCfg : 0, m_pSlot ? m_pSlot->RXHiCfg : 0};
    const DWORD transmit[2] = {m_pSlot ? m_pSlot->TXLoBand : 0, m_pSlot ? m_pSlot->TXHiBand : 0};
    for (size_t b = 0; b < 2; ++b) {
        PutReceiveConfig(m_abBandCfg[b].data(), receive[b] != 0 ? int(receive[b]) : kDefaultReceiveConfig[b]);
        PutCarrier(m_abBandCfg[b].data() + 3, IR200LCarrierByte(int(transmit[b])));
    }
}

// Echo bytes are matched in order, and strays are skipped without starting over: for 09 09, a
// returned preamble uses up 4 of the 22 reads before the match begins. A timed-out read costs one
// too. Only a result equal to the command's length means success.
int CIR200L_IO::VerifiedCommand(const QByteArray& command)
{
    const int n = int(command.size());
    int matched = 0;
    m_port.SetDtr(false);
    for (int attempt = 0; attempt < kAttempts && matched < n; ++attempt) {
        m_port.Write(kPreamble);
        CSerial_IO::Transmit(SerialPortHandle(), reinterpret_cast<const BYTE*>(command.constData()), DWORD(n));
        matched = 0;
        for (int k = 0; k < n + kExtraEchoReads && matched < n; ++k) {
            BYTE b = 0;
            DWORD got = 0;
            if (m_port.Read(&b, 1, got) && got == 1 && b == BYTE(command[matched]))
                ++matched;
        }
    }
    // Done after a failure as well, so the adapter is not left in command mode.
    m_port.SetDtr(true);
    return matched;
}

// Writes without touching DTR, so it relies on OpenPort having switched it off.
bool CIR200L_IO::Probe()
{
    m_port.Write(kPreamble + kProbe);
    int matched = 0;
    for (int k = 0; k < kProbeReads && matched < int(kProbe.size()); ++k) {
        BYTE b = 0;
        DWORD got = 0;
        // Before the fifth match, a silent read only uses up one of the 100.
        if (!m_port.Read(&b, 1, got) || got == 0) {
            if (matched >= kProbeEchoNeeded)
                break; // the optional last byte is not coming
            continue;
        }
        if (matched >= kProbeEchoNeeded && b >= 0xF4 && b <= 0xF7)
            break;
        // The third echo byte may come back as any byte with both top bits set.
        const bool bThird = matched == 2 && (b & 0xC0) == 0xC0;
        if (bThird || b == BYTE(kProbe[matched]))
            ++matched;
    }
    return matched >= kProbeEchoNeeded;
}
