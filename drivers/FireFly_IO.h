#pragma once
// The driver of the Firefly RF receiver (interface type 7) on USB through libusb 0.1. It only receives: each
// key press gives two codes, the press (bit 4 of byte 2 set) when its first report arrives, and the release
// (bit 4 clear) at the first poll without a valid report. A send does nothing and counts as sent.
//
// Reports (interrupt IN 0x81): byte 0 0x14; byte 1 bit 7 the toggle, which changes with every new press,
// bits 0-6 a check; byte 2 the key (bit 7 ignored); byte 3 the channel in its high nibble, low nibble 0. A
// report that fails the check counts as silence. The remote repeats its report while a key is held; repeats
// are ignored until the toggle of that channel changes.
//
// Code handed over (4 bytes): 0x04, 0x00, the channel (bits 0-3) with 0x10 on a press, the key.
//
// The device is set up at the first poll after each open (two commands on interrupt OUT 0x02); the worker,
// which does all USB traffic, closes it as it ends.
#include "drivers/Class2_IO.h"
#include "platform/Usb01.h"

#include <array>

class CLibUsb;

class CFireFly_IO : public CClass2_IO
{
public:
    static constexpr quint16 kVendor = 0x0BC7;
    static constexpr quint16 kProductFirst = 5;
    static constexpr quint16 kProductLast = 10;
    static constexpr int kOpenAttempts = 4;
    static constexpr DWORD kOpenRetryMs = 2000;
    static constexpr int kChannels = 16;

    // usb: the library to reach the device through (the program's own copy by default).
    explicit CFireFly_IO(CLibUsb* pUsb = nullptr, IClock& clock = SystemClock(), ITimerService* pTimers = nullptr);
    ~CFireFly_IO() override;

protected:
    // Nothing to send to: TRUE.
    BOOL Transmit(const BYTE* pCode, int nLen) override;
    // Hands over the ready code: only for a request of exactly 4 bytes (read and idle value 4).
    BOOL ReadCode(BYTE* pBuf, int n, DWORD* pRead, DWORD* pIdle) override;
    // Sets the device up when it has not been yet, then 4 when a code is ready, else reads one report
    // (100 ms at most) and answers 4 when it gave a press or ended one, else 0.
    DWORD GetBytesWaiting() override;
    void InitDevice() override;
    void CloseTransport() override;
    // Up to four attempts 2000 ms apart while no Firefly is found (IOSTATUS_PORT_OPEN_FAILED); one that
    // cannot be configured or claimed gives IOSTATUS_INIT_FAILED at once.
    PORT_HANDLE OpenPort(const QString& strPort) override;

private:
    enum : int { READ_INIT = -1, READ_NOTHING = 0, READ_CODE = 4 };
    using Code = std::array<BYTE, 4>;

    // What a valid report of nRead bytes in m_abReport gives: READ_CODE (a press, or the release of the
    // channel's previous key) or READ_NOTHING (a repeat of a held key).
    int TakeReport();
    // The first channel whose release is still to be delivered becomes ready.
    int ReadyRelease();
    int MakeReady(int nChannel);

    CLibUsb& m_usb;
    usb01::usb_dev_handle* m_pDevice = nullptr;
    std::array<BYTE, 100> m_abReport{};
    int m_nReadState = READ_INIT;
    std::array<BYTE, kChannels> m_abToggle;
    std::array<Code, kChannels> m_aCodes{};
    std::array<bool, kChannels> m_abHeld{};
    int m_nReady = -1;
};
