#pragma once
// A COM port on a Linux serial device node (termios). Only nodes of serial tty drivers (and pseudo-terminal
// slaves, which tests use as the device) are opened, always without becoming the controlling terminal and
// with exclusive access. All I/O waits by poll within the port's time-outs, so no call blocks unless the
// write time-outs ask for it. One thread uses a port at a time.
//
// Error codes (Open's result and LastError()):
//   ERROR_FILE_NOT_FOUND     no such port name, no node at the path, or the node is not a serial device
//   ERROR_ACCESS_DENIED      no permission, or another user holds the port (lock or exclusive mode)
//   ERROR_INVALID_HANDLE     the port is not open
//   ERROR_INVALID_PARAMETER  a speed the line cannot take
//   ERROR_GEN_FAILURE        any other failure, including a device that went away under a read or write
#include "platform/WinError.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <array>

class CRegistryKey;

// Total time-outs of one read or write: multiplier × bytes asked for + constant, in milliseconds.
struct SerialTimeouts {
    DWORD readMultiplierMs = 0;
    DWORD readConstantMs = 0;
    DWORD writeMultiplierMs = 0;
    DWORD writeConstantMs = 0;
};

class CSerialPort
{
public:
    enum class FlowControl { None, RtsCts };
    enum Queue : unsigned { Input = 1, Output = 2 };

    CSerialPort() = default;
    // Closes the port when this object opened one.
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // The device path of a port name as a dongle slot gives it: "COM<n>" (any case, n from 1) is the
    // registry string ComPort<n> of the key when set and not empty, else /dev/ttyUSB<n-1>; an absolute path
    // is itself. Empty for any other name.
    static QString DevicePath(const QString& portName, const CRegistryKey& key);

    // Opens the port of a name (DevicePath) or the node at a path; 0 or an error code. The line settings
    // stay as found until SetLine. Opening an open port closes it first.
    DWORD Open(const QString& portName, const CRegistryKey& key);
    DWORD OpenPath(const QString& path);
    bool IsOpen() const { return m_fd >= 0; }
    // Whether a call found the device gone (hung up, unplugged, or failing with I/O errors): the port is of no
    // more use until it is closed and opened again. Cleared by Open and Close.
    bool IsLost() const { return m_bLost; }
    // Releases exclusive mode and the lock and closes what Open opened; nothing when not open.
    void Close();
    // The error of the last call that failed (0 before any).
    DWORD LastError() const { return m_lastError; }

    // Raw 8-bit bytes, no parity, one stop bit, no XON/XOFF, modem status lines ignored, at the given speed
    // in baud, with RTS/CTS handshake or none.
    bool SetLine(DWORD baud, FlowControl flow = FlowControl::None);
    const SerialTimeouts& Timeouts() const { return m_timeouts; }
    void SetTimeouts(const SerialTimeouts& timeouts) { m_timeouts = timeouts; }

    // Reads up to size bytes, waiting until all came or the read time-out ran out; a read time-out of 0
    // takes only what is waiting. True with what arrived (possibly nothing) on a time-out; false when the
    // device failed or went away, with the bytes read before that in read.
    bool Read(BYTE* buffer, DWORD size, DWORD& read);
    // Writes, waiting while the device does not take the bytes until the write time-out ran out (a write
    // time-out of 0 waits as long as it takes). True with the bytes written, fewer on a time-out.
    bool Write(const BYTE* data, DWORD size, DWORD& written);
    // True when every byte was written.
    bool Write(const QByteArray& data);

    // Bytes received and not yet read.
    DWORD BytesWaiting();
    // Line errors (CE_... bits) since the last call, and the bytes waiting. A device that keeps no error
    // counters (a pseudo-terminal, many USB adapters) reports none.
    bool ClearErrors(DWORD& errors, DWORD& waiting);
    // Drops the bytes received and not read (Input) and/or written and not yet sent (Output).
    bool Discard(unsigned queues);
    // Waits until every byte written has been sent.
    bool Drain();

    // Modem control lines and break. A port without modem lines (a pseudo-terminal) takes these as done.
    bool SetDtr(bool on);
    bool SetRts(bool on);
    bool ClearBreak();

private:
    using ErrorCounts = std::array<int, 5>; // overrun of the buffer, overrun, parity, frame, break
    enum class Wait { Ready, TimedOut, HungUp };

    DWORD Refuse(DWORD error);
    DWORD RefuseErrno(int error);
    bool Fail(DWORD error);
    bool FailErrno();
    bool FailLost();
    bool Control(unsigned long request, const void* argument);
    ErrorCounts ReadErrorCounts() const;
    Wait WaitReady(short events, qint64 deadlineMs) const;

    int m_fd = -1;
    DWORD m_lastError = ERROR_SUCCESS;
    bool m_bLost = false;
    SerialTimeouts m_timeouts;
    ErrorCounts m_errorCounts{};
};

// Line error bits of ClearErrors, as the Win32 communications API numbers them.
constexpr DWORD CE_RXOVER = 0x1;
constexpr DWORD CE_OVERRUN = 0x2;
constexpr DWORD CE_RXPARITY = 0x4;
constexpr DWORD CE_FRAME = 0x8;
constexpr DWORD CE_BREAK = 0x10;

// True when the node major:minor belongs to a serial or pseudo-terminal slave driver of the kernel's tty
// driver table (the text of /proc/tty/drivers).
bool IsSerialTtyNode(const QByteArray& driverTable, unsigned major, unsigned minor);
