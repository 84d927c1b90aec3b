#pragma once
// A desktop of the test's own: an X server (Xvfb) with a real window manager (openbox, or another one named)
// on it, and the test's own connection, through which it finds windows as the window system knows them and
// drives them with real input (XTest): the pointer, its buttons and the keyboard.
#include "PrivateXServer.h"

#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

struct _XDisplay;

// A window the window manager looks after, as the X server has it.
struct XClientWindow {
    unsigned long id = 0;
    QString title;
    QString wmClass;     // the class part of WM_CLASS
    QRect client;        // root coordinates
    QRect frame;         // the client with the manager's decorations
    bool dialog = false; // of the dialog type, not a normal window
    bool viewable = false;
    bool iconic = false;
    long pid = 0; // _NET_WM_PID: the process that shows it

    // A point on the manager's title bar, where a user grabs or focuses the window.
    QPoint TitleBar() const { return QPoint(client.center().x(), (frame.top() + client.top()) / 2); }
};

class CXDesktop
{
public:
    // The window managers the scenarios run under; IceWM keeps a task bar at the bottom of the screen.
    static constexpr const char* kOpenbox = "openbox";
    static constexpr const char* kIceWM = "icewm";

    explicit CXDesktop(const QString& windowManager = kOpenbox);
    ~CXDesktop();
    CXDesktop(const CXDesktop&) = delete;
    CXDesktop& operator=(const CXDesktop&) = delete;

    // Empty when the desktop is up; else what failed.
    QString Error() const { return m_error; }
    QString DisplayName() const { return m_server.Display(); }
    QRect Screen() const;
    // The part of the screen the window manager leaves to windows (_NET_WORKAREA), the screen when it says none.
    QRect WorkArea() const;

    // Managed top-level windows, mapped or iconic.
    QList<XClientWindow> Clients() const;
    // The first viewable client whose title contains the text.
    std::optional<XClientWindow> Find(const QString& titlePart) const;
    std::optional<XClientWindow> FindAny(const QString& titlePart) const; // also iconic or withdrawn
    // The window the manager has given the keyboard.
    unsigned long ActiveWindow() const;
    unsigned long FocusWindow() const;
    // Menus now on screen (the program's override-redirect windows other than tool tips), in stacking order.
    QList<QRect> OpenMenus() const;
    // The window manager's _NET_WM_ALLOWED_ACTIONS of a client, as atom names.
    QStringList AllowedActions(unsigned long window) const;

    // Polls the condition until it holds or the time is up; the last answer.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs) const;

    void MoveTo(QPoint at) const;
    void Press(int button) const;
    void Release(int button) const;
    void Click(QPoint at, int button = 1) const;
    // Button held from one point to the other in small steps.
    void Drag(QPoint from, QPoint to, int button = 1) const;
    // A key by its X keysym name ("Escape", "Return", "a", "L"), with modifiers held ("Alt_L", "Control_L"), once
    // the keyboard focus has settled.
    void Key(const char* keysym, const QStringList& modifiers = {}) const;
    void Type(const QString& text) const;

    // Asks the window manager, as a task bar does.
    void Iconify(unsigned long window) const;
    void Activate(unsigned long window) const;
    void Close(unsigned long window) const;

    // The whole screen as PNG.
    bool SaveScreenshot(const QString& path) const;

    static constexpr int kWaitMs = 45000;

    // The managed windows from bottom to top, as the window manager stacks them.
    QList<unsigned long> Stacking() const;

private:
    void StartWindowManager(const QString& name);
    void SendRootMessage(unsigned long window, const char* type, long data0, long data1 = 0) const;
    void Pace() const;
    bool KeyboardSettled() const;

    CPrivateXServer m_server{"1280x1024x24"};
    _XDisplay* m_dpy = nullptr;
    QProcess m_wm;
    QTemporaryDir m_wmHome; // the manager's own settings folder: none of the user's
    QString m_error;
};
