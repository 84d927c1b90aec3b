#include "platform/HidPort.h"

#include "platform/HotplugMonitor.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <hidapi.h>
#include <vector>

int InputReportFromRead(const BYTE* pRead, int nRead, bool bNumberedReports, BYTE* pOut, int nOutSize)
{
    if (nRead < 0 || nOutSize < 0 || (nOutSize > 0 && !pOut))
        return -1;
    if (nRead == 0 || nOutSize == 0)
        return 0;
    if (bNumberedReports) {
        const int n = std::min(nRead, nOutSize);
        std::memcpy(pOut, pRead, size_t(n));
        return n;
    }
    pOut[0] = 0;
    const int n = std::min(nRead, nOutSize - 1);
    std::memcpy(pOut + 1, pRead, size_t(n));
    return n + 1;
}

CHidapiPort::~CHidapiPort()
{
    Close();
}

// The first device that opens wins; every other device of the pair is left alone.
bool CHidapiPort::Open(quint16 nVendor, quint16 nProduct)
{
    Close();
    if (hid_init() != 0)
        return false;
    hid_device_info* list = hid_enumerate(nVendor, nProduct);
    for (hid_device_info* info = list; info && !m_pDevice; info = info->next) {
        if (!info->path)
            continue;
        m_pDevice = hid_open_path(info->path);
        if (m_pDevice) {
            const QString node = QString::fromLocal8Bit(info->path);
            m_strPath = DevicePathOfHidraw(node);
            if (m_strPath.isEmpty())
                m_strPath = node;
        }
    }
    hid_free_enumeration(list);
    return m_pDevice != nullptr;
}

void CHidapiPort::Close()
{
    if (m_pDevice)
        hid_close(m_pDevice);
    m_pDevice = nullptr;
    m_strPath.clear();
}

int CHidapiPort::ReadReport(BYTE* pBuf, int nSize, int nTimeoutMs)
{
    if (!m_pDevice || nSize <= 0)
        return -1;
    // Room for the whole report, so nothing the device sent is cut short before it is cut to nSize.
    std::vector<BYTE> read(size_t(nSize) + 64);
    const int n = hid_read_timeout(m_pDevice, read.data(), read.size(), nTimeoutMs);
    return InputReportFromRead(read.data(), n, m_bNumberedReports, pBuf, nSize);
}

// hid_write takes the report id in front, as our reports carry it.
int CHidapiPort::WriteReport(const BYTE* pReport, int nLen)
{
    if (!m_pDevice || !pReport || nLen < 1)
        return -1;
    return hid_write(m_pDevice, pReport, size_t(nLen));
}
