// The key-recording library: while it records, every key going down or up is handed to the caller's
// function as a Windows key message's virtual key and data, but only while the target window (or a window
// inside it) holds the keyboard focus. Keys are never written anywhere. It listens with the X Record
// extension on connections of its own and reads the focus on another.
#include "platform/KeySyms.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

#define TAMBLEN_EXPORT extern "C" __attribute__((visibility("default")))

using KeyRecordedFn = void (*)(void* notify, unsigned int virtualKey, long keyData);

namespace
{

constexpr auto kStartWait = std::chrono::seconds(5);
constexpr auto kEndWait = std::chrono::seconds(5);
constexpr int kPollMs = 200;
constexpr int kMaxDepth = 32;
constexpr unsigned long kRepeatOne = 1;
constexpr unsigned long kExtendedBit = 1ul << 24;
constexpr unsigned long kAltBit = 1ul << 29;
constexpr unsigned long kWasDownBit = 1ul << 30;
constexpr unsigned long kReleaseBit = 1ul << 31;

struct Recording {
    Display* control = nullptr; // creates, disables and frees the context
    Display* data = nullptr;    // receives what is recorded, on the thread
    xcb_connection_t* focus = nullptr;
    XRecordContext context = 0;
    unsigned long target = 0;
    void* notify = nullptr;
    KeyRecordedFn post = nullptr;
    std::array<KeySym, 256> keysyms{}; // each key code's unshifted keysym, read when recording starts
    std::array<bool, 256> down{};
    int wake = -1;
    std::thread thread;
    std::atomic_bool stop = false;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool ended = false;

    ~Recording()
    {
        if (control && context) {
            XRecordFreeContext(control, context);
            XSync(control, False);
        }
        if (data)
            XCloseDisplay(data);
        if (control)
            XCloseDisplay(control);
        if (focus)
            xcb_disconnect(focus);
        if (wake >= 0)
            close(wake);
    }

    bool FocusIsOnTarget()
    {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(focus, xcb_get_input_focus(focus), nullptr);
        if (!reply)
            return false;
        xcb_window_t window = reply->focus;
        std::free(reply);
        for (int depth = 0; depth < kMaxDepth && window > 1; ++depth) {
            if (window == target)
                return true;
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(focus, xcb_query_tree(focus, window), nullptr);
            if (!tree)
                return false;
            window = tree->parent;
            std::free(tree);
        }
        return false;
    }

    bool AltIsDown() const
    {
        for (size_t code = 0; code < down.size(); ++code)
            if (down[code] && (keysyms[code] == XK_Alt_L || keysyms[code] == XK_Alt_R))
                return true;
        return false;
    }

    void OnKey(bool press, unsigned code)
    {
        if (code >= down.size())
            return;
        const bool wasDown = down[code];
        down[code] = press;
        const WinKeyCode key = WinKeyOfKeysym(keysyms[code]);
        if (key.virtualKey == 0 || !FocusIsOnTarget())
            return;
        unsigned long keyData = kRepeatOne | ((key.scanCode & 0xFF) << 16);
        if (key.scanCode & WinKey::kExtended)
            keyData |= kExtendedBit;
        if (AltIsDown())
            keyData |= kAltBit;
        if (wasDown || !press)
            keyData |= kWasDownBit;
        if (!press)
            keyData |= kReleaseBit;
        post(notify, key.virtualKey, long(keyData));
    }

    void Mark(bool& flag)
    {
        std::lock_guard lock(mutex);
        flag = true;
        changed.notify_all();
    }

    static void Intercept(XPointer closure, XRecordInterceptData* intercepted)
    {
        auto* self = reinterpret_cast<Recording*>(closure);
        if (intercepted->category == XRecordStartOfData) {
            self->Mark(self->started);
        } else if (intercepted->category == XRecordEndOfData) {
            self->Mark(self->ended);
        } else if (intercepted->category == XRecordFromServer && intercepted->data_len * 4 >= sizeof(xEvent)) {
            const auto* event = reinterpret_cast<const xEvent*>(intercepted->data);
            const int type = event->u.u.type & 0x7F;
            if (type == KeyPress || type == KeyRelease)
                self->OnKey(type == KeyPress, event->u.u.detail);
        }
        XRecordFreeData(intercepted);
    }

    void Run()
    {
        if (!XRecordEnableContextAsync(data, context, &Intercept, reinterpret_cast<XPointer>(this))) {
            Mark(ended);
            return;
        }
        pollfd entries[2] = {{ConnectionNumber(data), POLLIN, 0}, {wake, POLLIN, 0}};
        for (;;) {
            XRecordProcessReplies(data);
            {
                std::lock_guard lock(mutex);
                if (ended)
                    return;
            }
            poll(entries, 2, kPollMs);
            if (entries[1].revents & POLLIN) {
                // Asked to stop: the end of data that the disabling brings still comes through here.
                eventfd_t value;
                eventfd_read(wake, &value);
                entries[1].fd = -1;
            }
        }
    }

    bool Open(unsigned long window)
    {
        target = window;
        control = XOpenDisplay(nullptr);
        data = XOpenDisplay(nullptr);
        focus = xcb_connect(nullptr, nullptr);
        wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        int major = 0, minor = 0;
        if (!control || !data || xcb_connection_has_error(focus) || wake < 0 ||
            !XRecordQueryVersion(control, &major, &minor))
            return false;
        int minCode = 0, maxCode = 0;
        XDisplayKeycodes(control, &minCode, &maxCode);
        for (int code = minCode; code <= maxCode && code < int(keysyms.size()); ++code)
            keysyms[size_t(code)] = XkbKeycodeToKeysym(control, KeyCode(code), 0, 0);
        XRecordRange* range = XRecordAllocRange();
        if (!range)
            return false;
        range->device_events.first = KeyPress;
        range->device_events.last = KeyRelease;
        XRecordClientSpec clients = XRecordAllClients;
        context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(control, False);
        return context != 0;
    }
};

std::mutex g_lock; // one recording at a time
std::unique_ptr<Recording> g_recording;

void StopLocked()
{
    if (!g_recording)
        return;
    Recording& r = *g_recording;
    if (r.thread.joinable()) {
        XRecordDisableContext(r.control, r.context);
        XSync(r.control, False);
        eventfd_write(r.wake, 1);
        {
            std::unique_lock lock(r.mutex);
            if (!r.changed.wait_for(lock, kEndWait, [&] { return r.ended; }))
                r.ended = true; // the server went quiet: give up waiting for what it still had
        }
        eventfd_write(r.wake, 1);
        r.thread.join();
    }
    g_recording.reset();
}

// A recording still running when the library is unloaded is ended first, its thread with it.
struct StopAtUnload {
    ~StopAtUnload()
    {
        std::lock_guard lock(g_lock);
        StopLocked();
    }
} g_stopAtUnload;

} // namespace

// Starts recording the keys typed into window (an X window id); module is not used. 1 once the server
// records, 0 when it cannot.
TAMBLEN_EXPORT int RecordKeyEvents(unsigned long window, void* /*module*/, void* notify, KeyRecordedFn post)
{
    std::lock_guard lock(g_lock);
    StopLocked();
    if (!post)
        return 0;
    auto recording = std::make_unique<Recording>();
    recording->notify = notify;
    recording->post = post;
    if (!recording->Open(window))
        return 0;
    Recording& r = *recording;
    g_recording = std::move(recording);
    r.thread = std::thread([&r] { r.Run(); });
    std::unique_lock wait(r.mutex);
    const bool started = r.changed.wait_for(wait, kStartWait, [&] { return r.started || r.ended; }) && r.started;
    wait.unlock();
    if (!started) {
        StopLocked();
        return 0;
    }
    return 1;
}

// Ends the recording; every key the server recorded before has been handed on when it returns.
TAMBLEN_EXPORT void StopRecordKeyEvents()
{
    std::lock_guard lock(g_lock);
    StopLocked();
}
