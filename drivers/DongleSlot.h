#pragma once
// One of the application's four interface slots: its settings and the driver open on it. A driver keeps a
// pointer to its slot while it runs and reads the fields live.
#include "platform/WinTypes.h"

#include <QString>

class CBase_IO;

constexpr DWORD kDefaultTXLoBand = 206; // 8 MHz / 206 = 38.8 kHz
constexpr DWORD kDefaultTXHiBand = 144; // 8 MHz / 144 = 55.6 kHz

struct DONGLE_SLOT {
    DWORD Type = 0;              // interface type code, 0 = empty slot
    DWORD RXMode = 0;            // receive mode of the type, 0 = not listening
    QString Port;                // port or address the driver opens
    CBase_IO* pDriver = nullptr; // owned by the application; null while closed
    DWORD dwStatus = 0;          // result of the last open
    QString strFailure;          // why the last open failed, where the driver could tell more than its status
    LONG Debloom = 13;           // decoder corrections
    LONG PrePad = 18;
    LONG RXStop = 0;    // silence bytes that end a capture
    DWORD TXLoBand = 0; // carriers as dividers of 8 MHz
    DWORD TXHiBand = 0;
    DWORD RXLoCfg = 0; // receiver configuration words
    DWORD RXHiCfg = 0;
};

constexpr int kDongleSlotCount = 4;
