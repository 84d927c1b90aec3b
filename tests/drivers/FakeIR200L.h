#pragma once
// An IR200L adapter on the far side of a pseudo-terminal: after D0 D0 D0 D0 it takes a command and echoes
// each byte that fits one of the commands it knows; any other byte is sampled data to send, which it keeps.
// It can withhold the last echo byte of a command a number of times, and writes samples as the receiver
// would.
#include "support/PtyPeer.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class CFakeIR200L
{
public:
    explicit CFakeIR200L(CPtyPeer& peer);
    ~CFakeIR200L();

    // Echoes nothing at all: not an IR200L.
    void SetSilent(bool bSilent) { m_bSilent = bSilent; }
    // The next n times the whole command comes, its last byte is not echoed.
    void DropEchoes(const QByteArray& command, int n);
    // The bytes after each D0 D0 D0 D0 that belonged to the command, in order.
    std::vector<QByteArray> Attempts();
    // The bytes outside commands.
    QByteArray Data();
    // Waits until done(attempts) holds; false after 10 s.
    bool WaitAttempts(const std::function<bool(const std::vector<QByteArray>&)>& done);
    // How many attempts so far were exactly this command.
    int Count(const QByteArray& command);

private:
    void Run();
    void Take(char b);
    bool Fits(const QByteArray& bytes) const;

    CPtyPeer& m_peer;
    std::mutex m_mutex;
    std::vector<QByteArray> m_attempts;
    QByteArray m_data;
    std::map<QByteArray, int> m_drops;
    bool m_bInCommand = false;
    int m_nD0Run = 0;
    std::atomic<bool> m_bSilent{false};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
