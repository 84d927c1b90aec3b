#pragma once
// A Tira-2 on the far side of a pseudo-terminal: it answers "IR" with "OK", "IP" with "OIP" and two bytes
// (the second the model byte), "IC" and two 0 bytes with "OIC", and takes "IX" data (28 bytes of header, then
// pulse bytes up to the one whose low nibble is 0xF) with "OIX". Replies may come split in pieces. Every
// command and data block is written down.
#include "support/PtyPeer.h"

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class CFakeTira
{
public:
    explicit CFakeTira(CPtyPeer& peer);
    ~CFakeTira();

    void SetModelByte(char model) { m_model = model; }
    void AnswerSends(bool bAnswer) { m_bAnswerSends = bAnswer; }
    // Replies come a byte at a time, a little apart.
    void SplitReplies(bool bSplit) { m_bSplit = bSplit; }
    std::vector<QByteArray> Commands();
    int Count(const QByteArray& command);
    bool WaitCount(const QByteArray& command, int n);

private:
    void Run();
    // Takes the complete commands at the start of the buffer; false when one is still coming.
    bool TakeCommand();
    void Reply(const QByteArray& reply);

    CPtyPeer& m_peer;
    std::mutex m_mutex;
    QByteArray m_buffer;
    std::vector<QByteArray> m_commands;
    std::atomic<char> m_model{char(0xF3)};
    std::atomic<bool> m_bAnswerSends{true};
    std::atomic<bool> m_bSplit{false};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
