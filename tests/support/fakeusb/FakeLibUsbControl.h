#pragma once
// The script side of the fake libusb 0.1 library: the entry points a test calls to put devices on the bus,
// queue what they send (IN frames), read what the host wrote (OUT frames) and inject errors. Each is exported
// by the fake library under its name and reached by the tests through FakeUsbBus.
#include <cstdint>

// The library calls a failure can be scripted for.
enum FAKEUSB_OP {
    FAKEUSB_OPEN,
    FAKEUSB_SET_CONFIGURATION,
    FAKEUSB_CLAIM_INTERFACE,
    FAKEUSB_RELEASE_INTERFACE,
    FAKEUSB_CLOSE,
    FAKEUSB_CLEAR_HALT,
    FAKEUSB_INTERRUPT_READ,
    FAKEUSB_INTERRUPT_WRITE,
    FAKEUSB_DETACH_KERNEL_DRIVER,
    FAKEUSB_OP_COUNT
};

extern "C" {
// No devices, no records, no scripted failures, time scale 100; handles still open answer -19 (no device).
void fakeusb_reset();
// Plugs in a device (seen from the next usb_find_devices); IN endpoint 0x81, OUT 0x02. Returns its id (> 0).
int fakeusb_add_device(uint16_t vendor, uint16_t product);
// Unplugs it: gone from the next scan; transfers on its open handles answer -19, blocked reads end.
void fakeusb_remove_device(int device);
// Its interrupt endpoints; transfers on any other endpoint answer -22 (invalid argument).
void fakeusb_set_endpoints(int device, int inEndpoint, int outEndpoint);
// A frame the device sends on an IN endpoint; a read takes one frame (cut to the read's size).
void fakeusb_queue_in(int device, int endpoint, const void* data, int len);
// The same frame count times over, queued at once (a remote repeating a held key faster than anyone reads).
void fakeusb_queue_in_repeated(int device, int endpoint, const void* data, int len, int count);
// After each frame written to it, the device sends this frame on its IN endpoint (an acknowledgement); an
// empty frame stops it.
void fakeusb_set_write_reply(int device, const void* data, int len);
// A kernel driver holds the device's interface: setting the configuration and claiming the interface answer
// -16 (busy) until usb_detach_kernel_driver_np, which answers -61 (no data) when no driver is bound.
void fakeusb_set_kernel_driver(int device, int bound);
// OUT frames written to the device, in order: how many are recorded, and the oldest one taken (its length,
// its endpoint and time-out in ms; -1 when none).
int fakeusb_out_count(int device);
int fakeusb_take_out(int device, int* endpoint, int* timeoutMs, void* buf, int size);
// Waits until at least count OUT frames are recorded or the wait (ms) runs out; 1 when they are.
int fakeusb_wait_out(int device, int count, int waitMs);
// The next call of that kind on the device answers result (negative: an error, e.g. -110 time-out) and does
// nothing else; several are answered in order.
void fakeusb_fail_next(int device, int op, int result);
// usb_find_busses answers result from now on (0 or more: the bus count, normally 1).
void fakeusb_set_find_busses_result(int result);
// The endpoint stalls: transfers on it answer -32 (broken pipe) until usb_clear_halt.
void fakeusb_halt(int device, int endpoint);
// Calls made on the device's handles of that kind.
int fakeusb_calls(int device, int op);
// How many handles on the device are open.
int fakeusb_open_handles(int device);
// The device's read and write time-outs are waited for percent / 100 of their length (at least 1 ms).
void fakeusb_set_time_scale(int percent);
}
