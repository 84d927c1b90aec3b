#pragma once
// A MyBlaster on the far side of a pseudo-terminal: it takes packets (BC AC 0D 00, a length byte, the
// bytes), skipping the bytes between them, answers the handshake, acknowledges sends, tells of a
// received signal with 2 bytes and hands it over when the host fetches it.
#include "support/PtyPeer.h"

#include <QByteArray>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CFakeMyBlaster
{
public:
    explicit CFakeMyBlaster(CPtyPeer& peer);
    ~CFakeMyBlaster();

    void AnswerHandshake(bool bFirst, bool bSecond);
    void AcknowledgeSends(bool bAck) { m_bAck = bAck; }
    // Tells of a received signal; the fetch answers with the length byte (the data's size + 1 unless
    // given) and the data.
    void Receive(const QByteArray& data, int nLengthByte = -1);
    // Whole packets in the order they came, and the zero bytes before each.
    std::vector<QByteArray> Packets();
    std::vector<int> ZerosBefore();
    // How many packets carried exactly this body (the bytes after the length byte).
    int Count(const QByteArray& body);
    bool WaitCount(const QByteArray& body, int n);

    static QByteArray Packet(const QByteArray& body);

private:
    struct Frame {
        int nLengthByte;
        QByteArray data;
    };

    void Run();
    void Take(const QByteArray& bytes);
    QByteArray Answer(const QByteArray& body);

    CPtyPeer& m_peer;
    std::mutex m_mutex;
    QByteArray m_buffer;
    std::vector<QByteArray> m_packets;
    std::vector<int> m_zerosBefore;
    int m_nZeros = 0;
    std::deque<Frame> m_frames;
    bool m_bFirst = true;
    bool m_bSecond = true;
    std::atomic<bool> m_bAck{true};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
