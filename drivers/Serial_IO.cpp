/*
 * Runs a serial infrared dongle from one worker thread that steps through idle, learn, receive and
 * send states. Other threads change the state, the receive window or the send queue and wake the
 * worker through m_wake. Incoming bytes collect in m_abCapture; at the end of a frame they are
 * decoded into a ring of signals and a message is posted, while a learn is decoded by EndLearn on
 * the caller's thread. Queued sends are copied, encoded and transmitted, then repeated while their
 * hold owner stays pressed. m_csReceive guards the capture position and the ring, m_csWindow the
 * receive window.
 */
#include "drivers/Serial_IO.h"

#include "drivers/DongleSlot.h"
#include "drivers/IRSignal.h"
#include "platform/LastError.h"
#include "platform/MessageLayer.h"
#include "platform/ProcessPriority.h"
#include "platform/RegistryStore.h"
#include "platform/Settings.h"

#include <algorithm>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace
{

constexpr DWORD kBaud = 38400;
constexpr DWORD kPassMs = 10;
constexpr DWORD kEndLearnMs = 100;
constexpr int kErrorQueries = 50;
// Passes without a ready send, counted since the last idle pass, after which sending ends even
// with sends still queued.
constexpr int kIdleSendPasses = 4;
constexpr int kTrimGap = 300; // ticks of silence before the first whole frame of a full capture
constexpr int kDelayMsPerFactor = 5;
constexpr LRESULT kRepeatLampMs = 10000;
constexpr LRESULT kRepeatEndLampMs = 10;

} // namespace

DWORD MinSleepMs(int n)
{
    return DWORD(std::max(g_nMinSleep, 0) * n);
}

CSerial_IO::CSerial_IO(IClock& clock, ITimerService* pTimers) : m_clock(clock), m_queue(pTimers, &m_wake) {}

CSerial_IO::~CSerial_IO()
{
    // The derived part is already gone here, so this is the only Close that can run; a derived
    // class with cleanup of its own has to do it in its own destructor.
    CSerial_IO::Close();
}

DWORD CSerial_IO::Open(DONGLE_SLOT* pSlot)
{
    m_pSlot = pSlot;
    m_bHighBand = pSlot && pSlot->RXMode > 1;
    m_hPort = OpenPort(pSlot ? pSlot->Port : QString());
    if (m_hPort == INVALID_PORT_HANDLE)
        return GetLastError();
    return StartWorker();
}

CIRSignal* CSerial_IO::GetReceivedSignal()
{
    if (m_hPort == INVALID_PORT_HANDLE)
        return nullptr;
    std::lock_guard lock(m_csReceive);
    std::unique_ptr<CIRSignal>& slot = m_apReceived[size_t(m_nReceiveRead)];
    if (!slot)
        return nullptr;
    m_nReceiveRead = (m_nReceiveRead + 1) % kReceiveRingSize;
    return slot.release();
}

DWORD CSerial_IO::Close()
{
    if (m_hPort == INVALID_PORT_HANDLE)
        return 0;
    // The flag is set before the wake-up so the woken worker sees it. The port closes only after
    // the join, because the worker's last StopReceive still uses it.
    m_bStop = true;
    WakeWorker();
    if (m_pWorker) {
        m_pWorker->join();
        m_pWorker.reset();
        m_queue.SetWorkerRunning(false);
        m_queue.DropQueued(m_pSlot);
    }
    if (CSerialPort* pPort = SerialPortOf(m_hPort))
        pPort->Close();
    m_hPort = PORT_NONE;
    ClearReceived();
    return 0;
}

CMessageTarget* CSerial_IO::SetReceiveWindow(CMessageTarget* pWnd)
{
    m_bHighBand = m_pSlot && m_pSlot->RXMode > 1;
    CMessageTarget* pPrevious = nullptr;
    {
        // Both under the lock: the worker takes the window and the request together, so whatever comes
        // between its reads cannot part them.
        std::lock_guard lock(m_csWindow);
        pPrevious = std::exchange(m_pReceiveWnd, pWnd);
        m_bRearm = true;
    }
    WakeWorker();
    return pPrevious;
}

void CSerial_IO::EndLearn()
{
    {
        // Decoding under the lock keeps the worker from changing the byte count meanwhile. The
        // restart then makes a read still in progress count for nothing.
        std::lock_guard lock(m_csReceive);
        if (m_pLearnTarget && m_pSlot) {
            m_pLearnTarget->Decode(m_abCapture.data(), m_nCaptured, m_pSlot->Debloom, m_pSlot->PrePad, GetTimeBase(),
                                   GetCarrier(m_nLearnBand), int(m_pSlot->Type));
            RestartCapture();
            m_pLearnTarget = nullptr;
        }
    }
    // The request is set before the state turns idle, so the first idle pass already finds it and
    // arms or stops the receiver. The wait below holds no lock and leaves the worker time for that
    // pass.
    m_bRearm = true;
    m_nState = STATE_IDLE;
    WakeWorker();
    WaitMilliseconds(kEndLearnMs, m_clock);
}

// Only stores pTarget; EndLearn decodes into it, so it must live until then. The returned limit is
// the value at which GetLearnProgress counts as full.
int CSerial_IO::StartLearn(CIRSignal* pTarget, int nBand)
{
    {
        std::lock_guard lock(m_csReceive);
        m_pLearnTarget = pTarget;
        RestartCapture();
    }
    m_nLearnBand = nBand;
    m_nState = STATE_LEARN;
    WakeWorker();
    return m_nLearnLimit;
}

int CSerial_IO::GetLearnProgress()
{
    if (m_hPort == INVALID_PORT_HANDLE || m_nState != STATE_LEARN)
        return 0;
    std::lock_guard lock(m_csReceive);
    // LearnStep ends a capture without reading the bytes that would reach the limit, so
    // m_nCaptured stays below it and the full flag has to stand in.
    return m_bCaptureFull ? m_nLearnLimit : m_nCaptured;
}

int CSerial_IO::GetTimeBase()
{
    return 30720;
}

int CSerial_IO::GetCarrier(int nBand)
{
    // Bands 0 and 1 take the slot's two carriers, band 3 gives 0, and the others divide 8000: band
    // 200 gives 40.
    if (nBand < 2) {
        if (!m_pSlot)
            return 0;
        return int(nBand < 1 ? m_pSlot->TXLoBand : m_pSlot->TXHiBand);
    }
    if (nBand == 3)
        return 0;
    return 8000 / nBand;
}

// Only queues the signal; the worker encodes and transmits it later. The delay factor counts steps
// of 5 ms, so 20 asks for 100 ms. Returns 0 without an open port.
int CSerial_IO::SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE nDelayFactor, BYTE nBand,
                           BOOL bWait, int nSegment, int nRepeat, int nZone)
{
    if (m_hPort == INVALID_PORT_HANDLE)
        return 0;
    return m_queue.AddSignal(pDev, pHoldOwner, pSig, nDelayFactor * kDelayMsPerFactor, nBand, bWait, nSegment, nRepeat,
                             nZone);
}

int CSerial_IO::RemoveDevice(ISendDevice* pDev)
{
    return m_queue.RemoveDevice(pDev, m_pSlot);
}

void CSerial_IO::OnWorkerExit() {}

void CSerial_IO::OnWorkerStart() {}

BOOL CSerial_IO::EndRepeat(PORT_HANDLE)
{
    return true;
}

DWORD CSerial_IO::StartWorker()
{
    {
        std::lock_guard lock(m_csReceive);
        m_pLearnTarget = nullptr;
    }
    m_nState = STATE_IDLE;
    // Leaves a rearm request with no window, so the new worker's first idle pass stops the
    // receiver.
    SetReceiveWindow(nullptr);
    // Must be cleared before the thread starts, or WorkerMain would leave its loop at once after
    // an earlier Close.
    m_bStop = false;
    ClearReceived();
    m_queue.SetWorkerRunning(true);
    try {
        m_pWorker = std::make_unique<std::thread>([this] { WorkerMain(); });
    } catch (const std::system_error&) {
        m_queue.SetWorkerRunning(false);
        return ERROR_GEN_FAILURE;
    }
    return 0;
}

BOOL CSerial_IO::Transmit(PORT_HANDLE hPort, const BYTE* p, DWORD n)
{
    CSerialPort* pPort = SerialPortOf(hPort);
    if (!pPort)
        return false;
    // Input that arrived before the send is dropped. A short write counts as failed, and the drain
    // runs either way.
    if (pPort->BytesWaiting() > 0)
        pPort->Discard(CSerialPort::Input);
    DWORD written = 0;
    const bool bWritten = pPort->Write(p, n, written) && written == n;
    pPort->Drain();
    return bWritten;
}

BOOL CSerial_IO::ReadPort(PORT_HANDLE hPort, BYTE* p, DWORD n, DWORD* pRead, DWORD* pFFRun)
{
    *pRead = 0;
    CSerialPort* pPort = SerialPortOf(hPort);
    if (!pPort)
        return false;
    const bool bRead = pPort->Read(p, n, *pRead);
    // The run of 0xFF bytes carries over from one read to the next: 12 FF FF followed by FF makes
    // 3, and any other byte sets it back to 0. Learn and receive compare it with RXStop to find
    // the end of a frame.
    for (DWORD k = 0; k < *pRead; ++k)
        *pFFRun = p[k] == 0xFF ? *pFFRun + 1 : 0;
    return bRead;
}

DWORD CSerial_IO::GetBytesWaiting(PORT_HANDLE hPort)
{
    CSerialPort* pPort = SerialPortOf(hPort);
    if (!pPort)
        return 0;
    // A count is believed only from a query without errors. If the errors persist through all the
    // tries, the answer is 0 and callers act as if nothing had arrived.
    for (int k = 0; k < kErrorQueries; ++k) {
        DWORD errors = 0, waiting = 0;
        if (!pPort->ClearErrors(errors, waiting))
            return 0;
        if (!errors)
            return waiting;
    }
    return 0;
}

void CSerial_IO::SetTransmitParams(int, int, int) {}

void CSerial_IO::StartReceive(BOOL)
{
    // Called for its side effect of clearing port errors; the count is not used. Discarding the
    // input then keeps old bytes out of the new capture.
    GetBytesWaiting(m_hPort);
    if (CSerialPort* pPort = SerialPortOf(m_hPort))
        pPort->Discard(CSerialPort::Input);
}

void CSerial_IO::StopReceive()
{
    // The qualified call stays with this class's StartReceive, which only clears errors and input,
    // even if a derived class arms a receiver in its own.
    CSerial_IO::StartReceive(false);
}

BOOL CSerial_IO::WaitTransmitDone(PORT_HANDLE)
{
    return true;
}

void CSerial_IO::OnCaptureGap(int) {}

BOOL CSerial_IO::PollsPortWhenListening()
{
    // True keeps the short passes going while a window listens; with false an otherwise idle
    // worker sleeps until it is woken.
    return true;
}

PORT_HANDLE CSerial_IO::OpenPort(const QString& port)
{
    const DWORD error = m_port.Open(port, CRegistryKey());
    if (error != ERROR_SUCCESS) {
        // Open returns this value through GetLastError, so nothing that changes the last error may
        // come between.
        SetLastError(error);
        return INVALID_PORT_HANDLE;
    }
    // The device is powered from the data lines alone; DTR and RTS stay off.
    m_port.SetLine(kBaud);
    m_port.SetDtr(false);
    m_port.SetRts(false);
    return SerialPortHandle();
}

CSerialPort* CSerial_IO::SerialPortOf(PORT_HANDLE hPort)
{
    return hPort == SerialPortHandle() ? &m_port : nullptr;
}

PORT_HANDLE CSerial_IO::SerialPortHandle()
{
    // The address of m_port serves as the handle value, which lets SerialPortOf tell the serial
    // port from any other handle by comparison.
    return reinterpret_cast<PORT_HANDLE>(&m_port);
}

// Pauses only between attempts: 3 attempts with a gap of 200 ms wait 400 ms at most. Returns the
// first valid handle, or INVALID_PORT_HANDLE when every attempt failed.
PORT_HANDLE CSerial_IO::OpenInAttempts(int nAttempts, DWORD nGapMs, const std::function<PORT_HANDLE()>& attempt)
{
    PORT_HANDLE h = INVALID_PORT_HANDLE;
    for (int k = 0; k < nAttempts && h == INVALID_PORT_HANDLE; ++k) {
        if (k > 0)
            WaitMilliseconds(nGapMs, m_clock);
        h = attempt();
    }
    return h;
}

PORT_HANDLE CSerial_IO::FailSerialOpen(DWORD error)
{
    m_port.Close();
    // Set after Close, whose own calls might otherwise replace the error the caller is to see.
    SetLastError(error);
    return INVALID_PORT_HANDLE;
}

void CSerial_IO::WorkerMain()
{
    RaiseThreadPriority();
    OnWorkerStart();
    WORKER w;
    while (!m_bStop) {
        // Read once per pass, since other threads can change m_nState during the step. nPrevState
        // must name the state whose step ran: LearnStep recognizes its first pass by it.
        const DWORD nState = m_nState;
        switch (nState) {
        case STATE_IDLE:
            IdleStep(w);
            break;
        case STATE_LEARN:
            LearnStep(w);
            break;
        case STATE_RECEIVE:
            ReceiveStep(w);
            break;
        case STATE_SEND:
            SendStep(w);
            break;
        default:
            break;
        }
        w.nPrevState = nState;
        WaitForPass(kPassMs);
    }
    StopReceive();
    OnWorkerExit();
}

void CSerial_IO::WaitForPass(DWORD ms)
{
    // Stopping a receiver nobody listens to catches nothing, so no pause is owed before it: the pass that
    // follows the last send's does it at once instead of waking again for it.
    if (m_nState == STATE_IDLE && m_bRearm && !IsListening())
        return;
    const DWORD nState = m_nState;
    const DWORD nWait = NeedsPasses() ? ms : kWaitForever;
    const DWORD start = m_clock.GetTickCount();
    // A wake-up that calls for no pass only resumes the wait for the time left: woken after 4 of
    // 10 ms, it waits 6 more.
    for (;;) {
        DWORD nLeft = kWaitForever;
        if (nWait != kWaitForever) {
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 5 it
            // gives 21.
            const DWORD elapsed = m_clock.GetTickCount() - start;
            if (elapsed >= nWait)
                return;
            nLeft = nWait - elapsed;
        }
        // Every change the worker waits for is made before the wake-up, so none is missed.
        if (!m_clock.WaitFor(nLeft, &m_wake) || CallsForPass(nState))
            return;
    }
}

bool CSerial_IO::NeedsPasses()
{
    if (m_bStop || m_nState != STATE_IDLE || m_bRearm)
        return true;
    if (IsListening() && PollsPortWhenListening())
        return true;
    // A send that is queued but not yet ready needs passes too, as GetNextReadyDevice is asked
    // again in each of them.
    return m_queue.HasQueued();
}

bool CSerial_IO::CallsForPass(DWORD nState)
{
    const DWORD nNow = m_nState;
    // A rearm request counts only in idle, because IdleStep alone takes it; in other states it
    // stays pending.
    if (m_bStop || nNow != nState || (nNow == STATE_IDLE && m_bRearm))
        return true;
    // A receive or learn keeps its pace: its idle passes count time. Sending goes first only from idle.
    return (nNow == STATE_IDLE || nNow == STATE_SEND) && m_queue.GetNextReadyDevice() >= 0;
}

void CSerial_IO::WakeWorker()
{
    m_wake.Set();
}

void CSerial_IO::IdleStep(WORKER& w)
{
    // Taken before arming or stopping: a window set or cleared meanwhile rearms at the next pass.
    const auto [bListening, bRearm] = TakeListenChange();
    OnListenChangeTaken();
    if (!bListening && bRearm)
        StopReceive();
    DWORD nNext = STATE_IDLE;
    if (bListening && bRearm) {
        StartReceive(m_bHighBand);
        {
            std::lock_guard lock(m_csReceive);
            m_nCaptured = 0;
        }
        w.nIdleReceive = 0;
        w.nFFRun = 0;
    } else if (bListening && GetBytesWaiting(m_hPort) > 0) {
        nNext = STATE_RECEIVE;
    }
    w.nIdleSend = 0;
    // Asked last, so a ready send takes precedence over bytes waiting to be received.
    const int i = m_queue.GetNextReadyDevice();
    if (i >= 0)
        nNext = STATE_SEND;
    // The send goes out in this pass, not one pass later.
    if (MoveState(STATE_IDLE, nNext) && nNext == STATE_SEND)
        SendFrom(w, i);
}

void CSerial_IO::LearnStep(WORKER& w)
{
    // The first pass of a learn arms the receiver and empties the capture; reading starts with the
    // next pass.
    if (w.nPrevState != STATE_LEARN) {
        StartReceive(m_nLearnBand);
        {
            std::lock_guard lock(m_csReceive);
            RestartCapture();
        }
        w.nFFRun = 0;
    } else {
        std::unique_lock lock(m_csReceive);
        // A full capture stays untouched until RestartCapture clears the flag. The lock is
        // released before the pause so that EndLearn can decode meanwhile.
        if (m_bCaptureFull) {
            lock.unlock();
            WaitForPass(DWORD(std::max(g_nMinSleep, 0)));
            return;
        }
    }
    const DWORD n = GetBytesWaiting(m_hPort);
    // The bytes are read only if the total stays below the limit: with a limit of 1000 and 990
    // captured, 10 waiting bytes end the learn unread.
    if (CapturePos().nCaptured + qint64(n) < m_nLearnLimit) {
        ReadIntoCapture(w, n);
        if (qint64(w.nFFRun) > RXStop()) {
            OnCaptureGap(int(w.nFFRun));
            w.nFFRun = 0;
        }
        return;
    }
    StopReceive();
    {
        std::lock_guard lock(m_csReceive);
        m_bCaptureFull = true;
    }
    OnCaptureGap(int(w.nFFRun));
    w.nFFRun = 0;
}

void CSerial_IO::ReceiveStep(WORKER& w)
{
    const int nCaptured = CapturePos().nCaptured;
    // Reads no more than the room left below the receive limit; at the limit nothing is read and
    // the frame ends below.
    const DWORD nWanted = std::min<DWORD>(GetBytesWaiting(m_hPort), DWORD(std::max(m_nReceiveLimit - nCaptured, 0)));
    const DWORD nRead = nWanted > 0 ? ReadIntoCapture(w, nWanted) : 0;
    w.nIdleReceive = nRead == 0 ? w.nIdleReceive + 1 : 0;
    const bool bIdle = w.nIdleReceive > m_nIdleLimit;
    // A frame goes on until its 0xFF run passes RXStop, the capture reaches the limit, or too many
    // passes in a row brought nothing.
    if (qint64(w.nFFRun) <= RXStop() && CapturePos().nCaptured < m_nReceiveLimit && !bIdle)
        return;
    EndFrame();
    w.nFFRun = 0;
    // Only silence leads back to idle. After the other two endings the state stays, and the next
    // frame is collected at once.
    if (bIdle) {
        w.nIdleReceive = 0;
        MoveState(STATE_RECEIVE, STATE_IDLE);
    }
}

void CSerial_IO::EndFrame()
{
    bool bStored = false;
    // Without a listening window the captured bytes are simply discarded by the reset at the end.
    if (IsListening()) {
        std::lock_guard lock(m_csReceive);
        if (m_nCaptured > 0) {
            PostFlashIndicator(kReceiveLamp, 0);
            bStored = StoreReceived();
        }
    }
    // Posted after m_csReceive is released, so the two locks are not held together and a window
    // that reacts at once can take the signal.
    if (bStored)
        PostReceived();
    std::lock_guard lock(m_csReceive);
    m_nCaptured = 0;
}

void CSerial_IO::SendStep(WORKER& w)
{
    SendFrom(w, m_queue.GetNextReadyDevice());
}

void CSerial_IO::SendFrom(WORKER& w, int i)
{
    // Nothing is ready: sending ends now if the queue is empty, otherwise after a few passes, so
    // that a send with a long delay does not keep the receiver off.
    if (i < 0) {
        if (++w.nIdleSend >= kIdleSendPasses)
            EndSending();
        else
            EndSendingWhenNoneQueued();
        return;
    }
    BYTE nBand = 0;
    int nSegment = 0, nRepeat = 0, nZone = 0;
    CIRSignal* pQueued = m_queue.PeekSignal(i, nullptr, nullptr, &nBand, &nSegment, &nRepeat, &nZone);
    if (!pQueued)
        return;
    // The send works on a copy: deleting the signal or its button then never waits for the device or a
    // link that is slow to come back.
    w.copy.CopyFrom(pQueued, 0);
    m_queue.SignalCopied(i);
    CIRSignal* pSig = &w.copy;
    int nCarrier = GetCarrier(nBand);
    const int nLen = EncodeInto(w, pSig, &nCarrier, &nRepeat, nSegment);
    SetTransmitParams(nCarrier, nRepeat, nZone);
    // A signal that encodes to nothing is still reported as sent, without touching the port.
    if (nLen == 0) {
        m_queue.DeviceSent(i, true);
    } else {
        const BOOL bSent = Transmit(m_hPort, reinterpret_cast<const BYTE*>(w.encode.constData()), DWORD(nLen));
        // Lit once the bytes are out: waking the window first would hold them back.
        PostFlashIndicator(kSendLamp, 0);
        const bool bRepeatDone = RepeatWhileHeld(w, i, pSig, nCarrier, nZone);
        // WaitTransmitDone is asked only after a successful send. When RepeatWhileHeld returns
        // false, because the repeat part encoded to nothing, bSent alone decides.
        m_queue.DeviceSent(i, bSent && (!bRepeatDone || WaitTransmitDone(m_hPort)));
    }
    EndSendingWhenNoneQueued();
}

// Requests the rearm before going idle, so the next idle pass restarts a receiver that the send
// interrupted. If a learn has taken over the state, the request waits until idle returns.
void CSerial_IO::EndSending()
{
    m_bRearm = true;
    MoveState(STATE_SEND, STATE_IDLE);
}

void CSerial_IO::EndSendingWhenNoneQueued()
{
    // No hold can end into a send: the worker's passes stop after the receiver is rearmed.
    if (!m_queue.HasQueued())
        EndSending();
}

bool CSerial_IO::RepeatWhileHeld(WORKER& w, int i, CIRSignal* pSig, int nCarrier, int nZone)
{
    int nRepeat = 0, nSegment = 0;
    // A send without hold owner is never held.
    if (!GetRepeatPart(pSig, &nRepeat, &nSegment) || !m_queue.IsHoldOwnerPressed(i))
        return true;
    // The repeat part replaces the whole signal in w.encode; it is encoded once and sent unchanged
    // until the hold ends.
    const int nLen = EncodeInto(w, pSig, &nCarrier, &nRepeat, nSegment);
    if (nLen < 1)
        return false;
    BeginRepeat(pSig);
    SetTransmitParams(nCarrier, nRepeat, nZone);
    PostFlashIndicator(kSendLamp, kRepeatLampMs);
    // Testing m_bStop as well lets Close join the worker while a button is still held.
    while (!m_bStop && m_queue.IsHoldOwnerPressed(i)) {
        Transmit(m_hPort, reinterpret_cast<const BYTE*>(w.encode.constData()), DWORD(nLen));
        WaitRepeatGap();
    }
    PostFlashIndicator(kSendLamp, kRepeatEndLampMs);
    EndRepeat(m_hPort);
    return true;
}

// Encode runs twice: with a null buffer for the size, then to write the bytes. Carrier and repeat
// pass through both calls, so the second starts from what the first left there. Returns 0 when
// there is nothing to send.
int CSerial_IO::EncodeInto(WORKER& w, CIRSignal* pSig, int* pCarrier, int* pRepeat, int nSegment)
{
    const int nType = int(m_pSlot->Type);
    const int nSize = pSig->Encode(nullptr, GetTimeBase(), pCarrier, pRepeat, 0, nType, nSegment);
    if (nSize < 1)
        return 0;
    // The buffer only grows and may hold the tail of a longer signal, so callers must send the
    // returned length, not the buffer's size.
    if (w.encode.size() < nSize)
        w.encode.resize(nSize + 1);
    return pSig->Encode(reinterpret_cast<BYTE*>(w.encode.data()), GetTimeBase(), pCarrier, pRepeat, 0, nType, nSegment);
}

// Changes the state only if it is still the expected one, so a StartLearn or EndLearn during the
// pass is not overwritten. With equal states it returns true without looking at m_nState.
bool CSerial_IO::MoveState(DWORD from, DWORD to)
{
    return from == to || m_nState.compare_exchange_strong(from, to);
}

CSerial_IO::CAPTURE_POS CSerial_IO::CapturePos()
{
    std::lock_guard lock(m_csReceive);
    return {m_nCaptured, m_nCaptureEpoch};
}

DWORD CSerial_IO::ReadIntoCapture(WORKER& w, DWORD nWanted)
{
    // The port is read without the lock, so a slow device does not block other threads. The new
    // bytes land behind those already counted, and the epoch taken here shows afterwards whether
    // they still belong to this capture.
    const CAPTURE_POS pos = CapturePos();
    const DWORD n = std::min<DWORD>(nWanted, DWORD(kCaptureSize - pos.nCaptured));
    DWORD nRead = 0;
    if (n > 0)
        ReadPort(m_hPort, m_abCapture.data() + pos.nCaptured, n, &nRead, &w.nFFRun);
    std::lock_guard lock(m_csReceive);
    // A capture restarted during the read (a learn began or ended) does not count what was read for the old one.
    if (pos.nEpoch == m_nCaptureEpoch)
        m_nCaptured += int(nRead);
    return nRead;
}

// The caller must hold m_csReceive. The new epoch tells ReadIntoCapture to leave a read begun
// earlier out of the count.
void CSerial_IO::RestartCapture()
{
    m_nCaptured = 0;
    m_bCaptureFull = false;
    ++m_nCaptureEpoch;
}

// The caller must hold m_csReceive and have bytes captured. The signal is decoded straight into
// its ring slot, and the write index moves on only after that.
bool CSerial_IO::StoreReceived()
{
    std::unique_ptr<CIRSignal>& slot = m_apReceived[size_t(m_nReceiveWrite)];
    if (slot)
        return false; // nobody takes them: the frame is dropped
    slot = std::make_unique<CIRSignal>();
    slot->Decode(m_abCapture.data(), m_nCaptured, m_pSlot->Debloom, m_pSlot->PrePad, GetTimeBase(),
                 GetCarrier(m_bHighBand), int(m_pSlot->Type));
    // A capture that filled up may begin in the middle of a frame, so its start is trimmed up to a
    // long enough silence.
    if (m_nCaptured >= m_nReceiveLimit)
        slot->TrimStart(kTrimGap);
    m_nReceiveWrite = (m_nReceiveWrite + 1) % kReceiveRingSize;
    return true;
}

void CSerial_IO::PostReceived()
{
    std::lock_guard lock(m_csWindow);
    // Checked again because the window may have gone since EndFrame looked. Posting under the lock
    // means that once SetReceiveWindow returns, no further message goes to the previous window.
    if (m_pReceiveWnd)
        PostMessage(m_pReceiveWnd, UM_SIGNAL_RECEIVED, 0, LPARAM(m_pSlot));
}

CSerial_IO::LISTEN_CHANGE CSerial_IO::TakeListenChange()
{
    std::lock_guard lock(m_csWindow);
    // Reads and clears the request in one step, so each one is served once and one made later is
    // kept for the next pass.
    return {m_pReceiveWnd != nullptr, m_bRearm.exchange(false) != 0};
}

void CSerial_IO::OnListenChangeTaken() {}

bool CSerial_IO::IsListening()
{
    std::lock_guard lock(m_csWindow);
    return m_pReceiveWnd != nullptr;
}

void CSerial_IO::ClearReceived()
{
    std::lock_guard lock(m_csReceive);
    for (auto& pSignal : m_apReceived)
        pSignal.reset();
    m_nReceiveWrite = 0;
    m_nReceiveRead = 0;
}

LONG CSerial_IO::RXStop() const
{
    // Without a slot the limit is 0, and a single 0xFF byte then ends a frame.
    return m_pSlot ? m_pSlot->RXStop : 0;
}
