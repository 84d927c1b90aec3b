#include "platform/X11Windows.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace
{

constexpr int kMaxDepth = 8;
constexpr uint32_t kWmStateIconic = 3;
constexpr uint32_t kNoFocus = 0;
constexpr uint32_t kPointerRoot = 1;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> Take(T* reply)
{
    return Reply<T>(reply, &std::free);
}

enum AtomIndex {
    NetClientList,
    NetClientListStacking,
    NetWmPid,
    NetWmName,
    Utf8String,
    WmState,
    WmClientMachine,
    NetActiveWindow,
    NetSupported,
    AtomCount
};
constexpr const char* kAtomNames[AtomCount] = {
    "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_WM_PID",        "_NET_WM_NAME",  "UTF8_STRING",
    "WM_STATE",         "WM_CLIENT_MACHINE",         "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED"};

} // namespace

struct CX11Windows::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    std::array<xcb_atom_t, AtomCount> atoms{};
    Display* keys = nullptr; // XTest and the keyboard map

    ~Connection()
    {
        if (keys)
            XCloseDisplay(keys);
        if (xcb)
            xcb_disconnect(xcb);
    }

    bool Open(const QString& display)
    {
        const QByteArray name = display.toLocal8Bit();
        int screenNumber = 0;
        xcb = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
        if (xcb_connection_has_error(xcb))
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(xcb));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return false;
        root = screens.data->root;
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies;
        for (int i = 0; i < AtomCount; ++i)
            cookies[i] = xcb_intern_atom(xcb, 0, uint16_t(strlen(kAtomNames[i])), kAtomNames[i]);
        for (int i = 0; i < AtomCount; ++i) {
            auto reply = Take(xcb_intern_atom_reply(xcb, cookies[i], nullptr));
            atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        keys = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
        return keys != nullptr;
    }

    // A property as 32-bit values (format 32) or bytes (format 8); empty when missing.
    QByteArray Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int* format = nullptr)
    {
        auto reply =
            Take(xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, window, property, type, 0, 1u << 16), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE)
            return {};
        if (format)
            *format = reply->format;
        // The length is in bytes already.
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    std::vector<uint32_t> Cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        int format = 0;
        const QByteArray bytes = Property(window, property, type, &format);
        std::vector<uint32_t> values;
        if (format != 32)
            return values;
        values.resize(size_t(bytes.size()) / 4);
        memcpy(values.data(), bytes.constData(), values.size() * 4);
        return values;
    }

    QString Title(xcb_window_t window)
    {
        const QByteArray utf8 = Property(window, atoms[NetWmName], atoms[Utf8String]);
        if (!utf8.isEmpty())
            return QString::fromUtf8(utf8);
        return QString::fromLatin1(Property(window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY));
    }

    std::vector<xcb_window_t> Children(xcb_window_t window, xcb_window_t* parent = nullptr)
    {
        auto reply = Take(xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), nullptr));
        if (!reply)
            return {};
        if (parent)
            *parent = reply->parent;
        const xcb_window_t* children = xcb_query_tree_children(reply.get());
        return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(reply.get()));
    }

    bool IsMapped(xcb_window_t window, bool* overrideRedirect = nullptr)
    {
        auto reply = Take(xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr));
        if (overrideRedirect)
            *overrideRedirect = reply && reply->override_redirect;
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The window that a window manager's frame holds (the one with WM_STATE), or 0.
    xcb_window_t ClientOf(xcb_window_t window, int depth)
    {
        if (!Property(window, atoms[WmState], atoms[WmState]).isEmpty())
            return window;
        if (depth >= kMaxDepth)
            return 0;
        for (const xcb_window_t child : Children(window))
            if (const xcb_window_t client = ClientOf(child, depth + 1))
                return client;
        return 0;
    }

    bool HasWindowManager()
    {
        const std::vector<uint32_t> supported = Cardinals(root, atoms[NetSupported], XCB_ATOM_ATOM);
        return std::find(supported.begin(), supported.end(), atoms[NetActiveWindow]) != supported.end();
    }

    void Check(xcb_void_cookie_t cookie) { std::free(xcb_request_check(xcb, cookie)); }
};

CX11Windows::CX11Windows(const QString& display) : m_display(display) {}

CX11Windows::~CX11Windows() = default;

bool CX11Windows::Connect()
{
    if (m_pConn && !xcb_connection_has_error(m_pConn->xcb))
        return true;
    m_pConn = std::make_unique<Connection>();
    if (!m_pConn->Open(m_display))
        m_pConn.reset();
    return m_pConn != nullptr;
}

std::vector<X11TopWindow> CX11Windows::TopWindows()
{
    std::vector<X11TopWindow> result;
    if (!Connect())
        return result;
    Connection& c = *m_pConn;
    std::vector<xcb_window_t> clients;
    std::vector<uint32_t> listed = c.Cardinals(c.root, c.atoms[NetClientListStacking], XCB_ATOM_WINDOW);
    if (listed.empty())
        listed = c.Cardinals(c.root, c.atoms[NetClientList], XCB_ATOM_WINDOW);
    if (!listed.empty()) {
        clients.assign(listed.rbegin(), listed.rend());
    } else {
        // No window manager list: the root's children, the top one first.
        const std::vector<xcb_window_t> children = c.Children(c.root);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            bool overrideRedirect = false;
            const bool mapped = c.IsMapped(*it, &overrideRedirect);
            if (overrideRedirect)
                continue;
            if (const xcb_window_t client = c.ClientOf(*it, 0)) {
                const std::vector<uint32_t> state = c.Cardinals(client, c.atoms[WmState], c.atoms[WmState]);
                if (mapped || (!state.empty() && state[0] == kWmStateIconic))
                    clients.push_back(client);
            } else if (mapped) {
                clients.push_back(*it);
            }
        }
    }
    char hostName[HOST_NAME_MAX + 1] = {};
    gethostname(hostName, HOST_NAME_MAX);
    const QByteArray host(hostName);
    for (const xcb_window_t window : clients) {
        X11TopWindow top;
        top.id = window;
        top.title = c.Title(window);
        const QByteArray machine = c.Property(window, c.atoms[WmClientMachine], XCB_ATOM_ANY);
        const std::vector<uint32_t> pid = c.Cardinals(window, c.atoms[NetWmPid], XCB_ATOM_CARDINAL);
        // A process number from another machine names nothing here.
        if (!pid.empty() && (machine.isEmpty() || machine == host))
            top.pid = pid[0];
        result.push_back(top);
    }
    return result;
}

QStringList CX11Windows::ChildTitles(quint32 window)
{
    QStringList titles;
    if (!Connect())
        return titles;
    std::vector<std::pair<xcb_window_t, int>> pending{{window, 0}};
    while (!pending.empty()) {
        const auto [parent, depth] = pending.back();
        pending.pop_back();
        if (depth >= kMaxDepth)
            continue;
        for (const xcb_window_t child : m_pConn->Children(parent)) {
            if (!m_pConn->IsMapped(child))
                continue;
            if (const QString title = m_pConn->Title(child); !title.isEmpty())
                titles.append(title);
            pending.emplace_back(child, depth + 1);
        }
    }
    return titles;
}

void CX11Windows::Activate(quint32 window)
{
    if (!Connect())
        return;
    Connection& c = *m_pConn;
    if (c.HasWindowManager()) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = c.atoms[NetActiveWindow];
        message.data.data32[0] = 2; // asked for by the user's own tool, so focus-stealing rules let it through
        message.data.data32[1] = XCB_CURRENT_TIME;
        c.Check(xcb_send_event_checked(c.xcb, 0, c.root,
                                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                       reinterpret_cast<const char*>(&message)));
        return;
    }
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    c.Check(xcb_map_window_checked(c.xcb, window));
    c.Check(xcb_configure_window_checked(c.xcb, window, XCB_CONFIG_WINDOW_STACK_MODE, &above));
    c.Check(xcb_set_input_focus_checked(c.xcb, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
}

bool CX11Windows::HasFocus(quint32 window)
{
    if (!Connect())
        return false;
    Connection& c = *m_pConn;
    auto reply = Take(xcb_get_input_focus_reply(c.xcb, xcb_get_input_focus(c.xcb), nullptr));
    if (!reply)
        return false;
    xcb_window_t focus = reply->focus;
    for (int depth = 0; depth < kMaxDepth * 4; ++depth) {
        if (focus == window)
            return true;
        if (focus == kNoFocus || focus == kPointerRoot || focus == c.root)
            return false;
        xcb_window_t parent = 0;
        c.Children(focus, &parent);
        if (parent == 0)
            return false;
        focus = parent;
    }
    return false;
}

bool CX11Windows::SendKeysym(unsigned long keysym, bool down)
{
    if (keysym == 0 || !Connect())
        return false;
    Display* display = m_pConn->keys;
    const KeyCode code = XKeysymToKeycode(display, KeySym(keysym));
    if (code == 0)
        return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

QString ExecutableOfProcess(qint64 pid)
{
    if (pid <= 0)
        return {};
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    char target[PATH_MAX];
    const ssize_t length = readlink(link.constData(), target, sizeof target);
    return length > 0 ? QString::fromLocal8Bit(target, length) : QString();
}

CProcessWatch::~CProcessWatch()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool CProcessWatch::Open(qint64 pid)
{
    if (pid <= 0)
        return false;
    m_fd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
    return m_fd >= 0;
}

bool CProcessWatch::IsRunning() const
{
    if (m_fd < 0)
        return false;
    pollfd entry{m_fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 0;
}
