#pragma once
// The USB side of an IguanaWorks IR transceiver (vendor 0x1781, product 0x0938) on libusb 0.1: opening with
// the firmware gate, control packets, and one reader thread that does the USB traffic once open: it fills
// the capture buffer while learning and writes the one waiting send in packets, each acknowledged.
//
// Packets: control 00 00 CD code (to endpoint 0x02), answered by 8 bytes on 0x81 whose byte 3 repeats the
// code; a send packet 00 00 CD 15, data length, channel mask, two carrier bytes, then the data.
#include "platform/Clock.h"
#include "platform/Usb01.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class CLibUsb;

// The two carrier bytes of a send packet for a carrier divider of 8 MHz (held to the range the encoder
// clamps to) and the device's cycle count (its second feature byte).
std::pair<BYTE, BYTE> IguanaCarrierBytes(int nDivider, BYTE nCycles);
// The channel mask of a zone: 1 to 4 one output each, anything else all outputs.
BYTE IguanaChannelMask(int nZone);
// The data of each send packet for the encoder's buffer (segment count, repeat segment, zero-ended
// segments): one packet a segment, the repeat segment's copies packed into its packet while they fit.
// Nothing when a segment does not fit a packet's data room.
std::optional<std::vector<QByteArray>> IguanaSendData(const QByteArray& buffer, int nRepeat, int nRoom);

class CIGUANA_USB
{
public:
    static constexpr quint16 kVendor = 0x1781;
    static constexpr quint16 kProduct = 0x0938;
    // Firmware of this version or older cannot be used.
    static constexpr WORD kOldestRefused = 0x0305;

    CIGUANA_USB(CLibUsb& usb, IClock& clock);
    virtual ~CIGUANA_USB();
    CIGUANA_USB(const CIGUANA_USB&) = delete;
    CIGUANA_USB& operator=(const CIGUANA_USB&) = delete;

    // Opens the device and starts the reader; null when there is none or its firmware is too old.
    usb01::usb_dev_handle* Open();
    // Stops the reader and closes the device.
    void Close();
    bool IsOpen() const;
    // Hands a send to the reader once the previous one is done (or about 3 s have passed): its length; 0 for
    // an empty buffer; -1 when closed, when the buffer cannot be sent in this device's packets, or when the
    // reader still holds the previous send after about 1 s.
    int Send(const BYTE* p, int n, int nCarrier, int nRepeat, int nZone);
    // The receiver on, the reader writing into the buffer (size bytes) from its start / the receiver off.
    void StartCapture(BYTE* pBuffer, int nSize);
    void StopCapture();
    // Bytes the reader has captured since the last call.
    int TakeCaptured();

    WORD Version() const { return m_wVersion; }
    int PacketSize() const { return m_nPacketSize; }
    // Every packet of the last send was written and acknowledged.
    bool SendDone() const;

private:
    struct PENDING_SEND {
        std::vector<QByteArray> data;
        int nCarrier = 210;
        int nZone = 0;
    };

    // Writes a control packet and reads its answer: the answer's length, or an error.
    int Control(BYTE code, BYTE* answer, int nWriteMs, int nReadMs);
    void Drain();
    bool ReadDeviceInfo();
    void ReaderThread();
    void ReceiveStep(int& nData, int& nSilence);
    // True when a send was waiting.
    bool SendStep();
    bool WritePacket(const QByteArray& packet);
    bool WaitForAcknowledgement();

    CLibUsb& m_usb;
    IClock& m_clock;
    std::unique_ptr<std::thread> m_pReader;
    std::atomic<usb01::usb_dev_handle*> m_hDev{nullptr};
    std::atomic<bool> m_bStop{false};

    std::mutex m_csCapture;
    BYTE* m_pCapture = nullptr;
    int m_nCaptureSize = 0;
    int m_nCaptured = 0;
    int m_nCaptureReported = 0;
    bool m_bReceiving = false;

    mutable std::mutex m_csSend;
    std::optional<PENDING_SEND> m_send;
    bool m_bSendDone = true;
    CWakeEvent m_wakeReader;

    WORD m_wVersion = 0;
    BYTE m_abFeatures[2] = {0x02, 0x41};
    int m_nPacketSize = 0;
};
