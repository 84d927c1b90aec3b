#pragma once
// The gateway's side of the gateway benchmarks: a loopback peer on port 4998 that answers the opening
// commands for one IR module with one connector, answers every "sendir" line as done, and notes when the
// first bytes of each "sendir" line reached its socket: the kernel's receive time stamp, so that how soon the
// peer's own thread runs does not count. Also the wake-up count of the process's threads.
#include "drivers/DongleSlot.h"
#include "drivers/DongleTypes.h"
#include "drivers/IRTiming.h"
#include "fakes/FakeItach.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The kernel stamps received data with the wall clock.
using BenchClock = std::chrono::system_clock;

class GatewayPeer
{
public:
    GatewayPeer()
    {
        m_listen = ListenOnItachPort(m_address, 1);
        if (m_listen >= 0)
            m_thread = std::thread([this] { Run(); });
    }
    ~GatewayPeer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        const int client = m_client.load();
        if (client >= 0)
            ::shutdown(client, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    GatewayPeer(const GatewayPeer&) = delete;
    GatewayPeer& operator=(const GatewayPeer&) = delete;

    bool IsListening() const { return m_listen >= 0; }
    QString Address() const { return m_address; }
    // The "sendir" lines received so far.
    long Lines() const { return m_lines.load(std::memory_order_acquire); }
    // When the latest of them came off the socket.
    BenchClock::time_point LastArrival() const
    {
        return BenchClock::time_point(BenchClock::duration(m_arrival.load()));
    }
    // When the peer's thread had read it: the time a reader without the kernel's stamp sees.
    BenchClock::time_point LastRead() const { return BenchClock::time_point(BenchClock::duration(m_read.load())); }
    // Waits until more than `before` lines have come (without spinning, so as not to take the processor
    // from the threads measured); the arrival of the latest.
    BenchClock::time_point WaitBeyond(long before) const
    {
        for (long now = Lines(); now <= before; now = Lines())
            m_lines.wait(now, std::memory_order_acquire);
        return LastArrival();
    }
    pid_t ThreadId() const { return m_tid.load(); }

private:
    void Run()
    {
        m_tid = ::gettid();
        while (!m_stop) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            m_client = client;
            Serve(client);
            m_client = -1;
            ::close(client);
        }
    }

    void Serve(int fd)
    {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        QByteArray input;
        char chunk[4096];
        for (;;) {
            BenchClock::time_point now;
            const ssize_t n = Receive(fd, chunk, sizeof chunk, now);
            const BenchClock::time_point read = BenchClock::now();
            if (n <= 0)
                return;
            input.append(chunk, n);
            qsizetype end;
            while ((end = input.indexOf('\r')) >= 0) {
                const QByteArray line = input.left(end);
                input.remove(0, end + 1);
                if (line.startsWith("sendir,")) {
                    m_arrival = now.time_since_epoch().count();
                    m_read = read.time_since_epoch().count();
                    m_lines.fetch_add(1, std::memory_order_release);
                    m_lines.notify_all();
                }
                const QByteArray answer = AnswerTo(line);
                if (!answer.isEmpty() && ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL) < 0)
                    return;
            }
        }
    }

    // recv, with the time the data reached the socket.
    static ssize_t Receive(int fd, char* buffer, size_t size, BenchClock::time_point& arrival)
    {
        iovec part{buffer, size};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &message, 0);
        arrival = BenchClock::now();
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp;
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                arrival = BenchClock::time_point(std::chrono::duration_cast<BenchClock::duration>(
                    std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
            }
        }
        return n;
    }

    static QByteArray AnswerTo(const QByteArray& line)
    {
        if (line == "getversion")
            return "710-1005-05\r";
        if (line == "getdevices")
            return "device,0,0 ETHERNET\rdevice,1,1 IR\rendlistdevices\r";
        if (line.startsWith("get_IR,"))
            return "IR," + line.mid(7) + ",IR\r";
        if (line.startsWith("sendir,"))
            return "completeir," + line.split(',').value(1) + ',' + line.split(',').value(2) + '\r';
        if (line == "get_IRL")
            return "IR Learner Enabled\r";
        if (line == "stop_IRL")
            return "IR Learner Disabled\r";
        return "ERR_01\r";
    }

    int m_listen = -1;
    QString m_address;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_client{-1};
    std::atomic<pid_t> m_tid{0};
    std::atomic<long> m_lines{0};
    std::atomic<BenchClock::rep> m_arrival{0};
    std::atomic<BenchClock::rep> m_read{0};
};

// A slot of the gateway type at the peer's address.
inline DONGLE_SLOT GatewaySlot(const GatewayPeer& peer)
{
    DONGLE_SLOT slot;
    slot.Type = DTYPE_ITACH;
    slot.Port = peer.Address();
    slot.TXLoBand = 206;
    slot.TXHiBand = 144;
    return slot;
}

// Timing of a short signal, mark first.
inline QByteArray ShortSignalTiming()
{
    QByteArray timing;
    for (const int ticks : {240, 480, 240, 4800})
        IRTiming::AppendRun(timing, ticks);
    return timing;
}

// Context switches of each thread of the process (voluntary and not): every one is a wake-up.
inline std::map<pid_t, long> ThreadSwitches()
{
    std::map<pid_t, long> switches;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        long n = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
        switches[pid_t(task.toInt())] = n;
    }
    return switches;
}

// Wake-ups a second of every thread but those named, over the given time; the busiest thread's share too.
inline void CountIdleWakeups(benchmark::State& state, std::chrono::milliseconds over, const std::set<pid_t>& skip)
{
    double perSecond = 0;
    double busiest = 0;
    for (auto _ : state) {
        const std::map<pid_t, long> before = ThreadSwitches();
        std::this_thread::sleep_for(over);
        const std::map<pid_t, long> after = ThreadSwitches();
        long total = 0;
        long most = 0;
        for (const auto& [tid, n] : after) {
            const auto was = before.find(tid);
            if (skip.count(tid) || was == before.end())
                continue;
            total += n - was->second;
            most = std::max(most, n - was->second);
        }
        const double seconds = std::chrono::duration<double>(over).count();
        perSecond = double(total) / seconds;
        busiest = double(most) / seconds;
    }
    state.counters["wakeups_per_s"] = perSecond;
    state.counters["busiest_thread_per_s"] = busiest;
    state.counters["threads"] = double(ThreadSwitches().size());
}

// p50 and p99 of the samples (seconds) as counters in ms.
inline void ReportPercentiles(benchmark::State& state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))]; };
    state.counters["p50_ms"] = at(0.50) * 1e3;
    state.counters["p99_ms"] = at(0.99) * 1e3;
    state.counters["max_ms"] = samples.back() * 1e3;
}

// The click's and lircd's samples (seconds) of one run turn about: p50 and p99 of the click (web_*) and of
// lircd (lircd_*) in ms, and the click's as multiples of lircd's (p50_x_lircd, p99_x_lircd).
inline void ReportBesideLircd(benchmark::State& state, const std::vector<double>& web, const std::vector<double>& lirc)
{
    ReportPercentiles(state, lirc);
    const double lircP50 = state.counters["p50_ms"];
    const double lircP99 = state.counters["p99_ms"];
    ReportPercentiles(state, web);
    state.counters["web_p50_ms"] = state.counters["p50_ms"];
    state.counters["web_p99_ms"] = state.counters["p99_ms"];
    state.counters["lircd_p50_ms"] = lircP50;
    state.counters["lircd_p99_ms"] = lircP99;
    state.counters["p50_x_lircd"] = lircP50 > 0 ? state.counters["p50_ms"] / lircP50 : 0;
    state.counters["p99_x_lircd"] = lircP99 > 0 ? state.counters["p99_ms"] / lircP99 : 0;
}
