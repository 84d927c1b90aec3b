#pragma once
// The USB transport of the CM15A and CM19A X10 interfaces, over libusb 0.1 (TheLibUsb): a reader thread of
// its own reads the interrupt IN endpoint and performs the writes. There is one slot for a received frame
// (the reader holds the next one back until it is taken) and one for a frame to write.
//
// Threads: the driver's worker writes and takes frames; the user-interface thread opens and closes (also
// while the worker runs, when the device is unplugged and plugged in again). Open and Close may be repeated.
#include "platform/Usb01.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CX10Usb
{
public:
    struct PROFILE {
        quint16 nProduct;    // of vendor 0x0BC7
        int nWriteTimeoutMs; // of the interrupt write
        // CM15A: the device acknowledges each frame written with a 0x55 frame, and the next write waits a
        // moment for it. CM19A: one-byte frames are dropped, a write is acknowledged once done, and a frame
        // repeated while a remote's key is held reaches the driver once.
        bool bCm19a;
    };

    explicit CX10Usb(const PROFILE& profile);
    virtual ~CX10Usb();
    CX10Usb(const CX10Usb&) = delete;
    CX10Usb& operator=(const CX10Usb&) = delete;

    // Opens the first device of the product (once more after 100 ms when that fails), with a kernel driver
    // holding it detached, and starts the reader. True when open; an open transport stays as it is.
    bool Open();
    // Stops the reader and closes the device; nothing when closed.
    void Close();
    bool IsOpen() const;
    // Writes a frame of 1..10 bytes and waits (bounded) until the reader has transferred it. Its length; 0
    // for a length outside 1..10 (nothing sent); -1 when closed, when the transfer failed, or when it did
    // not happen in time.
    int Write(const BYTE* pFrame, int nLen);
    // The waiting received frame, which is then taken; looks nTries + 1 times, 100 ms apart. Empty: none.
    QByteArray TakeFrame(int nTries);
    // The interrupt endpoints in use: 0x02 and 0x81, or 0x04 and 0x83 when the device has no 0x81.
    int OutEndpoint() const;
    int InEndpoint() const;

private:
    void ReaderMain(usb01::usb_dev_handle* hDev, int nEpIn, int nEpOut);
    // A frame read: acknowledgements noted, repeats dropped, else kept in hand.
    void OnFrameRead(const QByteArray& frame, QByteArray& inHand, QByteArray& lastHandedOver);
    bool IsOpenLocked() const { return m_hDev && !m_bStop; }

    const PROFILE m_profile;
    std::mutex m_mxOpen;   // one Open or Close at a time
    std::mutex m_mxWriter; // one Write at a time, so each waits for its own transfer
    mutable std::mutex m_mx;
    std::condition_variable m_cv; // any change of the fields below
    usb01::usb_dev_handle* m_hDev = nullptr;
    bool m_bStop = false;
    int m_nEpOut = 0x02;
    int m_nEpIn = 0x81;
    QByteArray m_frame; // received, waiting to be taken
    QByteArray m_write; // waiting to be written
    uint64_t m_nWriteSeq = 0;
    uint64_t m_nDoneSeq = 0; // the last frame the reader transferred, and its result
    int m_nDoneResult = 0;
    bool m_bWriteAcked = true;
    std::thread m_reader;
};

class CCM15A_USB : public CX10Usb
{
public:
    CCM15A_USB();
};

class CCM19A_USB : public CX10Usb
{
public:
    CCM19A_USB();
};
