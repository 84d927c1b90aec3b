#pragma once
// A HID device's reports as the drivers exchange them. Every report carries its report id in byte 0, in both
// directions (0 for a device without numbered reports), whatever the system's own calls do with it.
#include "platform/WinTypes.h"

#include <QString>

typedef struct hid_device_ hid_device;

class CHidPort
{
public:
    virtual ~CHidPort() = default;

    // Opens the first present HID device of that vendor and product that opens; false when none does.
    virtual bool Open(quint16 nVendor, quint16 nProduct) = 0;
    // Only while no read or write is under way (a reader is stopped first; reads end by their time-out).
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The open device's path, as arrivals and removals of it carry it (CHotplugMonitor); empty when closed.
    virtual QString DevicePath() const = 0;

    // Waits at most nTimeoutMs (-1: without end) for one input report and copies it, report id first, into
    // pBuf. Returns its length (cut to nSize), 0 when the wait ran out, -1 on failure (closed, device gone).
    virtual int ReadReport(BYTE* pBuf, int nSize, int nTimeoutMs) = 0;
    // Writes one output report, report id first. Returns the bytes written (report id included), -1 on failure.
    // May be called on another thread than ReadReport.
    virtual int WriteReport(const BYTE* pReport, int nLen) = 0;
};

// The input report as the port hands it on, from what the system read: a device without numbered reports
// gives its data without the id (0 goes in front), one with numbered reports gives the id in front already.
// nRead is the system's result (0 nothing within the time-out, below 0 failure); returns the length in pOut
// (cut to nOutSize), 0 or -1.
int InputReportFromRead(const BYTE* pRead, int nRead, bool bNumberedReports, BYTE* pOut, int nOutSize);

// Over hidapi's hidraw backend.
class CHidapiPort : public CHidPort
{
public:
    explicit CHidapiPort(bool bNumberedReports = false) : m_bNumberedReports(bNumberedReports) {}
    ~CHidapiPort() override;

    bool Open(quint16 nVendor, quint16 nProduct) override;
    void Close() override;
    bool IsOpen() const override { return m_pDevice != nullptr; }
    QString DevicePath() const override { return m_strPath; }
    int ReadReport(BYTE* pBuf, int nSize, int nTimeoutMs) override;
    int WriteReport(const BYTE* pReport, int nLen) override;

private:
    const bool m_bNumberedReports;
    hid_device* m_pDevice = nullptr;
    QString m_strPath;
};
