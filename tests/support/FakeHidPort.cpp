/*
 * Plays a HID device in memory: the code under test opens, reads and writes it while the test
 * queues input, unplugs it or orders failures. One mutex guards the state that changes, and one
 * condition variable wakes blocked reads and waits for written data. A write is recorded and its
 * data bytes join one growing stream. The script is matched against that stream, and a step that
 * matches queues its answer for the next reads.
 */
#include "support/FakeHidPort.h"

#include <algorithm>
#include <chrono>
#include <cstring>

CFakeHidPort::CFakeHidPort(quint16 nVendor, quint16 nProduct, const QString& strPath)
    : m_nVendor(nVendor), m_nProduct(nProduct), m_strPath(strPath)
{
}

bool CFakeHidPort::Open(quint16 nVendor, quint16 nProduct)
{
    std::lock_guard lock(m_mx);
    ++m_nOpens;
    // The ordered failure is used up by this call even if the open would have failed anyway. A
    // failed open also leaves a port that was open before closed.
    const bool fail = std::exchange(m_bFailOpen, false);
    m_bOpen = !fail && m_bPresent && nVendor == m_nVendor && nProduct == m_nProduct;
    return m_bOpen;
}

void CFakeHidPort::Close()
{
    std::lock_guard lock(m_mx);
    m_bOpen = false;
    m_changed.notify_all();
}

bool CFakeHidPort::IsOpen() const
{
    std::lock_guard lock(m_mx);
    return m_bOpen;
}

QString CFakeHidPort::DevicePath() const
{
    std::lock_guard lock(m_mx);
    return m_bOpen ? m_strPath : QString();
}

int CFakeHidPort::ReadReport(BYTE* pBuf, int nSize, int nTimeoutMs)
{
    std::unique_lock lock(m_mx);
    // Closing and unplugging count as ready too, so that a blocked read returns -1 instead of
    // waiting for a report that will not come. A time-out returns 0, and a negative time-out waits
    // without limit.
    const auto ready = [this] { return !m_bOpen || !m_bPresent || !m_in.empty(); };
    if (nTimeoutMs < 0)
        m_changed.wait(lock, ready);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), ready))
        return 0;
    if (!m_bOpen || !m_bPresent || !pBuf || nSize <= 0)
        return -1;
    const QByteArray report = m_in.front();
    m_in.pop_front();
    // The report has already left the queue, so whatever does not fit into nSize is lost, not kept
    // for the next read.
    const int n = std::min(nSize, int(report.size()));
    std::memcpy(pBuf, report.constData(), size_t(n));
    return n;
}

int CFakeHidPort::WriteReport(const BYTE* pReport, int nLen)
{
    std::lock_guard lock(m_mx);
    // Counts down once per write and turns itself off at -1. After FailWriteAfter(2) two writes
    // see 2 and 1 and pass; the third sees 0 and fails.
    if (m_nWritesBeforeFailure >= 0 && m_nWritesBeforeFailure-- == 0)
        m_bFailWrite = true;
    // The exchange stands last, so a write refused for another reason leaves the ordered failure
    // pending for a later one.
    if (!m_bOpen || !m_bPresent || !pReport || nLen < 1 || std::exchange(m_bFailWrite, false))
        return -1;
    const QByteArray report(reinterpret_cast<const char*>(pReport), nLen);
    m_written << report;
    // Bit 7 of the count byte is masked off and the count is limited to the bytes present: a
    // 9-byte report with count byte 0x03 adds its bytes 2 to 4.
    if (report.size() >= 2)
        m_data += report.mid(2, std::min<int>(report[1] & 0x7F, int(report.size()) - 2));
    RunScript();
    m_changed.notify_all();
    return nLen;
}

void CFakeHidPort::Unplug()
{
    std::lock_guard lock(m_mx);
    m_bPresent = false;
    m_bOpen = false;
    m_in.clear();
    m_changed.notify_all();
}

void CFakeHidPort::PlugIn()
{
    std::lock_guard lock(m_mx);
    m_bPresent = true;
}

void CFakeHidPort::FailNextOpen()
{
    std::lock_guard lock(m_mx);
    m_bFailOpen = true;
}

void CFakeHidPort::FailNextWrite()
{
    std::lock_guard lock(m_mx);
    m_bFailWrite = true;
}

void CFakeHidPort::FailWriteAfter(int nWrites)
{
    std::lock_guard lock(m_mx);
    m_nWritesBeforeFailure = nWrites;
}

void CFakeHidPort::QueueReport(const QByteArray& report)
{
    std::lock_guard lock(m_mx);
    m_in.push_back(report);
    m_changed.notify_all();
}

QList<QByteArray> CFakeHidPort::SplitMessage(const QByteArray& message, bool bClearToSend)
{
    QList<QByteArray> reports;
    // A message of 10 bytes gives two reports, with count bytes 0x87 and 0x83 when clear to send
    // is set. An empty message gives none, so a step with an empty answer queues nothing.
    for (qsizetype at = 0; at < message.size(); at += 7) {
        const QByteArray part = message.mid(at, 7);
        QByteArray report(kReportSize, '\0');
        report[1] = char(part.size() | (bClearToSend ? 0x80 : 0));
        std::memcpy(report.data() + 2, part.constData(), size_t(part.size()));
        reports << report;
    }
    return reports;
}

void CFakeHidPort::QueueMessage(const QByteArray& message, bool bClearToSend)
{
    std::lock_guard lock(m_mx);
    for (const QByteArray& report : SplitMessage(message, bClearToSend))
        m_in.push_back(report);
    m_changed.notify_all();
}

QList<QByteArray> CFakeHidPort::WrittenReports() const
{
    std::lock_guard lock(m_mx);
    return m_written;
}

QByteArray CFakeHidPort::WrittenData() const
{
    std::lock_guard lock(m_mx);
    return m_data;
}

bool CFakeHidPort::WaitWrittenData(int nBytes, int nWaitMs)
{
    std::unique_lock lock(m_mx);
    return m_changed.wait_for(lock, std::chrono::milliseconds(nWaitMs), [&] { return m_data.size() >= nBytes; });
}

void CFakeHidPort::Expect(const QByteArray& expected, const QByteArray& answer)
{
    std::lock_guard lock(m_mx);
    m_script.emplace_back(expected, answer);
    // The expected bytes may have been written before the step was added, so it is tried at once.
    RunScript();
}

int CFakeHidPort::PendingSteps() const
{
    std::lock_guard lock(m_mx);
    return int(m_script.size());
}

int CFakeHidPort::Opens() const
{
    std::lock_guard lock(m_mx);
    return m_nOpens;
}

void CFakeHidPort::RunScript()
{
    while (!m_script.empty()) {
        const auto& [expected, answer] = m_script.front();
        // Data that is too short and data that differs both leave the step pending. Since the
        // stream only grows at its end, a wrong byte here holds up this step and those after it,
        // which PendingSteps then shows.
        if (m_data.size() - m_nScriptPos < expected.size() || m_data.mid(m_nScriptPos, expected.size()) != expected)
            return;
        m_nScriptPos += expected.size();
        for (const QByteArray& report : SplitMessage(answer, true))
            m_in.push_back(report);
        // The names expected and answer refer into the front element, so it is removed only after
        // their last use.
        m_script.pop_front();
        m_changed.notify_all();
    }
}
