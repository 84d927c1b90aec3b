/*
 * Cuts the host's byte stream into packets and answers them by their body, on a thread of its own.
 * Run reads what has come, and Take collects it in a buffer until a packet is whole, records it
 * with the number of zero bytes skipped before it, and asks Answer for the reply. A signal given
 * to Receive waits in a queue until the host's fetch packet takes it. The mutex guards this state
 * and is released before anything is written to the peer.
 */
#include "FakeMyBlaster.h"

#include "DriverTestUtil.h"

namespace
{

using namespace std::chrono_literals;

const QByteArray kHead("\xBC\xAC\x0D\x00", 4);
constexpr qsizetype kHeadSize = 5; // with the length byte

} // namespace

CFakeMyBlaster::CFakeMyBlaster(CPtyPeer& peer) : m_peer(peer), m_thread([this] { Run(); }) {}

CFakeMyBlaster::~CFakeMyBlaster()
{
    m_bStop = true;
    m_thread.join();
}

void CFakeMyBlaster::AnswerHandshake(bool bFirst, bool bSecond)
{
    std::lock_guard lock(m_mutex);
    m_bFirst = bFirst;
    m_bSecond = bSecond;
}

void CFakeMyBlaster::Receive(const QByteArray& data, int nLengthByte)
{
    {
        std::lock_guard lock(m_mutex);
        // Queued before the notice is written, so a host that fetches at once finds the frame. By
        // default 3 bytes of data give the length byte 4.
        m_frames.push_back({nLengthByte < 0 ? int(data.size()) + 1 : nLengthByte, data});
    }
    m_peer.Write(QByteArray("\x01\x00", 2));
}

std::vector<QByteArray> CFakeMyBlaster::Packets()
{
    std::lock_guard lock(m_mutex);
    return m_packets;
}

int CFakeMyBlaster::Count(const QByteArray& body)
{
    const std::vector<QByteArray> packets = Packets();
    return int(std::count(packets.begin(), packets.end(), Packet(body)));
}

bool CFakeMyBlaster::WaitCount(const QByteArray& body, int n)
{
    return PumpUntil([&] { return Count(body) >= n; });
}

QByteArray CFakeMyBlaster::Packet(const QByteArray& body)
{
    return kHead + char(body.size()) + body;
}

std::vector<int> CFakeMyBlaster::ZerosBefore()
{
    std::lock_guard lock(m_mutex);
    return m_zerosBefore;
}

void CFakeMyBlaster::Run()
{
    while (!m_bStop) {
        const QByteArray bytes = m_peer.ReadAvailable(20ms);
        if (!bytes.isEmpty())
            Take(bytes);
    }
}

void CFakeMyBlaster::Take(const QByteArray& bytes)
{
    std::vector<QByteArray> answers;
    {
        std::lock_guard lock(m_mutex);
        m_buffer += bytes;
        for (;;) {
            const qsizetype at = m_buffer.indexOf(kHead);
            // Without a head the last 3 bytes are kept, since they may be the start of one split
            // between two reads: of 10 bytes, 7 are skipped. Zeros are counted as they are
            // skipped, so kept bytes are not counted twice.
            const qsizetype skip = at < 0 ? std::max<qsizetype>(m_buffer.size() - (kHead.size() - 1), 0) : at;
            m_nZeros += int(m_buffer.left(skip).count('\0'));
            m_buffer.remove(0, skip);
            // An unfinished packet stays at the front of the buffer for the next read. The cast to
            // BYTE keeps lengths above 127 from turning negative where char is signed.
            if (at < 0 || m_buffer.size() < kHeadSize || m_buffer.size() < kHeadSize + BYTE(m_buffer[4]))
                break;
            const QByteArray packet = m_buffer.left(kHeadSize + BYTE(m_buffer[4]));
            m_buffer.remove(0, packet.size());
            m_packets.push_back(packet);
            m_zerosBefore.push_back(std::exchange(m_nZeros, 0));
            answers.push_back(Answer(packet.mid(kHeadSize)));
        }
    }
    for (const QByteArray& answer : answers)
        m_peer.Write(answer);
}

// Take calls this with m_mutex held, so it must not lock it again. An empty result stands for no
// answer, as when a fetch finds no frame waiting.
QByteArray CFakeMyBlaster::Answer(const QByteArray& body)
{
    if (body == QByteArray("\x06\x01"))
        return m_bFirst ? QByteArray("\x55\x00", 2) : QByteArray();
    if (body == QByteArray("\x08"))
        return m_bSecond ? QByteArray("MyBlaster1") : QByteArray();
    if (body == QByteArray("\x0D\x00\x00", 3)) {
        if (m_frames.empty())
            return QByteArray();
        const Frame frame = m_frames.front();
        m_frames.pop_front();
        return QByteArray(1, char(frame.nLengthByte)) + '\0' + frame.data;
    }
    const bool bSend = body.startsWith(QByteArray("\x0B\x00\x00\x10", 4)) || body.startsWith('\x01');
    return bSend && m_bAck ? QByteArray("\x06\x06") : QByteArray();
}
