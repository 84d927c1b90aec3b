/*
 * Drives the device by writing short ASCII commands and polling the port until the expected answer
 * shows up. WaitReply does that polling for opening, resetting, starting a capture and sending
 * alike, and it consumes what it reads, so bytes ahead of an answer are gone afterwards. Bytes
 * read through ReadPort instead pass one by one through a small state machine kept in the caller's
 * counter.
 */
#include "drivers/Tira_IO.h"

#include "drivers/IRSignal.h"
#include "platform/LastError.h"
#include "platform/RegistryStore.h"

namespace
{

constexpr WORD kLearnLimit = 500;
constexpr WORD kReceiveLimit = 1200;
constexpr int kIdleLimit = 15;
constexpr int kTimeBase = 125000;
constexpr DWORD kBaud = 9600;
constexpr DWORD kTrailerFound = 6;
constexpr BYTE kTrailerEnd = 0xB2;
constexpr int kReplyWaits = 200;
constexpr qsizetype kReplyRoom = 200;
constexpr DWORD kReplyPollMs = 10;
constexpr int kOpenAttempts = 4;
constexpr DWORD kOpenGapMs = 2000;
constexpr int kIdentifyTries = 2;
constexpr BYTE kTira2Model = 0xF0; // top four bits of the identity byte
const QByteArray kReset("IR");
const QByteArray kOk("OK");

// The detector's state after one more byte; last: it is the last byte of the read.
DWORD NextTrailerState(DWORD state, BYTE b, bool last)
{
    // The bytes 00 00 05 B2 take the state from 0 through 1, 2 and 3 to 6 when B2 ends the read;
    // with more bytes after B2 it falls back to 0.
    switch (state) {
    case 1:
        return b == 0 ? 2 : 0;
    case 2:
        return 3;
    case 3:
        if (b == kTrailerEnd && last)
            return kTrailerFound;
        return b == 0 ? 1 : 0;
    default:
        return b == 0 ? 1 : 0;
    }
}

} // namespace

CTira_IO::CTira_IO(IClock& clock, ITimerService* pTimers) : CSerial_IO(clock, pTimers)
{
    m_nLearnLimit = kLearnLimit;
    m_nReceiveLimit = kReceiveLimit;
    m_nIdleLimit = kIdleLimit;
}

BOOL CTira_IO::ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun)
{
    DWORD nFFRun = 0; // the base's count of 0xFF bytes means nothing here
    const BOOL bRead = CSerial_IO::ReadPort(hPort, p, n, pRead, &nFFRun);
    // The state stays in *pFFRun between calls, so a trailer split over two reads is found if the
    // caller keeps the value.
    for (DWORD k = 0; k < *pRead; ++k)
        *pFFRun = NextTrailerState(*pFFRun, p[k], k + 1 == *pRead);
    return bRead;
}

void CTira_IO::OnCaptureGap(int) {}

CTira2_IO::~CTira2_IO()
{
    // The worker calls this driver's operations: it must stop while they still exist.
    Close();
}

int CTira2_IO::GetTimeBase()
{
    return kTimeBase;
}

BOOL CTira2_IO::GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment)
{
    *pRepeat = pSig->HasRepeatPart() ? 2 : 1;
    *pSegment = -3;
    WaitMilliseconds(30, m_clock);
    return true;
}

void CTira2_IO::BeginRepeat(CIRSignal* pSig)
{
    m_nRepeatGap = pSig->HasRepeatPart() ? 40 : 80;
}

void CTira2_IO::WaitRepeatGap()
{
    WaitMilliseconds(m_nRepeatGap, m_clock);
}

CTira2_IO::REPLY CTira2_IO::WaitReply(const QByteArray& reply, int k)
{
    QByteArray raw;
    QByteArray stored; // zero bytes as 0xFF, so a reply is never cut short by them
    // 200 bytes of input without the reply end the wait before its time is up.
    for (int wait = 0; wait < kReplyWaits && raw.size() < kReplyRoom; ++wait) {
        WaitMilliseconds(kReplyPollMs, m_clock);
        const DWORD nWaiting =
            std::min<DWORD>(CSerial_IO::GetBytesWaiting(SerialPortHandle()), DWORD(kReplyRoom - raw.size()));
        QByteArray chunk(qsizetype(nWaiting), '\0');
        DWORD nRead = 0;
        if (nWaiting > 0)
            m_port.Read(reinterpret_cast<BYTE*>(chunk.data()), nWaiting, nRead);
        chunk.truncate(qsizetype(nRead));
        raw += chunk;
        stored += QByteArray(chunk).replace('\0', '\xFF');
        // The search covers all input so far, so a reply split over polls is found. Swapping 0 for
        // 0xFF keeps the length, so the position fits raw too.
        const qsizetype at = stored.indexOf(reply);
        // For "OIP" with k = 2 found at 0, five bytes must be in and the last is index 4; with k =
        // 0 it is the reply's own last letter.
        if (at >= 0 && stored.size() >= at + reply.size() + k) {
            const BYTE last = BYTE(raw[at + reply.size() + k - 1]);
            return {last, BYTE(BYTE(stored[at + reply.size() + k - 1]) | 0x80)};
        }
    }
    return {};
}

BOOL CTira2_IO::Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n)
{
    return CSerial_IO::Transmit(hPort, p, n) && WaitReply("OIX", 0).nMarked != 0;
}

void CTira2_IO::SetTransmitParams(int, int, int)
{
    Command(kReset, kOk);
}

void CTira2_IO::StartReceive(BOOL bHighBand)
{
    CSerial_IO::StartReceive(bHighBand);
    // The length is given because the literal would otherwise end at its first zero byte and send
    // only "IC".
    Command(QByteArray("IC\0\0", 4), "OIC");
}

BOOL CTira2_IO::WaitTransmitDone(PORT_HANDLE)
{
    // Transmit has already waited for "OIX".
    return true;
}

PORT_HANDLE CTira2_IO::OpenPort(const QString& port)
{
    return OpenInAttempts(kOpenAttempts, kOpenGapMs, [&] { return OpenOnce(port); });
}

PORT_HANDLE CTira2_IO::OpenOnce(const QString& port)
{
    if (m_port.Open(port, CRegistryKey()) != ERROR_SUCCESS)
        return FailSerialOpen(IOSTATUS_PORT_OPEN_FAILED);
    m_port.SetTimeouts({.readMultiplierMs = 20, .readConstantMs = 2000, .writeMultiplierMs = 20});
    if (!m_port.SetLine(kBaud, CSerialPort::FlowControl::RtsCts))
        return FailSerialOpen(IOSTATUS_PORT_OPEN_FAILED);
    m_port.SetDtr(true);
    WaitMilliseconds(MinSleepMs(10), m_clock);
    if (!IdentifiesAsTira2())
        return FailSerialOpen(IOSTATUS_NOT_RECOGNIZED);
    if (!Command(kReset, kOk))
        return FailSerialOpen(IOSTATUS_INIT_FAILED);
    m_port.SetTimeouts({.readMultiplierMs = 20, .readConstantMs = 500, .writeMultiplierMs = 20});
    return SerialPortHandle();
}

bool CTira2_IO::IdentifiesAsTira2()
{
    for (int k = 0; k < kIdentifyTries; ++k) {
        DWORD errors = 0, waiting = 0;
        m_port.ClearErrors(errors, waiting);
        m_port.ClearBreak();
        // Old input could hold an earlier "OK" that would pass for the answer to this reset.
        m_port.Discard(CSerialPort::Input | CSerialPort::Output);
        if (!Command(kReset, kOk))
            continue;
        // A raw 0xF2 passes and 0x12 does not; the marked byte would turn a 0 into 0xFF and pass
        // it.
        m_port.Write(QByteArray("IP"));
        // The byte as the device sent it: the first model answers below 0xF0.
        if ((WaitReply("OIP", 2).nRaw & kTira2Model) == kTira2Model)
            return true;
    }
    return false;
}

bool CTira2_IO::Command(const QByteArray& command, const QByteArray& reply, int k)
{
    // nMarked tells whether the reply came, since nRaw may be 0 even then. A failed write returns
    // without waiting.
    return m_port.Write(command) && WaitReply(reply, k).nMarked != 0;
}
