#pragma once
// The link to an Insteon 2414U power-line modem on USB HID. The modem's serial messages (each starting with
// 0x02) travel in 9-byte reports: byte 0 the report id 0, byte 1 bits 0-6 the number of data bytes (0..7) and,
// from the modem, bit 7 "clear to send"; bytes 2-8 the data. A reader thread of its own joins incoming reports
// into messages; one complete message at a time waits to be taken, the reader holding back the next.
//
// Threads: the driver's worker calls Write and TakeMessage; the user-interface thread opens and closes (also
// on the device's arrival and removal, while the worker may be writing).
#include "platform/Clock.h"
#include "platform/HidPort.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class CInsteonHID
{
public:
    static constexpr quint16 kVendor = 0x10BF;
    static constexpr quint16 kProduct = 0x0004;
    static constexpr int kReportSize = 9;
    static constexpr int kReportData = 7;
    // The longest message taken in; a longer or unknown-length one is given up there.
    static constexpr int kMaxMessage = 128;
    // An incomplete message is given up when no byte of it came for this long.
    static constexpr DWORD kMessageTimeoutMs = 500;

    enum class Assembly { More, Complete, GiveUp };
    // What the completion rule of the message's kind (its second byte) says of the bytes so far (at least 2).
    static Assembly Judge(const QByteArray& message);

    // pPort null: the system's HID devices through hidapi. A given port is not owned.
    explicit CInsteonHID(CHidPort* pPort = nullptr, IClock& clock = SystemClock());
    virtual ~CInsteonHID();
    CInsteonHID(const CInsteonHID&) = delete;
    CInsteonHID& operator=(const CInsteonHID&) = delete;

    // Finds the modem, starts the reader and sets clear to send. False when no modem opens.
    bool Open();
    // Stops the reader and closes the device; a message waiting is dropped.
    void Close();
    bool IsOpen() const;
    // The path of the modem opened last, kept after closing so that its arrival can be recognised.
    QString DevicePath() const;

    // Writes the bytes in reports of up to 7, the first once the modem is clear to send (or after about
    // 1.1 s anyway). The data bytes written, or -1 when the device is closed or a report fails.
    int Write(const BYTE* pBytes, int nLen);
    // Takes the waiting message into pOut (null: only tells its length), looking up to nTries + 1 times
    // 100 ms apart. Its length, 0 when none came.
    int TakeMessage(QByteArray* pOut, int nTries);

    // Bytes of the message being joined (for watching the reader).
    int AssemblingLength() const;

private:
    void ReaderThread();
    void OnReport(const BYTE* pReport, int nLen);
    // Gives up the message being joined when its last byte came too long ago.
    void DropStaleMessage();
    // Hands the complete message over, once the one before has been taken. False when stopping.
    bool Deliver();

    std::unique_ptr<CHidPort> m_pOwnedPort;
    CHidPort* m_pPort;
    IClock& m_clock;

    mutable std::mutex m_csPort; // the port's opening, closing and writes
    QString m_strDevicePath;

    // The reader's own.
    QByteArray m_msg;
    DWORD m_tLastByte = 0;
    std::atomic<int> m_nAssembling{0};

    std::atomic<bool> m_bClearToSend{true};
    CWakeEvent m_clearToSend;
    std::unique_ptr<std::thread> m_pReader;
    std::atomic<bool> m_bStop{false};
    CWakeEvent m_stop;

    std::mutex m_csMsg; // the waiting message
    std::condition_variable m_taken;
    QByteArray m_waiting;
    bool m_bWaiting = false;
    CWakeEvent m_messageCame;
};
