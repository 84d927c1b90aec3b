#include "drivers/InsteonHID.h"

#include <algorithm>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

constexpr BYTE kStart = 0x02;
constexpr BYTE kClearToSendBit = 0x80;
constexpr BYTE kCountMask = 0x7F;
constexpr int kReadTimeoutMs = 100;
constexpr int kReadSize = 64; // room for a report longer than the modem's
constexpr DWORD kReadFailureMs = 2000;
constexpr DWORD kLookMs = 100;
constexpr DWORD kClearToSendWaitMs = 100;
constexpr int kClearToSendWaits = 11;

} // namespace

CInsteonHID::Assembly CInsteonHID::Judge(const QByteArray& message)
{
    const qsizetype n = message.size();
    const auto at = [&](qsizetype k) { return BYTE(message[k]); };
    // The total length the kind gives, once the bytes it depends on are in; -1 not known yet.
    qsizetype length = -1;
    switch (at(1)) {
    case 0x40:
    case 0x46:
        length = 7;
        break;
    case 0x41:
        if (n >= 3)
            length = at(2) + 3;
        break;
    case 0x42:
        if (n >= 6)
            length = at(5) + 256 * at(4) + 9;
        break;
    case 0x43:
        if (n >= 3 && at(n - 1) == 0x03)
            return Assembly::Complete;
        break;
    case 0x44:
    case 0x48:
        length = 9;
        break;
    case 0x45:
        length = 3;
        break;
    case 0x47:
        if (n > 4 && at(n - 1) == 0x06)
            return Assembly::Complete;
        break;
    case 0x49:
    case 0x4A:
        length = 4;
        break;
    case 0x4F:
        if (n >= 10)
            length = (at(9) & 0x10) ? 26 : 12;
        break;
    default:
        return Assembly::Complete;
    }
    if (length >= 0) {
        if (length > kMaxMessage)
            return Assembly::GiveUp;
        if (n >= length)
            return Assembly::Complete;
    }
    // A message that ends on a byte of its own (or one not known yet) is not followed past the buffer.
    return n >= kMaxMessage ? Assembly::GiveUp : Assembly::More;
}

CInsteonHID::CInsteonHID(CHidPort* pPort, IClock& clock)
    : m_pOwnedPort(pPort ? nullptr : new CHidapiPort()), m_pPort(pPort ? pPort : m_pOwnedPort.get()), m_clock(clock)
{
}

CInsteonHID::~CInsteonHID()
{
    Close();
}

bool CInsteonHID::Open()
{
    Close();
    {
        std::lock_guard lock(m_csPort);
        if (!m_pPort->Open(kVendor, kProduct))
            return false;
        m_strDevicePath = m_pPort->DevicePath();
    }
    m_msg.clear();
    m_nAssembling = 0;
    m_bStop = false;
    m_stop.Take();
    m_pReader = std::make_unique<std::thread>([this] { ReaderThread(); });
    m_bClearToSend = true;
    return true;
}

void CInsteonHID::Close()
{
    if (m_pReader) {
        {
            std::lock_guard lock(m_csMsg);
            m_bStop = true;
            m_taken.notify_all();
        }
        m_stop.Set();
        // Reads end by their time-out, so nothing needs to be written to wake the reader.
        m_pReader->join();
        m_pReader.reset();
    }
    {
        std::lock_guard lock(m_csMsg);
        m_bWaiting = false;
        m_waiting.clear();
    }
    std::lock_guard lock(m_csPort);
    m_pPort->Close();
}

bool CInsteonHID::IsOpen() const
{
    std::lock_guard lock(m_csPort);
    return m_pPort->IsOpen();
}

QString CInsteonHID::DevicePath() const
{
    std::lock_guard lock(m_csPort);
    return m_strDevicePath;
}

int CInsteonHID::Write(const BYTE* pBytes, int nLen)
{
    int nTotal = 0;
    for (int at = 0; at < nLen; at += kReportData) {
        const int n = std::min(kReportData, nLen - at);
        if (at == 0) {
            for (int k = 0; k < kClearToSendWaits && !m_bClearToSend; ++k)
                m_clock.WaitFor(kClearToSendWaitMs, &m_clearToSend);
        }
        BYTE report[kReportSize] = {0, BYTE(n)};
        std::memcpy(report + 2, pBytes + at, size_t(n));
        std::lock_guard lock(m_csPort);
        if (!m_pPort->IsOpen())
            return -1;
        // Cleared before the first report goes, so the modem's answer to it cannot come before the clearing.
        if (at == 0) {
            m_bClearToSend = false;
            m_clearToSend.Take();
        }
        if (m_pPort->WriteReport(report, kReportSize) != kReportSize) {
            // Nothing reached the modem, so nothing will clear the way again.
            if (at == 0)
                m_bClearToSend = true;
            return -1;
        }
        nTotal += n;
    }
    return nTotal;
}

int CInsteonHID::TakeMessage(QByteArray* pOut, int nTries)
{
    for (int nLooks = 0;;) {
        m_messageCame.Take();
        {
            std::lock_guard lock(m_csMsg);
            if (m_bWaiting) {
                const int n = int(m_waiting.size());
                if (pOut) {
                    *pOut = std::exchange(m_waiting, QByteArray());
                    m_bWaiting = false;
                    m_taken.notify_all();
                }
                return n;
            }
        }
        if (nLooks >= nTries)
            return 0;
        // A message coming ends the wait; only a wait that ran out counts as a look.
        if (!m_clock.WaitFor(kLookMs, &m_messageCame))
            ++nLooks;
    }
}

int CInsteonHID::AssemblingLength() const
{
    return m_nAssembling;
}

void CInsteonHID::ReaderThread()
{
    // Above normal where the process may raise its threads, else normal.
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), -1);
    BYTE report[kReadSize];
    while (!m_bStop) {
        const int n = m_pPort->ReadReport(report, kReadSize, kReadTimeoutMs);
        if (n < 0) {
            m_clock.WaitFor(kReadFailureMs, &m_stop);
            continue;
        }
        DropStaleMessage();
        if (n > 0)
            OnReport(report, n);
    }
}

void CInsteonHID::DropStaleMessage()
{
    if (!m_msg.isEmpty() && m_clock.GetTickCount() - m_tLastByte > kMessageTimeoutMs) {
        m_msg.clear();
        m_nAssembling = 0;
    }
}

void CInsteonHID::OnReport(const BYTE* pReport, int nLen)
{
    if (nLen < 2)
        return;
    if (pReport[1] & kClearToSendBit) {
        m_bClearToSend = true;
        m_clearToSend.Set();
    }
    // The count field has room for more than the report carries.
    const int nData = std::min({int(pReport[1] & kCountMask), kReportData, nLen - 2});
    for (int k = 0; k < nData; ++k) {
        const BYTE b = pReport[2 + k];
        if (m_msg.isEmpty()) {
            if (b != kStart)
                return;
            m_msg.reserve(kMaxMessage);
        }
        m_msg += char(b);
        m_tLastByte = m_clock.GetTickCount();
        m_nAssembling = int(m_msg.size());
        if (m_msg.size() < 2)
            continue;
        const Assembly state = Judge(m_msg);
        if (state == Assembly::More)
            continue;
        if (state == Assembly::Complete && !Deliver())
            return;
        m_msg.clear();
        m_nAssembling = 0;
    }
}

bool CInsteonHID::Deliver()
{
    {
        std::unique_lock lock(m_csMsg);
        m_taken.wait(lock, [this] { return !m_bWaiting || m_bStop; });
        if (m_bStop)
            return false;
        // A copy of its own: the reader's buffer is not shared across threads.
        m_waiting = QByteArray(m_msg.constData(), m_msg.size());
        m_bWaiting = true;
    }
    m_messageCame.Set();
    return true;
}
