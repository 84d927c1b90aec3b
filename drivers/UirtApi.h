#pragma once
// The calling contract of the USB-UIRT vendor library (libuuirtdrv.so), as the driver uses it: entry points
// bound by name at run time. A device handle is opaque; kUirtInvalidHandle is a failed open. The transmit-done
// event is an eventfd of the caller's, which the library writes to when the transmission has ended.
#include <cstdint>

namespace uirt
{

using HUIRT = void*;
inline const HUIRT kUirtInvalidHandle = reinterpret_cast<HUIRT>(~std::uintptr_t(0));

constexpr int kFormatPronto = 0x0010;

// Called on the library's own thread with each received code: 12 hexadecimal characters and a terminator.
using PFN_ReceiveCallback = void (*)(char* code, void* userData);
// Called on the learning thread with the learn's progress (0-100).
using PFN_LearnCallback = void (*)(unsigned int progress, unsigned int quality, unsigned long carrier, void* userData);

using PFN_UUIRTGetDrvInfo = int (*)(unsigned int* version);
using PFN_UUIRTOpen = HUIRT (*)();
using PFN_UUIRTOpenEx = HUIRT (*)(char* deviceName, int, void*, void*);
using PFN_UUIRTClose = int (*)(HUIRT);
using PFN_UUIRTGetUUIRTInfo = int (*)(HUIRT, void* info);
using PFN_UUIRTGetUUIRTConfig = int (*)(HUIRT, std::uint32_t* config);
using PFN_UUIRTSetUUIRTConfig = int (*)(HUIRT, std::uint32_t config);
using PFN_UUIRTSetReceiveCallback = int (*)(HUIRT, PFN_ReceiveCallback, void* userData);
using PFN_UUIRTTransmitIR = int (*)(HUIRT, char* code, int format, int repeat, int inactivityWait, int doneEvent, void*,
                                    void*);
using PFN_UUIRTLearnIR = int (*)(HUIRT, int format, char* buffer, PFN_LearnCallback, void* userData, int* abort,
                                 unsigned int param, void*, void*);

} // namespace uirt
