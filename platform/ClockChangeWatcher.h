#pragma once
// Tells when the wall clock is set (by the user, or by a time service that steps it): a real-time timer
// descriptor armed far ahead with cancel-on-set is woken with ECANCELED when that happens, and is then armed
// again. Lives on the thread that makes it, which must run an event loop.
#include <QObject>

class QSocketNotifier;

class CClockChangeWatcher : public QObject
{
    Q_OBJECT
public:
    explicit CClockChangeWatcher(QObject* parent = nullptr);
    ~CClockChangeWatcher() override;
    CClockChangeWatcher(const CClockChangeWatcher&) = delete;
    CClockChangeWatcher& operator=(const CClockChangeWatcher&) = delete;

    // False when the system gave no timer to watch with.
    bool IsWatching() const { return m_fd >= 0; }
    // When the watching timer would run out, seconds since 1970 UTC; 0 when it is not armed.
    qint64 ArmedAt() const;

signals:
    void ClockChanged();

protected:
    // Arms the timer to run out at utcSeconds, cancelled when the clock is set before.
    bool ArmAt(qint64 utcSeconds);
    // Takes what woke the timer: 0 when it ran out, else the error of the read (ECANCELED: the clock was set,
    // EAGAIN: nothing to take).
    virtual int ReadTimer();

private:
    void OnReadable();

    int m_fd = -1;
    QSocketNotifier* m_pNotifier = nullptr;
};
