#pragma once
// The X server's top-level windows, their processes and titles, the keyboard focus, and key events through
// XTest. One object per thread; it connects to the display on first use and again after losing it. Every
// request that can fail is checked, so a window that goes away meanwhile only makes the call fail.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct X11TopWindow {
    quint32 id = 0;
    qint64 pid = 0; // from _NET_WM_PID on this machine; 0 when unknown
    QString title;  // _NET_WM_NAME, else WM_NAME
};

class CX11Windows
{
public:
    // display: a name like ":1"; empty takes $DISPLAY.
    explicit CX11Windows(const QString& display = QString());
    ~CX11Windows();
    CX11Windows(const CX11Windows&) = delete;
    CX11Windows& operator=(const CX11Windows&) = delete;

    bool Connect();
    // The visible (mapped or minimised) client windows, the one in front first. With a window manager its
    // client list; without one the root's mapped children.
    std::vector<X11TopWindow> TopWindows();
    // The titles of the window's mapped descendants.
    QStringList ChildTitles(quint32 window);
    // Through the window manager when there is one (it also restores a minimised window), else mapped,
    // raised and given the focus directly.
    void Activate(quint32 window);
    bool HasFocus(quint32 window);
    // A key event for the keysym's key through XTest; false when no key types it.
    bool SendKeysym(unsigned long keysym, bool down);

private:
    struct Connection;
    std::unique_ptr<Connection> m_pConn;
    QString m_display;
};

// The program of a running process (/proc/<pid>/exe); empty when it cannot be read.
QString ExecutableOfProcess(qint64 pid);

// Watches a process for its end without being its parent, and without mistaking a later process that
// reuses its number for it.
class CProcessWatch
{
public:
    CProcessWatch() = default;
    ~CProcessWatch();
    CProcessWatch(const CProcessWatch&) = delete;
    CProcessWatch& operator=(const CProcessWatch&) = delete;
    bool Open(qint64 pid);
    bool IsRunning() const;

private:
    int m_fd = -1;
};
