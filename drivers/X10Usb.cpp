#include "drivers/X10Usb.h"

#include "platform/LibUsb.h"

#include <chrono>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

constexpr quint16 kVendor = 0x0BC7;
constexpr int kConfiguration = 1;
constexpr int kInterface = 0;
constexpr int kInvalidArgument = -22;
constexpr int kEpOut = 0x02, kEpIn = 0x81;
constexpr int kEpOutAlt = 0x04, kEpInAlt = 0x83;
constexpr int kReadSize = 49;
constexpr int kReadTimeoutMs = 100;
constexpr int kRepeatReadTimeoutMs = 200; // while a remote may still be repeating the last frame
constexpr int kMaxFrame = 10;
constexpr auto kOpenRetryPause = 100ms;
constexpr auto kAckWait = 1010ms;
constexpr auto kSlotWait = 1010ms;
constexpr auto kResultMargin = 5000ms; // beyond a read and a write of the reader's
constexpr auto kIdleWait = 100ms;
constexpr auto kTakeFrameGap = 100ms;
constexpr char kAck = 0x55;

} // namespace

CX10Usb::CX10Usb(const PROFILE& profile) : m_profile(profile) {}

CX10Usb::~CX10Usb()
{
    Close();
}

bool CX10Usb::Open()
{
    std::lock_guard open(m_mxOpen);
    if (IsOpen())
        return true;
    CLibUsb& usb = TheLibUsb();
    const auto find = [&] {
        return usb.FindAndOpen(kVendor, m_profile.nProduct, m_profile.nProduct, kConfiguration, kInterface, true);
    };
    CLibUsb::OpenResult found = find();
    if (found.status != CLibUsb::OpenStatus::Opened) {
        std::this_thread::sleep_for(kOpenRetryPause);
        found = find();
    }
    if (found.status != CLibUsb::OpenStatus::Opened)
        return false;
    // Some devices have their interrupt endpoints at 0x83 and 0x04; a read on a missing endpoint is refused.
    int nEpOut = kEpOut, nEpIn = kEpIn;
    char probe[kReadSize + 1];
    if (usb.InterruptRead(found.handle, kEpIn, probe, kReadSize, kReadTimeoutMs) == kInvalidArgument) {
        nEpOut = kEpOutAlt;
        nEpIn = kEpInAlt;
    }
    std::unique_lock lock(m_mx);
    m_hDev = found.handle;
    m_bStop = false;
    m_nEpOut = nEpOut;
    m_nEpIn = nEpIn;
    m_frame.clear();
    m_write.clear();
    m_bWriteAcked = true;
    try {
        m_reader = std::thread([this, h = found.handle, nEpIn, nEpOut] { ReaderMain(h, nEpIn, nEpOut); });
    } catch (const std::system_error&) {
        m_hDev = nullptr;
        lock.unlock();
        usb.ReleaseAndClose(found.handle, kInterface);
        return false;
    }
    return true;
}

void CX10Usb::Close()
{
    std::lock_guard open(m_mxOpen);
    usb01::usb_dev_handle* hDev = nullptr;
    {
        std::lock_guard lock(m_mx);
        if (!m_hDev)
            return;
        hDev = m_hDev;
        m_bStop = true;
        m_cv.notify_all();
    }
    if (m_reader.joinable())
        m_reader.join();
    TheLibUsb().ReleaseAndClose(hDev, kInterface);
    std::lock_guard lock(m_mx);
    m_hDev = nullptr;
    m_frame.clear();
    m_cv.notify_all();
}

bool CX10Usb::IsOpen() const
{
    std::lock_guard lock(m_mx);
    return IsOpenLocked();
}

int CX10Usb::OutEndpoint() const
{
    std::lock_guard lock(m_mx);
    return m_nEpOut;
}

int CX10Usb::InEndpoint() const
{
    std::lock_guard lock(m_mx);
    return m_nEpIn;
}

int CX10Usb::Write(const BYTE* pFrame, int nLen)
{
    if (nLen < 1 || nLen > kMaxFrame)
        return 0;
    std::lock_guard writer(m_mxWriter);
    std::unique_lock lock(m_mx);
    if (!IsOpenLocked())
        return -1;
    // The device takes the next frame once it has acknowledged the last; without it, go on after a while.
    m_cv.wait_for(lock, kAckWait, [&] { return m_bWriteAcked || !IsOpenLocked(); });
    if (!m_cv.wait_for(lock, kSlotWait, [&] { return m_write.isEmpty() || !IsOpenLocked(); }) || !IsOpenLocked())
        return -1;
    m_write = QByteArray(reinterpret_cast<const char*>(pFrame), nLen);
    const uint64_t seq = ++m_nWriteSeq;
    m_bWriteAcked = false;
    m_cv.notify_all();
    const auto bound = std::chrono::milliseconds(kRepeatReadTimeoutMs + m_profile.nWriteTimeoutMs) + kResultMargin;
    if (m_cv.wait_for(lock, bound, [&] { return m_nDoneSeq >= seq || !IsOpenLocked(); }) && m_nDoneSeq >= seq)
        return m_nDoneResult < 0 ? -1 : nLen;
    // Not written in time: a frame the reader has not taken yet is withdrawn, so that a retry is not doubled.
    if (m_nWriteSeq == seq)
        m_write.clear();
    return -1;
}

QByteArray CX10Usb::TakeFrame(int nTries)
{
    std::unique_lock lock(m_mx);
    if (nTries > 0)
        m_cv.wait_for(lock, kTakeFrameGap * nTries, [&] { return !m_frame.isEmpty(); });
    QByteArray frame = std::exchange(m_frame, QByteArray());
    if (!frame.isEmpty())
        m_cv.notify_all();
    return frame;
}

void CX10Usb::ReaderMain(usb01::usb_dev_handle* hDev, int nEpIn, int nEpOut)
{
    // Above normal where the process may raise its threads, else normal.
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), -1);
    CLibUsb& usb = TheLibUsb();
    QByteArray inHand;
    QByteArray lastHandedOver; // CM19A: the frame whose repeats are dropped
    for (;;) {
        bool bFailed = false;
        if (inHand.isEmpty()) {
            char buffer[kReadSize + 1];
            const int nTimeout = lastHandedOver.isEmpty() ? kReadTimeoutMs : kRepeatReadTimeoutMs;
            const int n = usb.InterruptRead(hDev, nEpIn, buffer, kReadSize, nTimeout);
            if (n > 0) {
                OnFrameRead(QByteArray(buffer, n), inHand, lastHandedOver);
            } else {
                lastHandedOver.clear();
                bFailed = n < 0 && n != USB_TIMED_OUT;
            }
        }
        QByteArray toWrite;
        uint64_t seq = 0;
        {
            std::unique_lock lock(m_mx);
            if (m_bStop)
                break;
            if (!inHand.isEmpty() && m_frame.isEmpty()) {
                m_frame = std::exchange(inHand, QByteArray());
                if (m_profile.bCm19a)
                    lastHandedOver = m_frame;
                m_cv.notify_all();
            }
            // With a frame held back nothing is read until it is taken; after a failed read (the device gone)
            // the next one waits a moment rather than spin.
            if (m_write.isEmpty() && (!inHand.isEmpty() || bFailed))
                m_cv.wait_for(lock, kIdleWait, [&] {
                    return m_bStop || !m_write.isEmpty() || (!inHand.isEmpty() && m_frame.isEmpty());
                });
            if (m_bStop)
                break;
            toWrite = std::exchange(m_write, QByteArray());
            seq = m_nWriteSeq;
        }
        if (toWrite.isEmpty())
            continue;
        const int result =
            usb.InterruptWrite(hDev, nEpOut, toWrite.constData(), int(toWrite.size()), m_profile.nWriteTimeoutMs);
        std::lock_guard lock(m_mx);
        m_nDoneSeq = seq;
        m_nDoneResult = result;
        // A frame the device did not take gets no acknowledgement either.
        if (m_profile.bCm19a || result < 0)
            m_bWriteAcked = true;
        m_cv.notify_all();
    }
    std::lock_guard lock(m_mx);
    m_write.clear();
    m_cv.notify_all();
}

void CX10Usb::OnFrameRead(const QByteArray& frame, QByteArray& inHand, QByteArray& lastHandedOver)
{
    if (!m_profile.bCm19a) {
        if (frame[0] == kAck) {
            std::lock_guard lock(m_mx);
            m_bWriteAcked = true;
            m_cv.notify_all();
        } else {
            inHand = frame;
        }
        return;
    }
    if (frame.size() == 1 || frame == lastHandedOver)
        return;
    lastHandedOver.clear();
    inHand = frame;
}

CCM15A_USB::CCM15A_USB() : CX10Usb(PROFILE{0x0001, 100, false}) {}

CCM19A_USB::CCM19A_USB() : CX10Usb(PROFILE{0x0002, 1000, true}) {}
