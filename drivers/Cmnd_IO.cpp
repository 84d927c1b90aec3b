#include "drivers/Cmnd_IO.h"

#include "drivers/DongleSlot.h"
#include "drivers/IRSignal.h"
#include "platform/LastError.h"
#include "platform/MessageLayer.h"
#include "platform/RegistryStore.h"
#include "platform/Settings.h"

#include <QFileInfo>
#include <cstdio>
#include <numeric>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

constexpr DWORD kBaud = 4800;
constexpr DWORD kRoundMs = 10;
constexpr DWORD kSendPauseMs = 100;
constexpr DWORD kRepeatGapMs = 40;
constexpr DWORD kByteTimeoutMs = 20;
constexpr DWORD kOpenReadConstantMs = 2000;
constexpr DWORD kReadConstantMs = 700;
constexpr DWORD kStatusLength = 14;
constexpr int kSendTries = 3;
constexpr int kReadyReads = 10;
constexpr int kTriesBeforeDrop = 5;
constexpr int kRepeatSegment = -3;
constexpr int kHoldOffAfterPoll = 3;
constexpr int kHoldOffAfterFailure = 50;
constexpr int kDecoderResetRounds = 2000;
constexpr int kMinUploadLength = 2;
constexpr LRESULT kRepeatLampMs = 10000;
constexpr LRESULT kRepeatEndLampMs = 10;

// The interface's bytes.
constexpr BYTE kPoll = 0x5A;
constexpr BYTE kPollAnswer = 0xC3;
constexpr BYTE kClockRequest = 0xA5;
constexpr BYTE kStatusRequest = 0x8B;
constexpr BYTE kChecksumAccepted = 0x00;
constexpr BYTE kReady = 0x55;
constexpr DWORD kErrorPollDuringSend = kPoll;
// The clock command with every time field 0; 0x07 is the checksum of the bytes after 0x9B.
constexpr BYTE kClockAnswer[] = {0x9B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07};
constexpr BYTE kClockChecksum = 0x07;

constexpr BYTE kFunctionDim = 4;
constexpr BYTE kFunctionBright = 5;
constexpr BYTE kDimStep = 8;         // one step of the header's dim amount (bits 3-7)
constexpr BYTE kMaxDimHeader = 0xF8; // amount 31

// Whether the interface gave the byte wanted; else the last error tells what it did instead.
bool Expected(bool bAnswered, BYTE answer, BYTE wanted)
{
    if (bAnswered && answer == wanted)
        return true;
    SetLastError(bAnswered ? DWORD(answer) : IOSTATUS_NO_ANSWER);
    return false;
}

} // namespace

CCmnd_IO::CCmnd_IO(IClock& clock, ITimerService* pTimers) : m_clock(clock), m_queue(pTimers, &m_wake) {}

CCmnd_IO::~CCmnd_IO()
{
    CCmnd_IO::Close();
}

DWORD CCmnd_IO::Open(DONGLE_SLOT* pSlot)
{
    m_strPort = pSlot ? pSlot->Port : QString();
    m_hPort = OpenPort(m_strPort);
    if (m_hPort == INVALID_PORT_HANDLE)
        return GetLastError();
    m_pSlot = pSlot;
    return StartWorker();
}

BOOL CCmnd_IO::OnDeviceChange(UINT nEvent, DEV_BROADCAST_HDR* pHdr)
{
    if (nEvent != DBT_DEVICEARRIVAL || !pHdr || pHdr->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return true;
    // The slot may name the node through a link or a COM name: both sides are compared where they lead.
    const QString node = QFileInfo(static_cast<DEV_BROADCAST_DEVICEINTERFACE*>(pHdr)->dbcc_name).canonicalFilePath();
    const QString port = QFileInfo(CSerialPort::DevicePath(m_strPort, CRegistryKey())).canonicalFilePath();
    if (!node.isEmpty() && node == port) {
        m_bNodeArrived = true;
        m_wake.Set();
    }
    return true;
}

CIRSignal* CCmnd_IO::GetReceivedSignal()
{
    return m_hPort == INVALID_PORT_HANDLE ? nullptr : m_received.Take();
}

DWORD CCmnd_IO::Close()
{
    if (m_hPort != INVALID_PORT_HANDLE) {
        StopWorker();
        m_port.Close();
        m_hPort = PORT_NONE;
        m_received.Clear();
    }
    return 0;
}

void CCmnd_IO::StopWorker()
{
    m_bStop = true;
    m_wake.Set();
    if (!m_pWorker)
        return;
    m_pWorker->join();
    m_pWorker.reset();
    m_queue.SetWorkerRunning(false);
    m_queue.DropQueued(m_pSlot);
}

CMessageTarget* CCmnd_IO::SetReceiveWindow(CMessageTarget* pWnd)
{
    m_nListenMode = m_pSlot ? int(m_pSlot->RXMode) - 1 : -1;
    std::lock_guard lock(m_csWindow);
    return std::exchange(m_pReceiveWnd, pWnd);
}

BOOL CCmnd_IO::GetRepeatPart(CIRSignal*, int* pRepeat, int* pSegment)
{
    *pRepeat = 0;
    *pSegment = kRepeatSegment;
    // The interface needs this pause after every transmission.
    Pause(kSendPauseMs);
    return true;
}

void CCmnd_IO::BeginRepeat(CIRSignal*)
{
    m_nRepeatGap = kRepeatGapMs;
}

void CCmnd_IO::WaitRepeatGap()
{
    Pause(m_nRepeatGap);
}

int CCmnd_IO::SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE, BYTE nBand, BOOL bWait,
                         int nSegment, int nRepeat, int nZone)
{
    if (m_hPort == INVALID_PORT_HANDLE)
        return 0;
    return m_queue.AddSignal(pDev, pHoldOwner, pSig, 0, nBand, bWait, nSegment, nRepeat, nZone);
}

int CCmnd_IO::RemoveDevice(ISendDevice* pDev)
{
    return m_queue.RemoveDevice(pDev, m_pSlot);
}

BOOL CCmnd_IO::SendX10(BYTE* pEntries, int nLen)
{
    m_port.Discard(CSerialPort::Input | CSerialPort::Output);
    for (int k = 0; k < nLen;) {
        BYTE* pEntry = pEntries + k;
        if (!(pEntry[0] & 4)) {
            ++k;
            continue;
        }
        const int nSize = (pEntry[0] & 7) == 7 ? 5 : 2;
        if (k + nSize > nLen)
            return true;
        k += nSize;
        const BYTE f = pEntry[1] & 0x0F;
        // Each send of a held Dim or Bright goes one step further, up to the largest amount.
        if ((pEntry[0] & 7) == 6 && (f == kFunctionDim || f == kFunctionBright) &&
            (pEntry[0] & kMaxDimHeader) != kMaxDimHeader)
            pEntry[0] = BYTE(pEntry[0] + kDimStep);
        const BYTE checksum = BYTE(std::accumulate(pEntry, pEntry + nSize, 0u));
        BYTE answer = 0;
        bool bAnswered = false;
        // A stop ends the tries: each read of a silent interface takes its whole time-out.
        for (int t = 0; t < kSendTries && !m_bStop; ++t) {
            WritePort(pEntry, DWORD(nSize));
            bAnswered = ReadByte(&answer);
            if (bAnswered && (answer == checksum || answer == kPoll))
                break;
        }
        if (!Expected(bAnswered, answer, checksum))
            return false;
        WritePort(&kChecksumAccepted, 1);
        bAnswered = false;
        // The interface answers once the power line has carried the entry.
        for (int t = 0; t < kReadyReads && !m_bStop; ++t) {
            BYTE b = 0;
            if (!ReadByte(&b))
                continue;
            bAnswered = true;
            answer = b;
            if (b == kReady || b == kPoll)
                break;
        }
        if (!Expected(bAnswered, answer, kReady))
            return false;
    }
    return true;
}

BOOL CCmnd_IO::ReadPort(BYTE* pBuf, DWORD n, DWORD* pRead)
{
    *pRead = 0;
    return m_port.Read(pBuf, n, *pRead);
}

DWORD CCmnd_IO::GetBytesWaiting()
{
    DWORD errors = 0, waiting = 0;
    if (!m_port.ClearErrors(errors, waiting))
        return 0;
    return waiting;
}

void CCmnd_IO::SetTransmitBand(BYTE) {}

void CCmnd_IO::PurgeInput()
{
    m_port.Discard(CSerialPort::Input);
}

void CCmnd_IO::AnswerClockRequest(PORT_HANDLE)
{
    m_port.Discard(CSerialPort::Input | CSerialPort::Output);
    WritePort(kClockAnswer, sizeof kClockAnswer);
    WaitMilliseconds(DWORD(std::max(g_nMinSleep, 0)), m_clock, &m_wake);
    BYTE answer[10] = {};
    DWORD nRead = 0;
    ReadPort(answer, sizeof answer, &nRead);
    if (nRead == 1 && answer[0] == kClockChecksum)
        WritePort(&kChecksumAccepted, 1);
}

BOOL CCmnd_IO::WritePort(const BYTE* pBuf, DWORD n)
{
    DWORD written = 0;
    return m_port.Write(pBuf, n, written) && written == n;
}

PORT_HANDLE CCmnd_IO::OpenPort(const QString& port)
{
    const auto refuse = [this](DWORD error) {
        m_port.Close();
        SetLastError(error);
        return INVALID_PORT_HANDLE;
    };
    if (m_port.Open(port, CRegistryKey()) != ERROR_SUCCESS)
        return refuse(IOSTATUS_PORT_OPEN_FAILED);
    const auto purgeAll = [this] { m_port.Discard(CSerialPort::Input | CSerialPort::Output); };
    purgeAll();
    m_port.SetTimeouts({kByteTimeoutMs, kOpenReadConstantMs, kByteTimeoutMs, 0});
    if (!m_port.SetLine(kBaud))
        return refuse(IOSTATUS_PORT_OPEN_FAILED);
    m_port.SetDtr(false);
    m_port.SetRts(false);
    const DWORD nMinSleep = DWORD(std::max(g_nMinSleep, 0));
    WaitMilliseconds(nMinSleep, m_clock);
    DWORD errors = 0, waiting = 0;
    m_port.ClearErrors(errors, waiting);
    m_port.ClearBreak();
    purgeAll();
    // An interface that has something to tell keeps asking until it is answered.
    BYTE pending = 0;
    m_port.SetTimeouts({kByteTimeoutMs, m_nPendingReadMs, kByteTimeoutMs, 0});
    const bool bPending = ReadByte(&pending);
    m_port.SetTimeouts({kByteTimeoutMs, kOpenReadConstantMs, kByteTimeoutMs, 0});
    if (bPending) {
        if (pending == kPoll)
            WritePort(&kPollAnswer, 1);
        else if (pending == kClockRequest)
            AnswerClockRequest(reinterpret_cast<PORT_HANDLE>(&m_port));
    }
    WaitMilliseconds(nMinSleep, m_clock);
    purgeAll();
    WritePort(&kStatusRequest, 1);
    WaitMilliseconds(2 * nMinSleep, m_clock);
    BYTE status[kStatusLength] = {};
    DWORD nRead = 0;
    ReadPort(status, kStatusLength, &nRead);
    if (nRead != kStatusLength)
        return refuse(IOSTATUS_NOT_RECOGNIZED);
    m_port.SetTimeouts({kByteTimeoutMs, kReadConstantMs, kByteTimeoutMs, 0});
    return reinterpret_cast<PORT_HANDLE>(&m_port);
}

DWORD CCmnd_IO::StartWorker()
{
    m_nState = STATE_IDLE;
    SetReceiveWindow(nullptr);
    m_bStop = false;
    m_bPortLost = false;
    m_bNodeArrived = false;
    m_received.Clear();
    m_queue.SetWorkerRunning(true);
    const DWORD error = LaunchWorker([this] { WorkerMain(); });
    if (error)
        m_queue.SetWorkerRunning(false);
    return error;
}

void CCmnd_IO::Pause(DWORD ms)
{
    const DWORD start = m_clock.GetTickCount();
    // A queued send also sets the wake event; only a stop cuts the pause short.
    while (!m_bStop && m_clock.GetTickCount() - start < ms)
        m_clock.WaitFor(ms - (m_clock.GetTickCount() - start), &m_wake);
}

void CCmnd_IO::WorkerMain()
{
    // Above normal where the process may raise its threads, else normal.
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), -1);
    WORKER w;
    while (!m_bStop) {
        WatchPort();
        const DWORD nState = m_nState;
        if (nState == STATE_IDLE)
            IdleStep(w);
        else if (nState == STATE_RECEIVE)
            ReceiveStep();
        else if (nState == STATE_SEND)
            SendStep(w);
        // A queued send ends the round's wait early.
        WaitMilliseconds(kRoundMs, m_clock, &m_wake);
    }
}

void CCmnd_IO::IdleStep(WORKER& w)
{
    if (GetBytesWaiting() == 0) {
        // Long after the last upload the selection it left is forgotten.
        if (w.nResetCountdown > 0 && --w.nResetCountdown == 0)
            m_decoder.Reset();
        if (w.nHoldOff > 0) {
            --w.nHoldOff;
            Pause(kRoundMs);
        } else if (m_queue.GetNextReadyDevice() >= 0) {
            m_nState = STATE_SEND;
        }
        return;
    }
    w.nHoldOff = kHoldOffAfterPoll;
    BYTE b = 0;
    if (!ReadByte(&b))
        return;
    if (b == kPoll) {
        m_nState = STATE_RECEIVE;
        w.nResetCountdown = kDecoderResetRounds;
    } else if (b == kClockRequest) {
        AnswerClockRequest(m_hPort);
    } else {
        PurgeInput();
    }
}

void CCmnd_IO::ReceiveStep()
{
    m_nState = STATE_IDLE;
    PurgeInput();
    WritePort(&kPollAnswer, 1);
    X10_UPLOAD record{};
    if (!ReadByte(&record[1]) || record[1] < kMinUploadLength || record[1] > kX10UploadMaxLength)
        return;
    PostFlashIndicator(kReceiveLamp, 0);
    DWORD nRead = 0;
    ReadPort(record.data() + 2, record[1], &nRead);
    if (nRead < record[1])
        return;
    while (m_decoder.Decode(&record, m_abDecoded.data(), &m_nDecoded, int(m_abDecoded.size()))) {
        bool bStored = true;
        std::unique_lock window(m_csWindow);
        if (m_pReceiveWnd) {
            auto pSignal = std::make_unique<CIRSignal>();
            pSignal->SetX10Bytes(m_abDecoded.data(), m_nDecoded);
            bStored = m_received.Put(std::move(pSignal));
            if (bStored)
                PostMessage(m_pReceiveWnd, UM_SIGNAL_RECEIVED, 0, LPARAM(m_pSlot));
        }
        window.unlock();
        m_nDecoded = 0;
        // A full ring drops the rest of the upload.
        if (!bStored || record[0] == 0)
            break;
    }
}

void CCmnd_IO::SendStep(WORKER& w)
{
    const int i = m_queue.GetNextReadyDevice();
    if (i < 0) {
        m_nState = STATE_IDLE;
        return;
    }
    BYTE nBand = 0;
    CIRSignal* pSig = m_queue.PeekSignal(i, nullptr, nullptr, &nBand, nullptr, nullptr, nullptr);
    if (!pSig)
        return;
    // Both parts are copied before anything is sent: from then on the signal may go while its send is tried.
    const int nLen = TakeFrames(w.send, pSig, -1);
    const int nRepeatLen = TakeFrames(w.repeat, pSig, kRepeatSegment);
    m_queue.SignalCopied(i);
    SetTransmitBand(nBand);
    BOOL bSent = true;
    if (nLen > 0 && !PortReady()) {
        bSent = false;
    } else if (nLen > 0) {
        PostFlashIndicator(kSendLamp, 0);
        bSent = SendX10(reinterpret_cast<BYTE*>(w.send.data()), nLen);
    }
    const DWORD error = GetLastError();
    int nRepeat = 0, nSegment = 0;
    // The signal is not read past SignalCopied; the part copied above is the repeat part this class gives.
    if (GetRepeatPart(nullptr, &nRepeat, &nSegment) && nRepeatLen > 0 && m_queue.IsHoldOwnerPressed(i)) {
        BeginRepeat(nullptr);
        SetTransmitBand(nBand);
        PostFlashIndicator(kSendLamp, kRepeatLampMs);
        while (!m_bStop && m_queue.IsHoldOwnerPressed(i)) {
            SendX10(reinterpret_cast<BYTE*>(w.repeat.data()), nRepeatLen);
            WaitRepeatGap();
        }
        PostFlashIndicator(kSendLamp, kRepeatEndLampMs);
    }
    m_nState = STATE_IDLE;
    if (bSent) {
        m_queue.DeviceSent(i, true);
        return;
    }
    // The entry is handed back so that other devices send meanwhile; it keeps its count of tries. An upload
    // that cut in costs no try and is taken first.
    const bool bPolled = error == kErrorPollDuringSend;
    if (bPolled)
        m_nState = STATE_RECEIVE;
    if (m_queue.DeviceFailed(i, !bPolled, kTriesBeforeDrop))
        Tell("a signal was not sent");
    else if (!bPolled)
        w.nHoldOff = kHoldOffAfterFailure;
}

int CCmnd_IO::TakeFrames(QByteArray& buffer, CIRSignal* pSig, int nSegment)
{
    const int nLen = pSig->GetX10Frames(nullptr, nSegment);
    if (nLen < 1)
        return 0;
    if (buffer.size() < nLen)
        buffer.resize(nLen);
    return pSig->GetX10Frames(reinterpret_cast<BYTE*>(buffer.data()), nSegment);
}

bool CCmnd_IO::ReadByte(BYTE* pByte)
{
    DWORD nRead = 0;
    return ReadPort(pByte, 1, &nRead) && nRead == 1;
}

void CCmnd_IO::WatchPort()
{
    // Whatever call met the failure, the worker's next round closes the port: its descriptor is of no more use,
    // and the node that comes back in its place is another device.
    if (!m_bPortLost && m_port.IsLost()) {
        m_port.Close();
        m_bPortLost = true;
        Tell("the port failed; it is opened again when it is back");
    }
    if (m_bPortLost && m_bNodeArrived.exchange(false))
        ReopenPort();
}

bool CCmnd_IO::ReopenPort()
{
    m_bPortLost = OpenPort(m_strPort) == INVALID_PORT_HANDLE;
    if (!m_bPortLost)
        Tell("the port is open again");
    return !m_bPortLost;
}

bool CCmnd_IO::PortReady()
{
    return !m_bPortLost || ReopenPort();
}

void CCmnd_IO::Tell(const char* pszWhat) const
{
    const QString where = m_strPort.isEmpty() ? QString() : QStringLiteral(" on ") + m_strPort;
    std::fprintf(stderr, "Quilvane2: X10 interface%s: %s\n", qUtf8Printable(where), pszWhat);
    std::fflush(stderr);
}
