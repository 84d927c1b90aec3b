#pragma once
// The device side of a pseudo-terminal, for tests of code that talks to a serial device. The code under test
// opens DevicePath(); the peer reads and writes the other end. A script of steps ("expect these bytes, answer
// these bytes") can run on the peer's own thread while the test drives the code under test.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <termios.h>
#include <thread>
#include <vector>

class CPtyPeer
{
public:
    using Ms = std::chrono::milliseconds;

    // Opens the pseudo-terminal; it keeps a descriptor of the device side too, so the line stays up while
    // the code under test closes and reopens it.
    CPtyPeer();
    ~CPtyPeer();
    CPtyPeer(const CPtyPeer&) = delete;
    CPtyPeer& operator=(const CPtyPeer&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    QString DevicePath() const { return m_devicePath; }
    // The line settings the code under test gave the device side.
    termios Settings() const;
    // Whether the device side is in exclusive mode.
    bool IsExclusive() const;

    // Hangs the device side up as the kernel does when an adapter is unplugged (needs CAP_SYS_ADMIN);
    // false when it could not.
    bool HangUp();

    bool Write(const QByteArray& bytes);
    // Waits until count bytes came or the time-out ran out, and returns what came.
    QByteArray Read(qsizetype count, Ms timeout = Ms(5000));
    // Takes what has come by now, waiting at most the time-out for the first byte.
    QByteArray ReadAvailable(Ms timeout = Ms(0));
    // Waits until the device side has read everything written to it, as a line carries bytes out before a
    // purge of its output would come too late to matter; false after the time-out.
    bool WaitUntilTaken(Ms timeout = Ms(5000)) const;

    // Script steps, run in order by Start(): wait for exactly these bytes (a mismatch ends the script with
    // an error), then write the answer.
    void Expect(const QByteArray& request, const QByteArray& answer = QByteArray());
    // Write bytes without waiting for any.
    void Send(const QByteArray& bytes);
    void Pause(Ms delay);
    // Runs the steps on the peer's thread; each expected request may take up to stepTimeout to come.
    void Start(Ms stepTimeout = Ms(10000));
    // Waits for the script to end; true when every step ran without error.
    bool Finish(Ms timeout = Ms(20000));
    // What went wrong in the script (empty when nothing did).
    QString Error() const;

private:
    struct Step {
        QByteArray request;
        QByteArray answer;
        Ms delay{0};
    };

    void RunScript(Ms stepTimeout);
    void SetError(const QString& error);

    int m_master = -1;
    int m_device = -1;
    QString m_devicePath;
    std::vector<Step> m_steps;
    std::thread m_script;
    std::atomic_bool m_stop = false;
    std::atomic_bool m_done = false;
    mutable std::mutex m_mutex;
    QString m_error;
};
