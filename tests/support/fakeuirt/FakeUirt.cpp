// A stand-in for the USB-UIRT vendor library with the calling contract the driver relies on, scripted by
// the tests through the fakeuirt_ entries.
#include "drivers/UirtApi.h"
#include "support/fakeuirt/FakeUirtControl.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <vector>

using namespace uirt;

namespace
{

// One open handle's state, made by UUIRTOpenEx and erased by UUIRTClose; config stays -1 until one
// is set.
struct Device {
    std::string name;
    PFN_ReceiveCallback callback = nullptr;
    void* userData = nullptr;
    int config = -1;
};

struct Transmit {
    std::string device;
    std::string text;
    int format = 0;
    int repeat = 0;
};

// The state shared by the driver's entries and the test's: mx guards the other fields, and the
// helpers below expect the caller to hold it.
struct Library {
    std::mutex mx;
    unsigned version = 0x100;
    std::vector<std::string> names;
    std::map<int, Device> open; // by handle number
    int nextHandle = 1;
    int failTransmits = 0;
    std::vector<Transmit> transmits;
    std::string learned;
    int learnsAborted = 0;
};

Library& Lib()
{
    static Library lib;
    return lib;
}

// A handle is its map key cast to a pointer, so an unknown or closed one simply isn't found and is
// never dereferenced. The returned pointer may be used only while the lock is held, as a close
// erases the entry.
Device* DeviceOf(Library& lib, HUIRT h)
{
    const auto it = lib.open.find(int(reinterpret_cast<std::intptr_t>(h)));
    return it == lib.open.end() ? nullptr : &it->second;
}

// Cuts the text to fit and always terminates it: "abcdef" with size 4 gives "abc". A size of 0 or
// less leaves the buffer untouched.
void CopyOut(const std::string& from, char* to, int size)
{
    if (size > 0)
        std::snprintf(to, size_t(size), "%s", from.c_str());
}

} // namespace

extern "C" {

int UUIRTGetDrvInfo(unsigned int* version)
{
    std::lock_guard lock(Lib().mx);
    *version = Lib().version;
    return 1;
}

HUIRT UUIRTOpen()
{
    return kUirtInvalidHandle;
}

HUIRT UUIRTOpenEx(char* deviceName, int, void*, void*)
{
    Library& lib = Lib();
    std::lock_guard lock(lib.mx);
    for (const std::string& name : lib.names) {
        if (name == deviceName) {
            // Each open gets a new number and a fresh entry, even for a name that is open already.
            const int h = lib.nextHandle++;
            lib.open[h].name = name;
            return reinterpret_cast<HUIRT>(std::intptr_t(h));
        }
    }
    return kUirtInvalidHandle;
}

int UUIRTClose(HUIRT h)
{
    std::lock_guard lock(Lib().mx);
    return Lib().open.erase(int(reinterpret_cast<std::intptr_t>(h))) ? 1 : 0;
}

int UUIRTGetUUIRTInfo(HUIRT, void*)
{
    return 1;
}

int UUIRTGetUUIRTConfig(HUIRT h, std::uint32_t* config)
{
    std::lock_guard lock(Lib().mx);
    Device* d = DeviceOf(Lib(), h);
    *config = d ? std::uint32_t(d->config) : 0;
    return d != nullptr;
}

int UUIRTSetUUIRTConfig(HUIRT h, std::uint32_t config)
{
    std::lock_guard lock(Lib().mx);
    Device* d = DeviceOf(Lib(), h);
    if (d)
        d->config = int(config);
    return d != nullptr;
}

int UUIRTSetReceiveCallback(HUIRT h, PFN_ReceiveCallback callback, void* userData)
{
    std::lock_guard lock(Lib().mx);
    Device* d = DeviceOf(Lib(), h);
    if (!d)
        return 0;
    d->callback = callback;
    d->userData = userData;
    return 1;
}

int UUIRTTransmitIR(HUIRT h, char* code, int format, int repeat, int, int doneEvent, void*, void*)
{
    Library& lib = Lib();
    std::lock_guard lock(lib.mx);
    Device* d = DeviceOf(lib, h);
    if (!d)
        return 0;
    // Recorded before the failure check, so failed transmits count too: after
    // fakeuirt_fail_transmits(1), two calls leave a count of 2, with the first answering 0. Only a
    // successful one signals doneEvent.
    lib.transmits.push_back({d->name, code, format, repeat});
    if (lib.failTransmits > 0) {
        --lib.failTransmits;
        return 0;
    }
    eventfd_write(doneEvent, 1);
    return 1;
}

int UUIRTLearnIR(HUIRT, int, char* buffer, PFN_LearnCallback progress, void* userData, int* abort, unsigned int, void*,
                 void*)
{
    // Copied so that the lock is free while the callback runs and the loops sleep. A text set
    // after this point does not reach a learn already running.
    std::string learned;
    {
        std::lock_guard lock(Lib().mx);
        learned = Lib().learned;
    }
    // Reports 0, 25, 50, 75 and 100 with 2 ms between them. The abort flag is read atomically
    // before each report because another thread may set it.
    for (unsigned step = 0; step <= 100 && !__atomic_load_n(abort, __ATOMIC_SEQ_CST); step += 25) {
        progress(step, 0, 0, userData);
        if (step < 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    while (learned.empty() && !__atomic_load_n(abort, __ATOMIC_SEQ_CST))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (__atomic_load_n(abort, __ATOMIC_SEQ_CST)) {
        std::lock_guard lock(Lib().mx);
        ++Lib().learnsAborted;
        return 0;
    }
    // Copies the terminating zero as well; no size is passed, so the caller's buffer must have
    // room for the whole text.
    std::memcpy(buffer, learned.c_str(), learned.size() + 1);
    return 1;
}

void fakeuirt_reset()
{
    // nextHandle is left running, so a handle from before the reset cannot match a device opened
    // after it.
    Library& lib = Lib();
    std::lock_guard lock(lib.mx);
    lib.version = 0x100;
    lib.names.clear();
    lib.open.clear();
    lib.failTransmits = 0;
    lib.transmits.clear();
    lib.learned.clear();
    lib.learnsAborted = 0;
}

void fakeuirt_set_version(unsigned version)
{
    std::lock_guard lock(Lib().mx);
    Lib().version = version;
}

void fakeuirt_add_device(const char* name)
{
    std::lock_guard lock(Lib().mx);
    Lib().names.emplace_back(name);
}

void fakeuirt_fail_transmits(int n)
{
    std::lock_guard lock(Lib().mx);
    Lib().failTransmits = n;
}

int fakeuirt_transmit_count()
{
    std::lock_guard lock(Lib().mx);
    return int(Lib().transmits.size());
}

int fakeuirt_transmit(int i, char* device, int deviceSize, char* text, int textSize, int* format, int* repeat)
{
    std::lock_guard lock(Lib().mx);
    // An index out of range leaves the output arguments unwritten.
    if (i < 0 || i >= int(Lib().transmits.size()))
        return 0;
    const Transmit& t = Lib().transmits[size_t(i)];
    CopyOut(t.device, device, deviceSize);
    CopyOut(t.text, text, textSize);
    *format = t.format;
    *repeat = t.repeat;
    return 1;
}

int fakeuirt_config(const char* device)
{
    std::lock_guard lock(Lib().mx);
    // With several handles open on one name, the lowest number answers here, while
    // fakeuirt_receive uses the highest.
    for (const auto& [h, d] : Lib().open)
        if (d.name == device)
            return d.config;
    return -1;
}

int fakeuirt_receive(const char* device, const char* code)
{
    // The callback is fetched under the lock but called without it, so it can call back into the
    // library without a deadlock.
    PFN_ReceiveCallback callback = nullptr;
    void* userData = nullptr;
    {
        std::lock_guard lock(Lib().mx);
        for (const auto& [h, d] : Lib().open)
            if (d.name == device) {
                callback = d.callback;
                userData = d.userData;
            }
    }
    if (!callback)
        return 0;
    std::string text(code);
    // The join makes the delivery synchronous: the callback has returned by the time the test goes
    // on, and text outlives its use.
    std::thread([&] { callback(text.data(), userData); }).join();
    return 1;
}

void fakeuirt_set_learned(const char* text)
{
    std::lock_guard lock(Lib().mx);
    Lib().learned = text;
}

int fakeuirt_learns_aborted()
{
    std::lock_guard lock(Lib().mx);
    return Lib().learnsAborted;
}
}
