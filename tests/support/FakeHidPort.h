#pragma once
// A HID device for tests, behind the port the drivers use: present or unplugged, input reports queued by the
// test, output reports recorded, and a script of "expect these bytes, answer these bytes". Messages travel in
// the framing of 9-byte reports that carry a count byte: byte 0 the report id 0, byte 1 bits 0-6 the number of
// data bytes (0..7) and, in input reports, bit 7 clear to send; bytes 2-8 the data, zero padded.
#include "platform/HidPort.h"

#include <QByteArray>
#include <QList>
#include <condition_variable>
#include <deque>
#include <mutex>

class CFakeHidPort : public CHidPort
{
public:
    static constexpr int kReportSize = 9;

    // The device the port finds: its ids and the path it reports. Present from the start.
    CFakeHidPort(quint16 nVendor, quint16 nProduct, const QString& strPath);

    bool Open(quint16 nVendor, quint16 nProduct) override;
    void Close() override;
    bool IsOpen() const override;
    QString DevicePath() const override;
    int ReadReport(BYTE* pBuf, int nSize, int nTimeoutMs) override;
    int WriteReport(const BYTE* pReport, int nLen) override;

    // Unplugging fails reads (also one waiting) and writes until the port is opened again after PlugIn.
    void Unplug();
    void PlugIn();
    void FailNextOpen();
    void FailNextWrite();
    // The write after the next nWrites fails.
    void FailWriteAfter(int nWrites);

    // A report as the device sends it, report id first.
    void QueueReport(const QByteArray& report);
    // A message split into reports of up to 7 data bytes, clear to send set in each when bClearToSend.
    void QueueMessage(const QByteArray& message, bool bClearToSend = true);
    static QList<QByteArray> SplitMessage(const QByteArray& message, bool bClearToSend);

    // Output reports as written, and their data bytes joined again (each report's count of bytes).
    QList<QByteArray> WrittenReports() const;
    QByteArray WrittenData() const;
    // Waits (at most a long guard time) until the data written has reached nBytes bytes.
    bool WaitWrittenData(int nBytes, int nWaitMs = 10000);

    // When the data written next (after what earlier steps took) starts with expected, it is taken and answer
    // is queued as a message. Steps run in order; the data they take is still in WrittenData.
    void Expect(const QByteArray& expected, const QByteArray& answer);
    // Steps not yet met.
    int PendingSteps() const;
    int Opens() const;

private:
    void RunScript(); // under m_mx

    mutable std::mutex m_mx;
    std::condition_variable m_changed;
    const quint16 m_nVendor;
    const quint16 m_nProduct;
    const QString m_strPath;
    bool m_bPresent = true;
    bool m_bOpen = false;
    bool m_bFailOpen = false;
    bool m_bFailWrite = false;
    int m_nWritesBeforeFailure = -1;
    int m_nOpens = 0;
    std::deque<QByteArray> m_in;
    QList<QByteArray> m_written;
    QByteArray m_data;
    qsizetype m_nScriptPos = 0;
    std::deque<std::pair<QByteArray, QByteArray>> m_script;
};
