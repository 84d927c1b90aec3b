#pragma once
// The end of the user's session as the program sees it on Linux: the desktop or the service manager ends a
// process with SIGTERM at log-out and shut-down, a closed terminal session sends SIGHUP and Ctrl+C in the
// terminal SIGINT. While a watcher lives, each of them is turned into its Ending signal on the watcher's thread
// instead of ending the process, so the program can close in order. One watcher at a time; destroying it puts back the
// handlers it found.
#include <QObject>
#include <memory>

class QSocketNotifier;

class CSessionEndWatcher : public QObject
{
    Q_OBJECT
public:
    explicit CSessionEndWatcher(QObject* parent = nullptr);
    ~CSessionEndWatcher() override;

    // False when the handlers could not be installed (another watcher lives); the signals then act as before.
    bool IsWatching() const { return m_notifier != nullptr; }
    // True from the moment a signal arrived while a watcher lived, before its thread has read it: work that
    // holds that thread for long asks it now and then. A new watcher starts clear.
    static bool EndSignalled();

signals:
    // The signal's number (SIGTERM, SIGHUP or SIGINT).
    void Ending(int signalNumber);

private:
    void ReadPending();

    QSocketNotifier* m_notifier = nullptr;
};
