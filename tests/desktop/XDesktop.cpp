#include "XDesktop.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QThread>
#include <X11/Xatom.h>
#include <csignal>
#include <sys/prctl.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{

constexpr int kPollMs = 50;

// Windows come and go while the test looks at them: a window gone between two requests is no failure.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

Atom AtomOf(Display* dpy, const char* name)
{
    return XInternAtom(dpy, name, False);
}

// A property's items of 32 bits (longs on the client side); empty when it is missing.
QList<long> LongProperty(Display* dpy, Window window, const char* name, Atom type)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QList<long> values;
    if (XGetWindowProperty(dpy, window, AtomOf(dpy, name), 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const long*>(data);
        values = QList<long>(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

QString Title(Display* dpy, Window window)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(dpy, window, AtomOf(dpy, "_NET_WM_NAME"), 0, 1024, False, AtomOf(dpy, "UTF8_STRING"),
                           &actual, &format, &count, &after, &data) == Success &&
        data && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    char* name = nullptr;
    if (title.isEmpty() && XFetchName(dpy, window, &name) && name)
        title = QString::fromLocal8Bit(name);
    if (name)
        XFree(name);
    return title;
}

QString ClassOf(Display* dpy, Window window)
{
    XClassHint hint{};
    QString wmClass;
    if (XGetClassHint(dpy, window, &hint)) {
        wmClass = QString::fromLatin1(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return wmClass;
}

// The window's parent and children; false when the window is gone.
bool QueryTree(Display* dpy, Window window, Window& parent, QList<Window>& children)
{
    Window root = 0;
    Window* list = nullptr;
    unsigned count = 0;
    const bool found = XQueryTree(dpy, window, &root, &parent, &list, &count);
    children = list ? QList<Window>(list, list + count) : QList<Window>();
    if (list)
        XFree(list);
    return found;
}

QList<Window> Children(Display* dpy, Window window)
{
    Window parent = 0;
    QList<Window> children;
    QueryTree(dpy, window, parent, children);
    return children;
}

// The child of the root that holds the window (the manager's frame of a client); 0 for none.
Window TopLevelOf(Display* dpy, Window window)
{
    const Window root = DefaultRootWindow(dpy);
    Window parent = 0;
    QList<Window> children;
    while (window != 0 && window != root && QueryTree(dpy, window, parent, children)) {
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

// The client inside a top-level window: the window itself or the first descendant with WM_STATE.
Window ClientOf(Display* dpy, Window window)
{
    if (!LongProperty(dpy, window, "WM_STATE", AtomOf(dpy, "WM_STATE")).isEmpty())
        return window;
    for (Window child : Children(dpy, window)) {
        if (Window client = ClientOf(dpy, child))
            return client;
    }
    return 0;
}

XClientWindow Describe(Display* dpy, Window window)
{
    XClientWindow described;
    described.id = window;
    described.title = Title(dpy, window);
    described.wmClass = ClassOf(dpy, window);
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, window, &attributes);
    described.viewable = attributes.map_state == IsViewable;
    described.dialog = LongProperty(dpy, window, "_NET_WM_WINDOW_TYPE", XA_ATOM)
                           .contains(long(AtomOf(dpy, "_NET_WM_WINDOW_TYPE_DIALOG")));
    const QList<long> state = LongProperty(dpy, window, "WM_STATE", AtomOf(dpy, "WM_STATE"));
    described.iconic = !state.isEmpty() && state.first() == IconicState;
    described.pid = LongProperty(dpy, window, "_NET_WM_PID", XA_CARDINAL).value(0);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    described.client = QRect(x, y, attributes.width, attributes.height);
    const QList<long> extents = LongProperty(dpy, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    described.frame = extents.size() == 4
                          ? described.client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]))
                          : described.client;
    return described;
}

} // namespace

CXDesktop::CXDesktop(const QString& windowManager)
{
    if (m_server.Display().isEmpty()) {
        m_error = m_server.Error();
        return;
    }
    XSetErrorHandler(IgnoreXError);
    m_dpy = XOpenDisplay(m_server.Display().toLatin1().constData());
    int event = 0, error = 0, major = 0, minor = 0;
    if (!m_dpy || !XTestQueryExtension(m_dpy, &event, &error, &major, &minor)) {
        m_error = "no XTEST on " + m_server.Display();
        return;
    }
    // A key's press and release reach the server as two requests: a server held up between them (a busy
    // machine) would see the key held past the repeat delay, and the program would get the key twice.
    XAutoRepeatOff(m_dpy);
    StartWindowManager(windowManager);
}

CXDesktop::~CXDesktop()
{
    if (m_wm.state() != QProcess::NotRunning) {
        m_wm.terminate();
        if (!m_wm.waitForFinished(kWaitMs))
            m_wm.kill();
        m_wm.waitForFinished(kWaitMs);
    }
    if (m_dpy)
        XCloseDisplay(m_dpy);
}

// The manager is ready once it has put its check window on the root.
void CXDesktop::StartWindowManager(const QString& name)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_server.Display());
    env.insert("HOME", m_wmHome.path());
    env.insert("ICEWM_PRIVCFG", m_wmHome.path());
    m_wm.setProcessEnvironment(env);
    m_wm.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_wm.setStandardOutputFile(QProcess::nullDevice());
    m_wm.start(name, name == kOpenbox ? QStringList{"--sm-disable"} : QStringList{});
    if (!m_wm.waitForStarted(kWaitMs)) {
        m_error = name + " could not be started: " + m_wm.errorString();
        return;
    }
    const bool ready = WaitFor([this] {
        return !LongProperty(m_dpy, DefaultRootWindow(m_dpy), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).isEmpty();
    });
    if (!ready)
        m_error = name + " did not take the screen " + m_server.Display();
}

QRect CXDesktop::Screen() const
{
    return QRect(0, 0, DisplayWidth(m_dpy, DefaultScreen(m_dpy)), DisplayHeight(m_dpy, DefaultScreen(m_dpy)));
}

QRect CXDesktop::WorkArea() const
{
    const QList<long> area = LongProperty(m_dpy, DefaultRootWindow(m_dpy), "_NET_WORKAREA", XA_CARDINAL);
    return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : Screen();
}

QList<XClientWindow> CXDesktop::Clients() const
{
    QList<XClientWindow> clients;
    for (Window top : Children(m_dpy, DefaultRootWindow(m_dpy))) {
        if (Window client = ClientOf(m_dpy, top))
            clients.append(Describe(m_dpy, client));
    }
    return clients;
}

std::optional<XClientWindow> CXDesktop::FindAny(const QString& titlePart) const
{
    for (const XClientWindow& client : Clients()) {
        if (client.title.contains(titlePart))
            return client;
    }
    return std::nullopt;
}

std::optional<XClientWindow> CXDesktop::Find(const QString& titlePart) const
{
    for (const XClientWindow& client : Clients()) {
        if (client.viewable && client.title.contains(titlePart))
            return client;
    }
    return std::nullopt;
}

unsigned long CXDesktop::ActiveWindow() const
{
    const QList<long> active = LongProperty(m_dpy, DefaultRootWindow(m_dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.isEmpty() ? 0 : (unsigned long)(active.first());
}

// Qt's popups are override-redirect windows of its own (they carry its WM_CLASS); tool tips are not menus.
QList<QRect> CXDesktop::OpenMenus() const
{
    const Atom tipType = AtomOf(m_dpy, "_NET_WM_WINDOW_TYPE_TOOLTIP");
    QList<QRect> menus;
    for (Window top : Children(m_dpy, DefaultRootWindow(m_dpy))) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_dpy, top, &attributes) || !attributes.override_redirect ||
            attributes.map_state != IsViewable || ClassOf(m_dpy, top).isEmpty())
            continue;
        if (!LongProperty(m_dpy, top, "_NET_WM_WINDOW_TYPE", XA_ATOM).contains(long(tipType)))
            menus.append(QRect(attributes.x, attributes.y, attributes.width, attributes.height));
    }
    return menus;
}

QStringList CXDesktop::AllowedActions(unsigned long window) const
{
    QStringList names;
    for (long atom : LongProperty(m_dpy, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
        char* name = XGetAtomName(m_dpy, Atom(atom));
        names.append(QString::fromLatin1(name));
        XFree(name);
    }
    return names;
}

bool CXDesktop::WaitFor(const std::function<bool()>& condition, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QThread::msleep(kPollMs);
    }
    return true;
}

// Real hands are not faster than the program's event loop; a little pause keeps press, motion and release
// apart as separate events.
void CXDesktop::Pace() const
{
    XSync(m_dpy, False);
    QThread::msleep(30);
}

void CXDesktop::MoveTo(QPoint at) const
{
    XTestFakeMotionEvent(m_dpy, -1, at.x(), at.y(), CurrentTime);
    Pace();
}

void CXDesktop::Press(int button) const
{
    XTestFakeButtonEvent(m_dpy, unsigned(button), True, CurrentTime);
    Pace();
}

void CXDesktop::Release(int button) const
{
    XTestFakeButtonEvent(m_dpy, unsigned(button), False, CurrentTime);
    Pace();
}

void CXDesktop::Click(QPoint at, int button) const
{
    MoveTo(at);
    Press(button);
    Release(button);
}

void CXDesktop::Drag(QPoint from, QPoint to, int button) const
{
    constexpr int kSteps = 12;
    MoveTo(from);
    Press(button);
    for (int i = 1; i <= kSteps; ++i)
        MoveTo(from + (to - from) * i / kSteps);
    Release(button);
}

// An open menu has the keyboard. Else the input focus lies in the manager's active window, and that is the topmost
// modal window or stands above it: a modal dialog opened or closed last is then where the keys go, as a user sees
// before typing.
bool CXDesktop::KeyboardSettled() const
{
    if (!OpenMenus().isEmpty())
        return true;
    const unsigned long active = ActiveWindow();
    const Window frame = TopLevelOf(m_dpy, Window(active));
    if (frame == 0 || TopLevelOf(m_dpy, Window(FocusWindow())) != frame)
        return false;
    const Atom modal = AtomOf(m_dpy, "_NET_WM_STATE_MODAL");
    const QList<unsigned long> stacking = Stacking();
    for (auto it = stacking.crbegin(); it != stacking.crend() && *it != active; ++it) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(m_dpy, Window(*it), &attributes) && attributes.map_state == IsViewable &&
            LongProperty(m_dpy, Window(*it), "_NET_WM_STATE", XA_ATOM).contains(long(modal)))
            return false;
    }
    return true;
}

void CXDesktop::Key(const char* keysym, const QStringList& modifiers) const
{
    // A key pressed before the focus reaches the window that takes it is lost (a window a modal dialog holds
    // back drops it); one that never settles is pressed all the same, and the step after it fails.
    WaitFor([this] { return KeyboardSettled(); });
    const KeySym sym = XStringToKeysym(keysym);
    const KeyCode code = XKeysymToKeycode(m_dpy, sym);
    QList<KeyCode> held;
    for (const QString& modifier : modifiers)
        held.append(XKeysymToKeycode(m_dpy, XStringToKeysym(modifier.toLatin1().constData())));
    // Capitals and the symbols over digits come with Shift.
    if (XkbKeycodeToKeysym(m_dpy, code, 0, 0) != sym && XkbKeycodeToKeysym(m_dpy, code, 0, 1) == sym)
        held.append(XKeysymToKeycode(m_dpy, XK_Shift_L));
    for (KeyCode modifier : held)
        XTestFakeKeyEvent(m_dpy, modifier, True, CurrentTime);
    XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        XTestFakeKeyEvent(m_dpy, *it, False, CurrentTime);
    Pace();
}

unsigned long CXDesktop::FocusWindow() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_dpy, &focus, &revert);
    return focus;
}

void CXDesktop::Type(const QString& text) const
{
    // A Latin-1 character's keysym is its code point; its name is what Key takes ("period", "space").
    for (QChar c : text) {
        if (const char* name = XKeysymToString(KeySym(c.unicode())))
            Key(name);
    }
}

void CXDesktop::SendRootMessage(unsigned long window, const char* type, long data0, long data1) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = AtomOf(m_dpy, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = data0;
    event.xclient.data.l[1] = data1;
    XSendEvent(m_dpy, DefaultRootWindow(m_dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    Pace();
}

void CXDesktop::Iconify(unsigned long window) const
{
    SendRootMessage(window, "WM_CHANGE_STATE", IconicState);
}

// Source 2: a pager or task bar, which the manager obeys.
void CXDesktop::Activate(unsigned long window) const
{
    SendRootMessage(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

void CXDesktop::Close(unsigned long window) const
{
    SendRootMessage(window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

bool CXDesktop::SaveScreenshot(const QString& path) const
{
    const QRect screen = Screen();
    XImage* image = XGetImage(m_dpy, DefaultRootWindow(m_dpy), 0, 0, unsigned(screen.width()),
                              unsigned(screen.height()), AllPlanes, ZPixmap);
    if (!image)
        return false;
    const QImage shot(reinterpret_cast<const uchar*>(image->data), image->width, image->height, image->bytes_per_line,
                      QImage::Format_RGB32);
    const bool saved = shot.save(path, "PNG");
    XDestroyImage(image);
    return saved;
}

QList<unsigned long> CXDesktop::Stacking() const
{
    QList<unsigned long> windows;
    for (long window : LongProperty(m_dpy, DefaultRootWindow(m_dpy), "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
        windows.append((unsigned long)(window));
    return windows;
}
