#pragma once
// The script side of the stand-in USB-UIRT vendor library: devices by name, the library's version, scripted
// transmit failures, a learned code, codes received on the library's own thread. Each entry is exported by
// the stand-in under its name and reached by the tests through their own load of it.
extern "C" {
// No devices, version 0x100, no failures, nothing recorded, nothing to learn.
void fakeuirt_reset();
void fakeuirt_set_version(unsigned version);
// A device of this name opens.
void fakeuirt_add_device(const char* name);
// The next n transmits fail.
void fakeuirt_fail_transmits(int n);
// Transmit calls made, and the one of index i: the device name, the code text, format and repeat count.
int fakeuirt_transmit_count();
int fakeuirt_transmit(int i, char* device, int deviceSize, char* text, int textSize, int* format, int* repeat);
// The last configuration set on the device, -1 when none.
int fakeuirt_config(const char* device);
// Hands the code to the device's receive callback on a thread of the library's; 0 when none is set.
int fakeuirt_receive(const char* device, const char* code);
// What a learn writes into the caller's buffer after its progress reports; empty: it learns until aborted.
void fakeuirt_set_learned(const char* text);
// Learn calls ended by the abort flag.
int fakeuirt_learns_aborted();
}
