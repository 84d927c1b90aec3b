/*
 * Sorts the bytes a driver writes into commands and sampled data, one byte at a time, on a thread
 * of its own. Four D0 in a row open an attempt; it grows while its bytes still fit the start of a
 * known command, and the first byte that does not fit closes it. The mutex covers the state shared
 * with the test's thread, which gets copies, and is released before an echo is written.
 */
#include "FakeIR200L.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

namespace
{

using namespace std::chrono_literals;

// The commands the adapter knows; "x" stands for any low nibble.
const char* const kCommands[] = {
    "08D1C0D008F0",                               // probe
    "2536475866708390AxBxD10F14203440508xD00911", // set-up
    "080B0A09",                                   // sampling
    "09090B0B",
    "0909AxAxBxBx",             // restart, transmit carrier
    "AxAxBxBxD1D18x8xD0D00B0B", // receive configuration
};

// Compares hex digit by digit and accepts a prefix, so a command can be tested after each byte: 09
// 09 A5 fits 0909AxAxBxBx because x takes the 5. More bytes than the pattern holds do not fit.
bool FitsPattern(const QByteArray& bytes, const char* pattern)
{
    const QByteArray text(pattern);
    if (bytes.size() * 2 > text.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QByteArray hex = QByteArray(1, bytes[i]).toHex().toUpper();
        if (hex[0] != text[2 * i] || (text[2 * i + 1] != 'x' && hex[1] != text[2 * i + 1]))
            return false;
    }
    return true;
}

} // namespace

// m_thread is declared last, so the mutex and buffers are ready before Run starts.
CFakeIR200L::CFakeIR200L(CPtyPeer& peer) : m_peer(peer), m_thread([this] { Run(); }) {}

CFakeIR200L::~CFakeIR200L()
{
    m_bStop = true;
    m_thread.join();
}

void CFakeIR200L::DropEchoes(const QByteArray& command, int n)
{
    std::lock_guard lock(m_mutex);
    m_drops[command] = n;
}

std::vector<QByteArray> CFakeIR200L::Attempts()
{
    std::lock_guard lock(m_mutex);
    return m_attempts;
}

QByteArray CFakeIR200L::Data()
{
    std::lock_guard lock(m_mutex);
    return m_data;
}

bool CFakeIR200L::WaitAttempts(const std::function<bool(const std::vector<QByteArray>&)>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done(Attempts())) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

int CFakeIR200L::Count(const QByteArray& command)
{
    const std::vector<QByteArray> attempts = Attempts();
    return int(std::count(attempts.begin(), attempts.end(), command));
}

void CFakeIR200L::Run()
{
    while (!m_bStop) {
        for (const char b : m_peer.ReadAvailable(20ms))
            Take(b);
    }
}

void CFakeIR200L::Take(char b)
{
    bool bEcho = false;
    {
        std::lock_guard lock(m_mutex);
        m_nD0Run = b == '\xD0' ? m_nD0Run + 1 : 0;
        bool bCommandByte = false;
        if (m_bInCommand) {
            QByteArray& command = m_attempts.back();
            bCommandByte = Fits(command + b);
            m_bInCommand = bCommandByte;
            if (bCommandByte) {
                command += b;
                // The lookup uses the bytes so far, so it hits just when the command is whole; the
                // byte stays in the attempt even if its echo is withheld.
                auto drop = m_drops.find(command);
                const bool bDropped = drop != m_drops.end() && drop->second > 0;
                if (bDropped)
                    --drop->second;
                bEcho = !bDropped && !m_bSilent;
            }
        }
        // Outside a command the first three D0 were already stored as data. A fifth D0 makes the
        // run 5 and opens no second attempt.
        if (!bCommandByte && m_nD0Run == 4) {
            m_data.chop(3); // the preamble is no data
            m_attempts.emplace_back();
            m_bInCommand = true;
        } else if (!bCommandByte) {
            m_data += b;
        }
    }
    if (bEcho)
        m_peer.Write(QByteArray(1, b));
}

bool CFakeIR200L::Fits(const QByteArray& bytes) const
{
    for (const char* pattern : kCommands) {
        if (FitsPattern(bytes, pattern))
            return true;
    }
    return false;
}
