// A stand-in for libusb 0.1 with a scripted bus: the program's binding loads it as it loads the real library
// and walks its bus and device lists, which have the real layout.
#include "platform/Usb01.h"
#include "support/fakeusb/FakeLibUsbControl.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using namespace usb01;

namespace
{
// Negated Linux errno values, the way libusb 0.1 reports errors.
constexpr int kBusy = -16;
constexpr int kNoDevice = -19;
constexpr int kInvalid = -22;
constexpr int kPipe = -32;
constexpr int kNoData = -61;
constexpr int kTimedOut = -110;

struct Frame {
    int endpoint = 0;
    int timeoutMs = 0;
    std::vector<char> bytes;
};

// What the script set up for one device and what the host did to it. It stays in the map after an
// unplug, with present false, so its records can still be read.
struct Device {
    uint16_t vendor = 0;
    uint16_t product = 0;
    bool present = true;
    int inEndpoint = 0x81;
    int outEndpoint = 0x02;
    std::map<int, std::deque<std::vector<char>>> in; // by endpoint
    std::deque<Frame> out;
    std::deque<int> failures[FAKEUSB_OP_COUNT];
    int calls[FAKEUSB_OP_COUNT] = {};
    std::vector<int> halted;
    int openHandles = 0;
    bool kernelDriver = false;
    std::vector<char> writeReply;
    usb_device* listed = nullptr; // its entry in the device list, while present
};

// All state of the fake bus, guarded by mx. Blocked reads and fakeusb_wait_out sleep on changed,
// so code that alters what they wait for has to notify it.
struct Bus {
    std::mutex mx;
    std::condition_variable changed;
    std::map<int, Device> devices;
    // Not set back by a reset, so ids are not handed out twice.
    int nextId = 1;
    int findBussesResult = 1;
    int timeScale = 100;
    // The lists handed out are kept until the library goes, so a walk never meets freed memory.
    std::deque<std::unique_ptr<usb_device>> deviceEntries;
    usb_bus bus{};
    int generation = 0; // handles from before a reset are stale
};

Bus& TheBus()
{
    static Bus bus;
    return bus;
}

} // namespace

// Holds an id and a generation rather than a pointer to the device, so a handle that outlives its
// device is detected by lookup instead of reaching freed memory.
struct usb01::usb_dev_handle {
    int device = 0;
    int generation = 0;
};

namespace
{
// The device of an open handle, or null when it is unplugged or from before a reset.
Device* DeviceOf(Bus& b, usb_dev_handle* h)
{
    if (!h || h->generation != b.generation)
        return nullptr;
    auto it = b.devices.find(h->device);
    return it != b.devices.end() && it->second.present ? &it->second : nullptr;
}

// Counts the call and answers a scripted failure when one is queued.
bool Scripted(Device& d, int op, int* result)
{
    // Counted before the queue is looked at, so calls answered by a scripted result are included
    // in fakeusb_calls.
    ++d.calls[op];
    if (d.failures[op].empty())
        return false;
    *result = d.failures[op].front();
    d.failures[op].pop_front();
    return true;
}

// Counts a call on the handle's device and answers -19 without one, a scripted answer when one is queued,
// else what f does with the device.
template <typename F> int DeviceCall(usb_dev_handle* h, int op, F f)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mx);
    Device* d = DeviceOf(b, h);
    if (!d)
        return kNoDevice;
    int result = 0;
    // f runs with the bus lock held and must not take it again.
    return Scripted(*d, op, &result) ? result : f(*d);
}

// A call that answers 0, or whileKernelDriver while a kernel driver holds the interface.
int SimpleCall(usb_dev_handle* h, int op, int whileKernelDriver = 0)
{
    return DeviceCall(h, op, [&](Device& d) { return d.kernelDriver ? whileKernelDriver : 0; });
}

bool Halted(const Device& d, int endpoint)
{
    return std::find(d.halted.begin(), d.halted.end(), endpoint) != d.halted.end();
}

// The checks a transfer makes first: the device is there, no answer is scripted, the endpoint is the device's
// own for that direction and not stalled. Answers the device to go on with, or null with *result set.
Device* StartTransfer(Bus& b, usb_dev_handle* h, int op, int endpoint, int size, int* result)
{
    Device* d = DeviceOf(b, h);
    *result = kNoDevice;
    // Scripted overwrites *result only when it has an answer; otherwise the no-device value set
    // above stands.
    if (!d || Scripted(*d, op, result))
        return nullptr;
    // Any operation other than the interrupt read is checked against the OUT endpoint. A wrong
    // endpoint or negative size answers -22 even when that endpoint is stalled; -32 is for the
    // right one. *result holds -32 on success too, so callers use it only after a null return.
    const int own = op == FAKEUSB_INTERRUPT_READ ? d->inEndpoint : d->outEndpoint;
    *result = endpoint != own || size < 0 ? kInvalid : kPipe;
    return endpoint == own && size >= 0 && !Halted(*d, endpoint) ? d : nullptr;
}

std::chrono::steady_clock::time_point Deadline(const Bus& b, int timeoutMs)
{
    // A time-out of 500 ms at scale 10 becomes 50 ms, and at scale 0 it becomes 1 ms. The product
    // is formed in long long so that large time-outs do not overflow an int.
    const auto scaled = std::max<long long>(1, (long long)timeoutMs * b.timeScale / 100);
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled);
}

// Finds unplugged devices too, unlike DeviceOf, which lets a test inspect a device after removing
// it. The caller holds the bus lock.
Device* Find(Bus& b, int device)
{
    auto it = b.devices.find(device);
    return it == b.devices.end() ? nullptr : &it->second;
}

// Runs f on the device under the bus lock and wakes every waiting read; answers fallback when there is none.
template <typename F> int WithDevice(int device, int fallback, F f)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mx);
    Device* d = Find(b, device);
    // The result goes through int, so a lambda may return a bool or a count alike.
    const int result = d ? int(f(*d)) : fallback;
    b.changed.notify_all();
    return result;
}
} // namespace

extern "C" {
usb_bus* usb_busses = nullptr;

void usb_init() {}

int usb_find_busses()
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mx);
    if (b.findBussesResult >= 0)
        std::strcpy(b.bus.dirname, "001");
    return b.findBussesResult;
}

// Rebuilds the device list from the devices present; answers how many came or went.
int usb_find_devices()
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mx);
    int changes = 0;
    usb_device* first = nullptr;
    usb_device* last = nullptr;
    // The map is ordered by id, so the list is in plug-in order. Two new devices give 2 changes, a
    // second scan 0, and a scan after unplugging one of them 1.
    for (auto& [id, d] : b.devices) {
        if (!d.present) {
            if (d.listed) {
                d.listed = nullptr;
                ++changes;
            }
            continue;
        }
        // An entry is made once and reused by later scans, so a usb_device pointer the host kept
        // still identifies its device in usb_open.
        if (!d.listed) {
            auto entry = std::make_unique<usb_device>();
            std::memset(entry.get(), 0, sizeof(usb_device));
            // Id 7 becomes "007".
            std::snprintf(entry->filename, sizeof entry->filename, "%03d", id);
            entry->descriptor.bLength = 18;
            entry->descriptor.bDescriptorType = 1;
            entry->descriptor.idVendor = d.vendor;
            entry->descriptor.idProduct = d.product;
            entry->descriptor.bNumConfigurations = 1;
            entry->devnum = uint8_t(id);
            d.listed = entry.get();
            b.deviceEntries.push_back(std::move(entry));
            ++changes;
        }
        // The links are set afresh on each scan, which closes the gap an unplugged device leaves.
        d.listed->bus = &b.bus;
        d.listed->prev = last;
        d.listed->next = nullptr;
        if (last)
            last->next = d.listed;
        else
            first = d.listed;
        last = d.listed;
    }
    b.bus.devices = first;
    // Stays null until the first scan, so a host that walks the buses without scanning finds none.
    usb_busses = &b.bus;
    return changes;
}

usb_bus* usb_get_busses()
{
    return usb_busses;
}

usb_dev_handle* usb_open(usb_device* dev)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mx);
    if (!dev)
        return nullptr;
    for (auto& [id, d] : b.devices) {
        // Matched by the entry's address: a device not yet scanned has no entry, and one unplugged
        // since the scan is refused.
        if (d.listed != dev || !d.present)
            continue;
        int result = 0;
        // Only a negative scripted answer makes the open fail; zero or more is used up and the
        // open goes ahead.
        if (Scripted(d, FAKEUSB_OPEN, &result) && result < 0)
            return nullptr;
        ++d.openHandles;
        // The caller owns the handle until usb_close deletes it.
        return new usb_dev_handle{id, b.generation};
    }
    return nullptr;
}

int usb_close(usb_dev_handle* h)
{
    if (!h)
        return kInvalid;
    Bus& b = TheBus();
    int result = 0;
    {
        std::lock_guard lock(b.mx);
        // A handle from before a reset has no device to account for, but is still deleted below.
        if (h->generation == b.generation) {
            // Looks the device up with Find, so closing a handle after an unplug still lowers the
            // count of open handles.
            if (Device* d = Find(b, h->device)) {
                // A scripted result changes only the answer; the handle is closed and freed all
                // the same.
                Scripted(*d, FAKEUSB_CLOSE, &result);
                --d->openHandles;
            }
        }
    }
    delete h;
    return result;
}

int usb_set_configuration(usb_dev_handle* h, int)
{
    return SimpleCall(h, FAKEUSB_SET_CONFIGURATION, kBusy);
}

int usb_claim_interface(usb_dev_handle* h, int)
{
    return SimpleCall(h, FAKEUSB_CLAIM_INTERFACE, kBusy);
}

int usb_detach_kernel_driver_np(usb_dev_handle* h, int)
{
    // The first call unbinds the driver and answers 0; a second finds none and answers -61.
    return DeviceCall(h, FAKEUSB_DETACH_KERNEL_DRIVER,
                      [](Device& d) { return std::exchange(d.kernelDriver, false) ? 0 : kNoData; });
}

int usb_release_interface(usb_dev_handle* h, int)
{
    return SimpleCall(h, FAKEUSB_RELEASE_INTERFACE);
}

int usb_clear_halt(usb_dev_handle* h, unsigned int endpoint)
{
    return DeviceCall(h, FAKEUSB_CLEAR_HALT, [&](Device& d) {
        // Clearing an endpoint that isn't stalled also answers 0.
        std::erase(d.halted, int(endpoint));
        return 0;
    });
}

int usb_interrupt_write(usb_dev_handle* h, int endpoint, const char* bytes, int size, int timeout)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mx);
    int result = 0;
    Device* d = StartTransfer(b, h, FAKEUSB_INTERRUPT_WRITE, endpoint, size, &result);
    if (!d)
        return result;
    // The time-out is recorded as passed, without the time scale, and the write itself never
    // waits.
    d->out.push_back(Frame{endpoint, timeout, std::vector<char>(bytes, bytes + size)});
    if (!d->writeReply.empty())
        d->in[d->inEndpoint].push_back(d->writeReply);
    // Wakes a read blocked on the reply as well as a test in fakeusb_wait_out.
    b.changed.notify_all();
    return size;
}

// Blocks until a frame is queued on the endpoint, the device goes, or the time-out (0: none) runs out.
int usb_interrupt_read(usb_dev_handle* h, int endpoint, char* bytes, int size, int timeout)
{
    Bus& b = TheBus();
    std::unique_lock lock(b.mx);
    int result = 0;
    // The device pointer is not kept, because the wait below releases the lock and a reset may
    // erase the device meanwhile.
    if (!StartTransfer(b, h, FAKEUSB_INTERRUPT_READ, endpoint, size, &result))
        return result;
    // Fixed once before the loop, so wake-ups meant for other waiters do not lengthen the
    // time-out.
    const auto deadline = Deadline(b, timeout);
    for (;;) {
        // Everything is checked again after each wake-up, as changed serves all devices and may
        // also wake without a cause.
        Device* d = DeviceOf(b, h);
        if (!d)
            return kNoDevice;
        // Comes before the queue, so frames on a stalled endpoint stay queued until the halt is
        // cleared.
        if (Halted(*d, endpoint))
            return kPipe;
        auto& queue = d->in[endpoint];
        if (!queue.empty()) {
            const std::vector<char> frame = std::move(queue.front());
            queue.pop_front();
            // The whole frame has left the queue: reading 8 bytes with size 5 returns 5 and drops
            // the other 3.
            const int n = std::min<int>(size, int(frame.size()));
            std::memcpy(bytes, frame.data(), size_t(n));
            return n;
        }
        if (timeout == 0)
            b.changed.wait(lock);
        else if (b.changed.wait_until(lock, deadline) == std::cv_status::timeout)
            return kTimedOut;
    }
}

char* usb_strerror()
{
    static char text[] = "fake libusb error";
    return text;
}

// The script side.

void fakeusb_reset()
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mx);
    b.devices.clear();
    b.findBussesResult = 1;
    b.timeScale = 100;
    b.bus.devices = nullptr;
    // Makes older handles stale; reads blocked on them wake up, fail the generation check and
    // answer -19. The device entries are kept, as the host may still hold pointers to them.
    ++b.generation;
    b.changed.notify_all();
}

int fakeusb_add_device(uint16_t vendor, uint16_t product)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mx);
    const int id = b.nextId++;
    Device& d = b.devices[id];
    d.vendor = vendor;
    d.product = product;
    return id;
}

void fakeusb_remove_device(int device)
{
    // Only marks the device; the next scan drops it from the list and counts the change.
    WithDevice(device, 0, [](Device& d) { return d.present = false; });
}

void fakeusb_set_endpoints(int device, int inEndpoint, int outEndpoint)
{
    WithDevice(device, 0, [&](Device& d) {
        d.inEndpoint = inEndpoint;
        return d.outEndpoint = outEndpoint;
    });
}

void fakeusb_queue_in(int device, int endpoint, const void* data, int len)
{
    const char* p = static_cast<const char*>(data);
    WithDevice(device, 0, [&](Device& d) {
        // A negative length counts as 0 and queues an empty frame, which a read returns as 0
        // bytes.
        d.in[endpoint].emplace_back(p, p + std::max(len, 0));
        return 0;
    });
}

void fakeusb_queue_in_repeated(int device, int endpoint, const void* data, int len, int count)
{
    const char* p = static_cast<const char*>(data);
    WithDevice(device, 0, [&](Device& d) {
        // All the frames go in under one lock, so no reader can take the first before the last is
        // queued.
        for (int k = 0; k < count; ++k)
            d.in[endpoint].emplace_back(p, p + std::max(len, 0));
        return 0;
    });
}

void fakeusb_set_write_reply(int device, const void* data, int len)
{
    const char* p = static_cast<const char*>(data);
    WithDevice(device, 0, [&](Device& d) {
        d.writeReply.assign(p, p + std::max(len, 0));
        return 0;
    });
}

void fakeusb_set_kernel_driver(int device, int bound)
{
    WithDevice(device, 0, [&](Device& d) { return d.kernelDriver = bound != 0; });
}

int fakeusb_out_count(int device)
{
    return WithDevice(device, 0, [](Device& d) { return int(d.out.size()); });
}

int fakeusb_take_out(int device, int* endpoint, int* timeoutMs, void* buf, int size)
{
    return WithDevice(device, -1, [&](Device& d) {
        // Shares its -1 with an unknown device.
        if (d.out.empty())
            return -1;
        const Frame frame = std::move(d.out.front());
        d.out.pop_front();
        if (endpoint)
            *endpoint = frame.endpoint;
        if (timeoutMs)
            *timeoutMs = frame.timeoutMs;
        // Copies what fits but returns the full length: an 8-byte frame with size 4 gives 4 bytes
        // and the answer 8. The frame is removed either way.
        const int n = std::min<int>(size, int(frame.bytes.size()));
        if (n > 0)
            std::memcpy(buf, frame.bytes.data(), size_t(n));
        return int(frame.bytes.size());
    });
}

int fakeusb_wait_out(int device, int count, int waitMs)
{
    Bus& b = TheBus();
    std::unique_lock lock(b.mx);
    // Waits in real milliseconds, whatever the time scale. The device is looked up on each
    // wake-up, and an unknown id waits out the time and answers 0.
    return b.changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
        Device* d = Find(b, device);
        return d && int(d->out.size()) >= count;
    });
}

void fakeusb_fail_next(int device, int op, int result)
{
    // An op out of range is ignored, as it would index past the arrays.
    if (op >= 0 && op < FAKEUSB_OP_COUNT)
        WithDevice(device, 0, [&](Device& d) {
            d.failures[op].push_back(result);
            return 0;
        });
}

void fakeusb_set_find_busses_result(int result)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mx);
    b.findBussesResult = result;
}

void fakeusb_halt(int device, int endpoint)
{
    WithDevice(device, 0, [&](Device& d) {
        if (!Halted(d, endpoint))
            d.halted.push_back(endpoint);
        return 0;
    });
}

int fakeusb_calls(int device, int op)
{
    if (op < 0 || op >= FAKEUSB_OP_COUNT)
        return 0;
    return WithDevice(device, 0, [&](Device& d) { return d.calls[op]; });
}

int fakeusb_open_handles(int device)
{
    return WithDevice(device, 0, [](Device& d) { return d.openHandles; });
}

void fakeusb_set_time_scale(int percent)
{
    Bus& b = TheBus();
    std::lock_guard lock(b.mx);
    // Takes effect for reads started afterwards; one already blocked keeps its deadline.
    b.timeScale = std::max(percent, 0);
}
}
