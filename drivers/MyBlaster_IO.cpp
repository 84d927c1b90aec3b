/*
 * Drives the transceiver by packets written straight to the serial port, while the inherited
 * serial worker decides when to send and receive. SendCommand flushes the port before each packet,
 * which drops unread input, so an answer has to be read before the next command goes out.
 * Receiving takes two steps tied by m_nFrameSize: GetBytesWaiting fetches a signal and notes its
 * size, then ReadPort hands it over and clears the size. Sending is tied to WaitTransmitDone by
 * m_bAwaitAck, and OpenPort must complete its two-step handshake first.
 */
#include "drivers/MyBlaster_IO.h"

#include "drivers/IRSignal.h"
#include "platform/LastError.h"
#include "platform/Settings.h"

#include <algorithm>

namespace
{

constexpr int kTimeBase = 500000;
constexpr DWORD kBaud = 19200;
constexpr WORD kFrameLimit = 250;
constexpr int kFlushZeros = 50;
constexpr DWORD kPollMs = 10;
// Polls are 10 ms apart, so an answer gets about 2 s and the data of a frame about 5 s.
constexpr int kAnswerPolls = 200;
constexpr int kDataPolls = 500;
constexpr DWORD kRearmMs = 120;
constexpr DWORD kAckSliceMs = 50;
constexpr DWORD kAckTotalMs = 2000;
constexpr int kMaxPacketBody = 255;

// The lengths are given because these strings contain zero bytes, at which a plain literal would
// be cut off.
const QByteArray kPacketHead("\xBC\xAC\x0D\x00", 4);
const QByteArray kOpenFirst("\x06\x01", 2);
const QByteArray kOpenSecond("\x08", 1);
const QByteArray kStartReceive("\x0C\x00\x00", 3);
const QByteArray kFetch("\x0D\x00\x00", 3);
const QByteArray kSendRecord("\x0B\x00\x00\x10", 4);
const QByteArray kSendUei("\x01", 1);

enum : BYTE { KIND_RECORD = 0, KIND_RECORDS = 1, KIND_UEI = 2 };

} // namespace

CMyBlaster_IO::CMyBlaster_IO(IClock& clock, ITimerService* pTimers) : CSerial_IO(clock, pTimers)
{
    m_nLearnLimit = kFrameLimit;
    m_nReceiveLimit = kFrameLimit;
}

CMyBlaster_IO::~CMyBlaster_IO()
{
    // The worker calls this driver's operations: it must stop while they still exist.
    Close();
}

int CMyBlaster_IO::GetTimeBase()
{
    return kTimeBase;
}

BOOL CMyBlaster_IO::GetRepeatPart(CIRSignal* pSig, int* pRepeat, int* pSegment)
{
    *pRepeat = 3;
    *pSegment = -3;
    WaitMilliseconds(pSig->GetDurationMs(), m_clock);
    return true;
}

void CMyBlaster_IO::BeginRepeat(CIRSignal* pSig)
{
    // Chosen once per signal and used by each WaitRepeatGap that follows.
    m_nRepeatGap = pSig->HasRepeatPart() ? 10 : 40;
}

void CMyBlaster_IO::WaitRepeatGap()
{
    WaitMilliseconds(m_nRepeatGap, m_clock);
}

BOOL CMyBlaster_IO::Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n)
{
    // Cleared first, so that after a failed send WaitTransmitDone returns at once instead of
    // waiting for an answer.
    m_bAwaitAck = false;
    if (!SerialPortOf(hPort) || n < 1)
        return false;
    bool bWritten = false;
    const BYTE kind = p[0] & 0x0F;
    if (kind == KIND_UEI) {
        if (n < 5)
            return false;
        // The body is 6 bytes: the command, the three code bytes from offset 2 and two zeros.
        bWritten = SendCommand(kSendUei + QByteArray(reinterpret_cast<const char*>(p + 2), 3) + QByteArray(2, '\0'));
    } else if (kind == KIND_RECORD || kind == KIND_RECORDS) {
        // A record: its length byte at offset 4, its bytes from offset 2; the next one 2 bytes after it.
        for (DWORD q = 0; q + 4 < n;) {
            // A length byte of 5 gives 8 bytes, from offset 2 to 9, and the next record then
            // starts at offset 10.
            const DWORD len = DWORD(p[q + 4]) + 3;
            // A record cut off by the end of the buffer is not sent; the result stays that of the
            // packet before it.
            if (q + 2 + len > n)
                break;
            if (q > 0)
                WaitMilliseconds(1, m_clock);
            bWritten = SendCommand(kSendRecord + QByteArray(reinterpret_cast<const char*>(p + q + 2), qsizetype(len)));
            if (!bWritten || kind == KIND_RECORD)
                break;
            q += 2 + len;
        }
    }
    m_bAwaitAck = bWritten;
    return bWritten;
}

BOOL CMyBlaster_IO::ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun)
{
    *pRead = 0;
    CSerialPort* pPort = SerialPortOf(hPort);
    if (!pPort)
        return false;
    const BYTE head[2] = {KIND_RECORDS, 0};
    const DWORD nHead = std::min<DWORD>(2, n);
    std::copy_n(head, nHead, p);
    DWORD nData = 0;
    // A buffer of 2 bytes or less takes only the head, so the port is not read at all.
    const bool bRead = n <= 2 || pPort->Read(p + 2, n - 2, nData);
    // What does not fit is dropped, so that the next frame starts clean.
    if (m_nFrameSize > nHead + nData)
        pPort->Discard(CSerialPort::Input);
    m_nFrameSize = 0;
    *pRead = nHead + nData;
    *pFFRun = 4; // the frame is whole: it ends here
    return bRead;
}

DWORD CMyBlaster_IO::GetBytesWaiting(PORT_HANDLE hPort)
{
    CSerialPort* pPort = SerialPortOf(hPort);
    if (!pPort)
        return 0;
    // A fetched frame is reported until it is read; asking the device again would flush its data
    // away.
    if (m_nFrameSize > 0)
        return m_nFrameSize;
    if (CSerial_IO::GetBytesWaiting(hPort) != 2)
        return 0;
    BYTE note[2] = {};
    // The notice has to be read before the fetch, whose flush would drop it.
    if (ReadWaiting(note, 2) != 2 || note[1] != 0)
        return 0;
    BYTE answer[2] = {};
    if (!SendCommand(kFetch) || !WaitForBytes(2, kAnswerPolls) || ReadWaiting(answer, 2) != 2 || answer[1] != 0)
        return 0;
    // The length counts one more than the data: an answer of 21, 0 announces 20 bytes, and the
    // frame with its 2 head bytes is 22.
    const DWORD nData = answer[0] > 0 ? answer[0] - 1u : 0;
    // A length below 2 announces no data: whatever came is dropped with it.
    if (answer[0] < 2 || !WaitForBytes(nData, kDataPolls)) {
        pPort->Discard(CSerialPort::Input);
        return 0;
    }
    m_nFrameSize = nData + 2;
    return m_nFrameSize;
}

void CMyBlaster_IO::SetTransmitParams(int, int nRepeat, int)
{
    // Only the repeat count is kept, for the length of the wait in WaitTransmitDone.
    m_nTxRepeat = nRepeat;
}

void CMyBlaster_IO::StartReceive(BOOL)
{
    // The flush in SendCommand drops the data of an unread frame, so its size must go too.
    m_nFrameSize = 0;
    SendCommand(kStartReceive);
}

void CMyBlaster_IO::StopReceive()
{
    m_nFrameSize = 0;
    // The base version is named on purpose: this class's own would send a fetch.
    CSerial_IO::GetBytesWaiting(m_hPort);
    if (CSerialPort* pPort = SerialPortOf(m_hPort))
        pPort->Discard(CSerialPort::Input);
}

BOOL CMyBlaster_IO::WaitTransmitDone(PORT_HANDLE hPort)
{
    CSerialPort* pPort = SerialPortOf(hPort);
    if (!m_bAwaitAck || !pPort)
        return true;
    const SerialTimeouts saved = pPort->Timeouts();
    // More repeats mean longer reads but fewer of them: 0 repeats give 40 reads of 50 ms, 3 give
    // 10 of 200 ms.
    const DWORD slice = DWORD(std::max(m_nTxRepeat, 0) + 1) * kAckSliceMs;
    pPort->SetTimeouts({.readConstantMs = slice,
                        .writeMultiplierMs = saved.writeMultiplierMs,
                        .writeConstantMs = saved.writeConstantMs});
    BYTE ack[2] = {};
    DWORD got = 0;
    // At least one read, however long the signal.
    const DWORD reads = std::max<DWORD>(kAckTotalMs / slice, 1);
    for (DWORD k = 0; k < reads && got < 2; ++k) {
        DWORD n = 0;
        // The two bytes may come in separate reads, so each read continues where the last one
        // ended.
        pPort->Read(ack + got, 2 - got, n);
        got += n;
        // After an empty read a zero byte goes out, as in the handshake, where the device wants
        // input while it answers.
        if (n == 0)
            pPort->Write(QByteArray(1, '\0'));
    }
    pPort->SetTimeouts(saved);
    m_nTxRepeat = 0;
    m_bAwaitAck = false;
    return got == 2;
}

void CMyBlaster_IO::OnCaptureGap(int)
{
    WaitMilliseconds(kRearmMs, m_clock);
    StartReceive(m_bHighBand);
}

PORT_HANDLE CMyBlaster_IO::OpenPort(const QString& port)
{
    m_nFrameSize = 0;
    m_bAwaitAck = false;
    if (CSerial_IO::OpenPort(port) == INVALID_PORT_HANDLE)
        return FailOpen(IOSTATUS_PORT_OPEN_FAILED);
    m_port.SetTimeouts({.readMultiplierMs = 20, .readConstantMs = 1000, .writeMultiplierMs = 20});
    if (!m_port.SetLine(kBaud))
        return FailOpen(IOSTATUS_PORT_OPEN_FAILED);
    WaitMilliseconds(DWORD(std::max(g_nMinSleep, 0) * 2), m_clock);

    BYTE answer[10] = {};
    if (!SendCommand(kOpenFirst) || !WaitForBytes(2, kAnswerPolls) || ReadWaiting(answer, 2) != 2) {
        m_port.ClearBreak();
        return FailOpen(IOSTATUS_NOT_RECOGNIZED);
    }
    // The result is not checked here: if the write fails, the 10 answer bytes are missing below
    // and the open fails there.
    SendCommand(kOpenSecond);
    // The device wants bytes coming in while it answers.
    for (int k = 0; k < kAnswerPolls && m_port.BytesWaiting() < 10; ++k) {
        m_port.Write(QByteArray(1, '\0'));
        WaitMilliseconds(kPollMs, m_clock);
    }
    if (ReadWaiting(answer, 10) != 10)
        return FailOpen(IOSTATUS_INIT_FAILED);
    m_port.SetTimeouts({.readMultiplierMs = 20, .readConstantMs = 500, .writeMultiplierMs = 20});
    SetLastError(0);
    return reinterpret_cast<PORT_HANDLE>(&m_port);
}

void CMyBlaster_IO::FlushPort()
{
    m_port.Write(QByteArray(kFlushZeros, '\0'));
    // The zeros must have left before the input is dropped, so that what arrives meanwhile is not
    // taken for the answer to the next command.
    m_port.Drain();
    DWORD errors = 0, waiting = 0;
    m_port.ClearErrors(errors, waiting);
    m_port.ClearBreak();
    // The output has been sent by now; dropping it as well could only lose bytes still on their way.
    m_port.Discard(CSerialPort::Input);
}

bool CMyBlaster_IO::SendCommand(const QByteArray& body)
{
    FlushPort();
    // Transmit puts 4 command bytes before a record, so a record may have 251 bytes at most, which
    // is a length byte of 248.
    if (body.size() > kMaxPacketBody)
        return false; // its length would not fit the length byte
    // For kFetch the packet is BC AC 0D 00 03 0D 00 00.
    return m_port.Write(kPacketHead + char(body.size()) + body);
}

bool CMyBlaster_IO::WaitForBytes(DWORD n, int nPolls)
{
    for (int k = 0; k < nPolls; ++k) {
        if (m_port.BytesWaiting() >= n)
            return true;
        WaitMilliseconds(kPollMs, m_clock);
    }
    // One more look after the last sleep, for bytes that came during it.
    return m_port.BytesWaiting() >= n;
}

DWORD CMyBlaster_IO::ReadWaiting(BYTE* p, DWORD n)
{
    DWORD read = 0;
    m_port.Read(p, n, read);
    // The count may be short of n, so callers compare it with what they expect.
    return read;
}

PORT_HANDLE CMyBlaster_IO::FailOpen(DWORD error)
{
    m_port.Discard(CSerialPort::Input | CSerialPort::Output);
    m_port.Close();
    // Set last, so that closing the port cannot replace the error the caller is to see.
    SetLastError(error);
    return INVALID_PORT_HANDLE;
}
