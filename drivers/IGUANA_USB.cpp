/*
 * Runs the USB transceiver through one reader thread that alternates between receiving and
 * sending. Send cuts the buffer into packets, puts them into a single slot and returns; SendStep
 * later writes them and records in m_bSendDone whether the device acknowledged them. While a
 * capture is set, ReceiveStep writes pulse bytes into the caller's buffer and TakeCaptured reports
 * the growth. m_csSend guards the slot and its result, m_csCapture the capture. Open questions the
 * device before the thread starts, and Close joins the thread before releasing the handle.
 */
#include "drivers/IGUANA_USB.h"

#include "drivers/Base_IO.h"
#include "drivers/RawCodecLists.h"
#include "platform/LibUsb.h"
#include "platform/MulDiv.h"
#include "platform/ProcessPriority.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{

constexpr int kEndpointOut = 0x02;
constexpr int kEndpointIn = 0x81;
constexpr int kAnswerSize = 8;
constexpr int kHeaderSize = 8;
constexpr BYTE kGetVersion = 0x01;
constexpr BYTE kGetFeatures = 0x10;
constexpr BYTE kGetPacketSize = 0x11;
constexpr BYTE kReceiverOn = 0x12;
constexpr BYTE kReceiverOff = 0x14;
constexpr BYTE kSend = 0x15;
constexpr int kDrainMs = 100;
constexpr int kVersionMs = 3000;
constexpr int kControlMs = 2000;
constexpr int kIdleReadMs = 10;
constexpr int kCaptureReadMs = 200;
constexpr int kAckReadMs = 100;
constexpr int kAckReads = 51;
constexpr int kDoneWaits = 301;
constexpr int kSlotWaits = 101;
constexpr DWORD kSendPollMs = 10;
constexpr DWORD kStopCaptureMs = 1000;
constexpr int kSilenceStart = 4; // silence packets kept after data
constexpr int kSilenceMax = 10;

// Looks at the first seven bytes, since the eighth is not kept, and ignores their top bit: seven
// bytes of 0x80 are silence, one 0x81 among them is not.
bool IsSilence(const BYTE* p, int n)
{
    BYTE bits = 0;
    for (int k = 0; k < std::min(n, 7); ++k)
        bits |= p[k];
    return (bits & 0x7F) == 0;
}

} // namespace

std::pair<BYTE, BYTE> IguanaCarrierBytes(int nDivider, BYTE nCycles)
{
    const int divider = std::clamp(nDivider, RawCodec::kIguanaMinCarrier, RawCodec::kIguanaMaxCarrier);
    const int f = MulDiv(8000000, 1, divider);
    // Half a carrier period in cycles of the device's 24 MHz clock, rounded.
    const int h = int((1.0 / f) / (1.0 / 24000000.0) * 0.5 + 0.5);
    // r makes d - 7r a multiple of 4, so the shift loses nothing. A divider of 200, if within the
    // limits, gives f = 40000 and h = 300; with nCycles 5, d is 295, r is 1, a is 6 and b is 110 -
    // 288 / 4 = 38.
    const int d = h - nCycles;
    const int r = (-d) & 3;
    const BYTE a = BYTE((4 - r) * 2);
    const BYTE b = BYTE(0x6E - (quint32(d - 7 * r) >> 2));
    return {a, b};
}

BYTE IguanaChannelMask(int nZone)
{
    // Zones 1 to 4 give 0x10, 0x20, 0x40 and 0x80; another zone selects no channel.
    return nZone >= 1 && nZone <= 4 ? BYTE(0x10 << (nZone - 1)) : 0x00;
}

std::optional<std::vector<QByteArray>> IguanaSendData(const QByteArray& buffer, int nRepeat, int nRoom)
{
    std::vector<QByteArray> packets;
    if (buffer.size() < 2)
        return packets;
    // Segments count from 1 and each runs up to and including its 0 byte; the buffer's first byte
    // is not used here.
    const int repeatSegment = BYTE(buffer[1]);
    qsizetype pos = 2;
    for (int segment = 1; pos < buffer.size(); ++segment) {
        const qsizetype end = buffer.indexOf('\0', pos);
        const qsizetype length = end < 0 ? buffer.size() - pos : end - pos + 1;
        if (length > nRoom)
            return std::nullopt; // cutting it would send another signal
        QByteArray data = buffer.mid(pos, length);
        pos += length;
        if (segment == repeatSegment && nRepeat > 0 && length > 1) {
            const QByteArray pulses = data.left(length - 1);
            int copies = 1;
            // Copies are added while they and one closing 0 fit the packet. Ten pulse bytes with
            // nRepeat 3 go out three times in a room of 31, but twice in a room of 25.
            while (copies < nRepeat && (copies + 1) * (length - 1) + 1 <= nRoom)
                ++copies;
            data = pulses.repeated(copies) + '\0';
        }
        // A segment with nothing but its 0 ends the signal, and what follows it is not sent.
        if (data.size() < 2)
            break;
        packets.push_back(data);
    }
    return packets;
}

CIGUANA_USB::CIGUANA_USB(CLibUsb& usb, IClock& clock) : m_usb(usb), m_clock(clock) {}

CIGUANA_USB::~CIGUANA_USB()
{
    Close();
}

usb01::usb_dev_handle* CIGUANA_USB::Open()
{
    Close();
    const CLibUsb::OpenResult opened = m_usb.FindAndOpen(kVendor, kProduct, kProduct);
    if (opened.status != CLibUsb::OpenStatus::Opened)
        return nullptr;
    m_hDev = opened.handle;
    // Packets left from earlier would be taken for the answer to the first question.
    Drain();
    if (!ReadDeviceInfo()) {
        m_usb.ReleaseAndClose(opened.handle);
        m_hDev = nullptr;
        return nullptr;
    }
    {
        std::lock_guard lock(m_csSend);
        // Nothing is under way on a fresh device, so the first Send need not wait.
        m_bSendDone = true;
        m_send.reset();
    }
    m_bStop = false;
    m_pReader = std::make_unique<std::thread>([this] { ReaderThread(); });
    return opened.handle;
}

void CIGUANA_USB::Close()
{
    m_bStop = true;
    m_wakeReader.Set();
    // The reader uses the handle until it has ended, so the join comes before the release. On a
    // closed device both steps are skipped.
    if (m_pReader) {
        m_pReader->join();
        m_pReader.reset();
    }
    if (usb01::usb_dev_handle* h = m_hDev.exchange(nullptr))
        m_usb.ReleaseAndClose(h);
    std::lock_guard lock(m_csSend);
    m_send.reset();
}

bool CIGUANA_USB::IsOpen() const
{
    return m_hDev != nullptr;
}

void CIGUANA_USB::Drain()
{
    BYTE scratch[kAnswerSize];
    while (m_usb.InterruptRead(m_hDev, kEndpointIn, scratch, kAnswerSize, kDrainMs) > 0) {
    }
}

int CIGUANA_USB::Control(BYTE code, BYTE* answer, int nWriteMs, int nReadMs)
{
    const BYTE packet[4] = {0x00, 0x00, 0xCD, code};
    const int written = m_usb.InterruptWrite(m_hDev, kEndpointOut, packet, sizeof packet, nWriteMs);
    if (written < 0)
        return written;
    return m_usb.InterruptRead(m_hDev, kEndpointIn, answer, kAnswerSize, nReadMs);
}

bool CIGUANA_USB::ReadDeviceInfo()
{
    BYTE answer[kAnswerSize] = {};
    m_wVersion = 0;
    // The low byte comes first: 0x07 and 0x03 give 0x0307. A shorter answer leaves the version 0.
    if (Control(kGetVersion, answer, kVersionMs, kVersionMs) >= 6)
        m_wVersion = WORD(answer[4] | (answer[5] << 8));
    if (m_wVersion <= kOldestRefused)
        return false;
    // From here on a missing answer does not fail the opening; the value concerned keeps what it
    // had.
    if (Control(kGetFeatures, answer, kControlMs, kControlMs) > 5) {
        m_abFeatures[0] = answer[4];
        m_abFeatures[1] = answer[5];
    }
    if (Control(kGetPacketSize, answer, kControlMs, kControlMs) > 4)
        m_nPacketSize = answer[4];
    if (Control(kReceiverOff, answer, kControlMs, kControlMs) >= 4 && answer[3] == kReceiverOff)
        m_bReceiving = false;
    return true;
}

int CIGUANA_USB::Send(const BYTE* p, int n, int nCarrier, int nRepeat, int nZone)
{
    if (n < 1)
        return 0;
    if (!IsOpen())
        return -1;
    // A packet size never read, or too small for a segment, sends nothing rather than a cut signal.
    std::optional<std::vector<QByteArray>> data =
        IguanaSendData(QByteArray(reinterpret_cast<const char*>(p), n), nRepeat, m_nPacketSize - kHeaderSize);
    if (!data)
        return -1;
    // Gives the previous send about 3 s to finish and then goes on regardless, since a send that
    // failed leaves the state at not done.
    for (int k = 0; k < kDoneWaits && !SendDone(); ++k)
        WaitMilliseconds(kSendPollMs, m_clock);
    for (int k = 0; k < kSlotWaits; ++k) {
        {
            std::lock_guard lock(m_csSend);
            // SendStep empties the slot before it writes, so a free slot does not mean the last
            // send is finished. Returning n means queued, not sent.
            if (!m_send) {
                m_send = PENDING_SEND{std::move(*data), nCarrier, nZone};
                m_bSendDone = false;
                m_wakeReader.Set();
                return n;
            }
        }
        WaitMilliseconds(kSendPollMs, m_clock);
    }
    return -1;
}

bool CIGUANA_USB::SendDone() const
{
    std::lock_guard lock(m_csSend);
    return m_bSendDone;
}

void CIGUANA_USB::StartCapture(BYTE* pBuffer, int nSize)
{
    // ReceiveStep holds this lock while it reads, so it cannot take the answer to the command
    // below; the call may first wait for a read in progress.
    std::lock_guard lock(m_csCapture);
    BYTE answer[kAnswerSize];
    Control(kReceiverOn, answer, kControlMs, kControlMs);
    m_pCapture = pBuffer;
    m_nCaptureSize = nSize;
    m_nCaptured = 0;
    m_nCaptureReported = 0;
    m_bReceiving = true;
}

void CIGUANA_USB::StopCapture()
{
    {
        std::lock_guard lock(m_csCapture);
        if (!m_pCapture)
            return;
        const BYTE packet[4] = {0x00, 0x00, 0xCD, kReceiverOff};
        m_usb.InterruptWrite(m_hDev, kEndpointOut, packet, sizeof packet, kControlMs);
    }
    // The lock is free during this second, so the reader can still store packets that were on
    // their way.
    WaitMilliseconds(kStopCaptureMs, m_clock);
    std::lock_guard lock(m_csCapture);
    // Once this is cleared under the lock the reader no longer writes to the buffer, and the
    // caller may use it freely.
    m_pCapture = nullptr;
    m_nCaptureSize = m_nCaptured = 0;
    m_bReceiving = false;
}

int CIGUANA_USB::TakeCaptured()
{
    std::lock_guard lock(m_csCapture);
    // With 21 bytes captured and 14 reported before, this gives 7.
    const int n = m_nCaptured - m_nCaptureReported;
    m_nCaptureReported = m_nCaptured;
    return n;
}

void CIGUANA_USB::ReaderThread()
{
    RaiseThreadPriority();
    int nData = 0, nSilence = 0;
    while (!m_bStop) {
        ReceiveStep(nData, nSilence);
        // After a send the loop goes round at once; otherwise it pauses up to 10 ms, cut short by
        // Close.
        if (!SendStep())
            m_wakeReader.Wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendPollMs),
                              [this] { return m_bStop.load(); });
    }
}

void CIGUANA_USB::ReceiveStep(int& nData, int& nSilence)
{
    BYTE scratch[kAnswerSize];
    std::lock_guard lock(m_csCapture);
    if (!m_pCapture) {
        // Packets that come outside a capture are read and dropped, so they do not pile up ahead
        // of a later answer.
        m_usb.InterruptRead(m_hDev, kEndpointIn, scratch, kAnswerSize, kIdleReadMs);
        nData = nSilence = 0;
        return;
    }
    const int room = m_nCaptureSize - m_nCaptured;
    // A packet may not fit any more, so it goes through scratch. With 550 bytes and full packets
    // the count reaches 546, four more bytes are copied, and the capture is marked full even if
    // fewer came.
    if (room <= kAnswerSize) {
        const int n = m_usb.InterruptRead(m_hDev, kEndpointIn, scratch, kAnswerSize, kCaptureReadMs);
        if (n > 0) {
            std::memcpy(m_pCapture + m_nCaptured, scratch, size_t(std::min(n, room)));
            m_nCaptured = m_nCaptureSize;
        }
        return;
    }
    BYTE* p = m_pCapture + m_nCaptured;
    const int n = m_usb.InterruptRead(m_hDev, kEndpointIn, p, kAnswerSize, kCaptureReadMs);
    // The packet already lies in the buffer, but as the count does not move, the next one
    // overwrites it. Dropped silence is discarded the same way.
    if (n <= 0 || p[0] == 0)
        return;
    const bool bSilence = IsSilence(p, n);
    // Silence before any pulse, or after a few silent packets, is not part of the signal.
    if (bSilence && (nData == 0 || nSilence >= kSilenceStart))
        return;
    m_nCaptured += n - 1; // the packet's last byte is overwritten by the next one
    if (bSilence) {
        nSilence = std::min(nSilence + 1, kSilenceMax);
    } else {
        ++nData;
        nSilence = 0;
    }
}

bool CIGUANA_USB::SendStep()
{
    std::optional<PENDING_SEND> send;
    {
        std::lock_guard lock(m_csSend);
        // Taking the packets out under the lock lets the slow USB transfers run without it, so
        // Send can queue the next signal meanwhile.
        send.swap(m_send);
    }
    if (!send)
        return false;
    const auto [a, b] = IguanaCarrierBytes(send->nCarrier, m_abFeatures[1]);
    bool bDone = true;
    for (const QByteArray& data : send->data) {
        // The length is given because the literal starts with 0 bytes and would otherwise be
        // empty. These three bytes and the five below make up kHeaderSize.
        QByteArray packet("\x00\x00\xCD", 3);
        packet += char(kSend);
        packet += char(data.size());
        packet += char(IguanaChannelMask(send->nZone));
        packet += char(a);
        packet += char(b);
        if (!WritePacket(packet + data)) {
            bDone = false;
            break;
        }
        // A missing acknowledgement marks the send as not done, yet the remaining packets still go
        // out; a failed write ends it.
        bDone = WaitForAcknowledgement() && bDone;
    }
    std::lock_guard lock(m_csSend);
    m_bSendDone = bDone;
    return true;
}

bool CIGUANA_USB::WritePacket(const QByteArray& packet)
{
    return m_usb.InterruptWrite(m_hDev, kEndpointOut, packet.constData(), int(packet.size()), kControlMs) ==
           packet.size();
}

bool CIGUANA_USB::WaitForAcknowledgement()
{
    BYTE answer[kAnswerSize];
    // Up to 51 reads of 100 ms, about 5 s. Packets other than the acknowledgement are dropped, and
    // m_bStop ends the wait early so that Close is not held up.
    for (int k = 0; k < kAckReads && !m_bStop; ++k) {
        if (m_usb.InterruptRead(m_hDev, kEndpointIn, answer, kAnswerSize, kAckReadMs) >= 4 && answer[3] == kSend)
            return true;
    }
    return false;
}
