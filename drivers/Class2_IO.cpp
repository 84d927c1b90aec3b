/*
 * Runs an interface that exchanges codes as plain bytes, with one worker thread stepping between
 * idle, receive and send. SendSignal fills the queue that the worker empties between receptions;
 * received bytes gather in a buffer until the line goes quiet, then wait as signals in a ring for
 * GetReceivedSignal. A derived driver supplies the transport through the virtual hooks, which here
 * do nothing or report failure.
 */
#include "drivers/Class2_IO.h"

#include "drivers/DongleSlot.h"
#include "drivers/DongleTypes.h"
#include "drivers/IRSignal.h"
#include "platform/LastError.h"
#include "platform/MessageLayer.h"

#include <sys/resource.h>
#include <unistd.h>

namespace
{
constexpr DWORD kRoundMs = 10;
// Counted in idle rounds of up to about 20 ms, IdleStep's own wait plus the loop's: 3 is some 60
// ms, 50 about a second.
constexpr int kHoldOffAfterReceive = 3;
constexpr int kHoldOffAfterFailure = 50;
} // namespace

CClass2_IO::CClass2_IO(IClock& clock, ITimerService* pTimers) : m_clock(clock), m_queue(pTimers, &m_wake) {}

CClass2_IO::~CClass2_IO()
{
    CClass2_IO::Close();
}

DWORD CClass2_IO::Open(DONGLE_SLOT* pSlot)
{
    m_strPort = pSlot ? pSlot->Port : QString();
    m_hPort = OpenPort(m_strPort);
    if (m_hPort == INVALID_PORT_HANDLE)
        return GetLastError();
    // Set before the worker starts, which reads RXStop through it.
    m_pSlot = pSlot;
    return StartWorker();
}

CIRSignal* CClass2_IO::GetReceivedSignal()
{
    return m_hPort == INVALID_PORT_HANDLE ? nullptr : m_received.Take();
}

DWORD CClass2_IO::Close()
{
    if (m_hPort != INVALID_PORT_HANDLE) {
        StopWorker();
        // The worker closed the transport on its way out, unless it never ran.
        if (m_hPort != PORT_NONE)
            CloseTransport();
        m_hPort = PORT_NONE;
        m_received.Clear();
    }
    return 0;
}

void CClass2_IO::StopWorker()
{
    m_bStop = true;
    // Set after the flag, so a worker woken by it sees the stop.
    m_wake.Set();
    if (!JoinWorker())
        return;
    m_queue.SetWorkerRunning(false);
    m_queue.DropQueued(m_pSlot);
}

CMessageTarget* CClass2_IO::SetReceiveWindow(CMessageTarget* pWnd)
{
    std::lock_guard lock(m_csReceive);
    return std::exchange(m_pReceiveWnd, pWnd);
}

int CClass2_IO::SendSignal(ISendDevice* pDev, CHoldOwner* pHoldOwner, CIRSignal* pSig, BYTE, BYTE, BOOL bWait, int, int,
                           int)
{
    if (m_hPort == INVALID_PORT_HANDLE)
        return 0;
    // The caller's delay factor, band, segment, repeat and zone are not used; fixed values go in,
    // and SendStep asks for none of them back.
    return m_queue.AddSignal(pDev, pHoldOwner, pSig, 0, 0, bWait, -1, 0, 0);
}

int CClass2_IO::RemoveDevice(ISendDevice* pDev)
{
    return m_queue.RemoveDevice(pDev, m_pSlot);
}

BOOL CClass2_IO::Transmit(const BYTE*, int)
{
    return false;
}

BOOL CClass2_IO::ReadCode(BYTE*, int, DWORD* pRead, DWORD* pIdle)
{
    *pRead = 0;
    *pIdle = 0;
    return false;
}

DWORD CClass2_IO::GetBytesWaiting()
{
    return 0;
}

void CClass2_IO::OnBeforeTransmit() {}

void CClass2_IO::InitDevice() {}

void CClass2_IO::CloseTransport() {}

void CClass2_IO::OnWorkerExit() {}

void CClass2_IO::OnWorkerStart() {}

PORT_HANDLE CClass2_IO::OpenPort(const QString&)
{
    return INVALID_PORT_HANDLE;
}

DWORD CClass2_IO::StartWorker()
{
    m_nState = STATE_IDLE;
    // Each open starts without a listener, so SetReceiveWindow must be called after Open.
    SetReceiveWindow(nullptr);
    m_bStop = false;
    m_nReceived = 0;
    m_received.Clear();
    m_queue.SetWorkerRunning(true);
    const DWORD error = LaunchWorker([this] { WorkerMain(); });
    if (error)
        m_queue.SetWorkerRunning(false);
    return error;
}

void CClass2_IO::WorkerMain()
{
    // Above normal where the process may raise its threads, else normal.
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), -1);
    OnWorkerStart();
    WORKER w;
    while (!m_bStop) {
        // Read once, so a step's change of state takes effect in the next round, after the wait.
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
    CloseTransport();
    OnWorkerExit();
}

void CClass2_IO::IdleStep(WORKER& w)
{
    // Input comes before sending, and sets the hold-off to 3 even when a failed send had left
    // more.
    if (GetBytesWaiting() != 0) {
        m_nState = STATE_RECEIVE;
        w.nHoldOff = kHoldOffAfterReceive;
    } else if (w.nHoldOff > 0) {
        --w.nHoldOff;
        WaitMilliseconds(kRoundMs, m_clock);
    } else if (m_queue.GetNextReadyDevice() >= 0) {
        m_nState = STATE_SEND;
    }
}

void CClass2_IO::ReceiveStep()
{
    const DWORD nSpace = DWORD(kReceiveBufferSize - m_nReceived);
    DWORD nWant = nSpace;
    // The count may grow between the two calls, so the second is capped to the free space again.
    if (GetBytesWaiting() < nSpace)
        nWant = std::min(GetBytesWaiting(), nSpace);
    DWORD nRead = 0, nIdle = 0;
    ReadCode(m_abReceive.data() + m_nReceived, int(nWant), &nRead, &nIdle);
    m_nReceived += int(std::min(nRead, nWant));
    const LONG nRXStop = m_pSlot ? m_pSlot->RXStop : 0;
    // A code ends when the idle time exceeds RXStop or the buffer is full: with RXStop 20, an idle
    // of 20 reads on and 21 ends it.
    if (qint64(nIdle) <= qint64(nRXStop) && m_nReceived < kReceiveBufferSize)
        return;
    StoreReceived();
    m_nReceived = 0;
    m_nState = STATE_IDLE;
}

void CClass2_IO::StoreReceived()
{
    // Held until the message is posted, so once SetReceiveWindow returns, the old window gets no
    // more posts from here.
    std::lock_guard lock(m_csReceive);
    if (!m_pReceiveWnd || m_nReceived < 1)
        return;
    PostFlashIndicator(kReceiveLamp, 0);
    auto pSignal = std::make_unique<CIRSignal>();
    pSignal->SetClass2Bytes(m_abReceive.data(), m_nReceived);
    // A full ring drops the code.
    if (m_received.Put(std::move(pSignal)))
        PostMessage(m_pReceiveWnd, UM_SIGNAL_RECEIVED, 0, LPARAM(m_pSlot));
}

void CClass2_IO::SendStep(WORKER& w)
{
    const int i = m_queue.GetNextReadyDevice();
    CIRSignal* pSig = i < 0 ? nullptr : m_queue.PeekSignal(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!pSig) {
        // The device went (or its entry with it) after idle found it ready: back to polling the receiver.
        m_nState = STATE_IDLE;
        return;
    }
    // One copy under the signal's lock: its length cannot change between measuring and copying.
    QByteArray code;
    pSig->GetData(code, SIGFAM_CLASS2);
    // From here on the signal may go while its code is tried.
    m_queue.SignalCopied(i);
    OnBeforeTransmit();
    PostFlashIndicator(kSendLamp, 0);
    // An empty code counts as sent without a try, so its entry is not handed back as a failure.
    const BOOL bSent = code.isEmpty() || Transmit(reinterpret_cast<const BYTE*>(code.constData()), int(code.size()));
    // Back to idle after one send, so the receiver is checked before the next.
    m_nState = STATE_IDLE;
    if (bSent)
        m_queue.DeviceSent(i, true);
    // Handed back, with its count of tries, so that other devices send before it goes again.
    else if (!m_queue.DeviceFailed(i, true, kTransmitRetries + 1))
        w.nHoldOff = kHoldOffAfterFailure;
}
