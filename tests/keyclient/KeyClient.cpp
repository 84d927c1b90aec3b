// A small X client for the keystroke tests: a titled window that writes what it is given and every key event
// it receives to a file, one line each ("down a", "up Shift_L"). Arguments: the file, the title, any more.
// It ends when killed, or by itself after a minute so a failed test leaves nothing behind.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    FILE* out = std::fopen(argv[1], "a");
    Display* display = XOpenDisplay(nullptr);
    if (!out || !display)
        return 1;
    char cwd[4096] = {};
    std::fprintf(out, "pid %d\ncwd %s\nargs", int(getpid()), getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 2; i < argc; ++i)
        std::fprintf(out, "%s%s", i == 2 ? " " : "|", argv[i]);
    std::fprintf(out, "\n");
    std::fflush(out);

    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
    XStoreName(display, window, argv[2]);
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, window);
    XFlush(display);

    const time_t end = time(nullptr) + 60;
    pollfd entry{ConnectionNumber(display), POLLIN, 0};
    while (time(nullptr) < end) {
        if (!XPending(display)) {
            poll(&entry, 1, 500);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            std::fprintf(out, "ready\n");
        } else if (event.type == KeyPress || event.type == KeyRelease) {
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            std::fprintf(out, "%s %s\n", event.type == KeyPress ? "down" : "up", name ? name : "?");
        }
        std::fflush(out);
    }
    XCloseDisplay(display);
    return 0;
}
