#pragma once
// The driver of the Insteon 2414U power-line modem, used for X10 only. It keeps the X10 command driver's
// worker, decoder and receive ring and replaces the port operations: sends write each X10 byte into the
// modem's X10 register and start its transmitter with a set-bits message, once its transmitter is idle; the
// modem's X10-received messages (0x4A) are collected into uploads and handed to the worker through the
// upload dialogue, as a CM11A would give them.
//
// Threads: as CCmnd_IO; the port operations run on the worker. OnDeviceChange runs on the user-interface
// thread and closes or reopens the modem's link while the worker goes on.
#include "drivers/Cmnd_IO.h"
#include "drivers/InsteonHID.h"

#include <array>
#include <deque>

class CInstX_IO : public CCmnd_IO
{
public:
    // pPort null: the system's HID devices. A given port is not owned.
    explicit CInstX_IO(CHidPort* pPort = nullptr, IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    ~CInstX_IO() override;

    // The modem's removal closes its link, its arrival (the same device path, case ignored) reopens it.
    BOOL OnDeviceChange(UINT nEvent, DEV_BROADCAST_HDR* pHdr) override;
    // Stops the worker, then closes the link.
    DWORD Close() override;

    // The data bytes one upload holds at most.
    static constexpr int kUploadData = 8;
    // Set-bits masks of the X10 control register: OR, then AND.
    static constexpr BYTE kAddressOr = 0x80, kAddressAnd = 0xF7;
    static constexpr BYTE kFunctionOr = 0x88, kFunctionAnd = 0xDF;
    static constexpr BYTE kExtendedOr = 0xA0, kExtendedAnd = 0xF7;

protected:
    // Sends each entry's code byte (and an extended entry's three bytes after it). FALSE with the last error
    // IOSTATUS_NO_ANSWER when a byte could not be written.
    BOOL SendX10(BYTE* pEntries, int nLen) override;
    BOOL ReadPort(BYTE* pBuf, DWORD n, DWORD* pRead) override;
    // Collects the X10 bytes received into an upload; 1 when one is ready.
    DWORD GetBytesWaiting() override;
    void SetTransmitBand(BYTE) override {}
    void PurgeInput() override {}
    void AnswerClockRequest(PORT_HANDLE) override {}
    BOOL WritePort(const BYTE* pBuf, DWORD n) override;
    // Opens the modem's link; INVALID_PORT_HANDLE with IOSTATUS_PORT_OPEN_FAILED when there is no modem.
    PORT_HANDLE OpenPort(const QString& port) override;

private:
    // Waits until the modem's X10 transmitter is idle: 0, or 0xFF when it stayed busy or could not be asked.
    BYTE WaitUntilIdle();
    // Takes the answer of the given kind and length (3 tries); received X10 bytes met meanwhile are kept
    // for the receive side, anything else is dropped. Empty when none came.
    QByteArray TakeAnswer(BYTE nKind, int nLen);
    // The next X10-received message kept or waiting (nTries: looks to wait for it); false when none.
    bool NextReceived(QByteArray* pMsg, int nTries);
    void Keep(const QByteArray& msg);

    std::array<BYTE, 1 + kUploadData> m_abUpload{}; // mask, data
    BYTE m_nUploadCount = 0;
    BYTE m_bUploadReady = 0;
    BYTE m_nUploadStep = 0;        // 0 idle, 1 length next, 2 data next
    std::deque<QByteArray> m_kept; // X10-received messages met while waiting for an answer; the worker's
    CInsteonHID m_Usb;
};
