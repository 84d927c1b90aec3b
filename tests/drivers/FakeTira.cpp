#include "FakeTira.h"

#include "DriverTestUtil.h"

namespace
{

using namespace std::chrono_literals;

constexpr qsizetype kSendHeader = 28;

} // namespace

CFakeTira::CFakeTira(CPtyPeer& peer) : m_peer(peer), m_thread([this] { Run(); }) {}

CFakeTira::~CFakeTira()
{
    m_bStop = true;
    m_thread.join();
}

std::vector<QByteArray> CFakeTira::Commands()
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

int CFakeTira::Count(const QByteArray& command)
{
    const std::vector<QByteArray> commands = Commands();
    return int(std::count(commands.begin(), commands.end(), command));
}

bool CFakeTira::WaitCount(const QByteArray& command, int n)
{
    return PumpUntil([&] { return Count(command) >= n; });
}

void CFakeTira::Run()
{
    while (!m_bStop) {
        const QByteArray bytes = m_peer.ReadAvailable(20ms);
        if (bytes.isEmpty())
            continue;
        m_buffer += bytes;
        while (TakeCommand()) {
        }
    }
}

bool CFakeTira::TakeCommand()
{
    qsizetype size = 0;
    QByteArray reply;
    if (m_buffer.startsWith("IR")) {
        size = 2;
        reply = "OK";
    } else if (m_buffer.startsWith("IP")) {
        size = 2;
        reply = QByteArray("OIP") + char(0x01) + m_model.load();
    } else if (m_buffer.startsWith(QByteArray("IC\0\0", 4))) {
        size = 4;
        reply = "OIC";
    } else if (m_buffer.startsWith("IX")) {
        for (qsizetype k = kSendHeader; k < m_buffer.size() && size == 0; ++k)
            size = (m_buffer[k] & 0x0F) == 0x0F ? k + 1 : 0;
        reply = m_bAnswerSends ? "OIX" : "";
    } else if (!m_buffer.isEmpty() && m_buffer.size() >= 4) {
        m_buffer.remove(0, 1); // not a command: skip it
        return true;
    }
    if (size == 0)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(m_buffer.left(size));
    }
    m_buffer.remove(0, size);
    Reply(reply);
    return true;
}

void CFakeTira::Reply(const QByteArray& reply)
{
    if (!m_bSplit) {
        m_peer.Write(reply);
        return;
    }
    for (const char c : reply) {
        std::this_thread::sleep_for(15ms);
        m_peer.Write(QByteArray(1, c));
    }
}
