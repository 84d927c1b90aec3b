// The web server with a real main window: one click from the browser's POST to its answer, the click run on
// the user-interface thread and handed to a recording driver; and 500 browsers each holding a parked
// "?ButtonState" poll, answered by one state change; a click while those polls get their empty answers
// and post again; and the device page of 200 buttons with and without gzip. The user-interface thread runs the program's event loop while the benchmarks run on a
// thread of their own.
#include "AppBench.h"
#include "LoopbackClient.h"
#include "app/AppGlobals.h"
#include "app/Quilvane2Dlg.h"
#include "drivers/DongleTypes.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/UserButton.h"
#include "platform/Guid.h"
#include "remote/IRWebInterface.h"
#include "tests/fakes/FakeSendDriver.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{

constexpr int kParkedPolls = 500;
constexpr int kPageButtons = 200;
// How long a parked poll waits for its empty answer here; 60 s in use.
constexpr std::chrono::milliseconds kBenchIdleAnswer{300};

// Every device sends through slot 0, where the recording driver sits.
class BenchButtonHost : public CButtonHost
{
public:
    BenchButtonHost()
    {
        m_slot.Type = DTYPE_IR200L;
        m_slot.pDriver = &driver;
        SetButtonHost(this);
    }
    ~BenchButtonHost() override { SetButtonHost(nullptr); }
    const DONGLE_SLOT& GetDongleSlot(int) const override { return m_slot; }

    FakeSendDriver driver;

private:
    DONGLE_SLOT m_slot;
};

struct Bench : WindowBench {
    BenchButtonHost* host = nullptr;
    CStateButton* state = nullptr;
};
Bench g_bench;

// True for an answer 200.
bool ReadOk(int fd)
{
    return ReadAnswerHead(fd).startsWith("HTTP/1.1 200");
}

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

void BM_WebClickRoundTrip(benchmark::State& state)
{
    const int fd = ConnectLoopback(g_bench.web->Port());
    const QByteArray abClick = "?Click=" + GuidToText(g_bench.button->m_aGuid).toLatin1();
    const qsizetype nSendsBefore = g_bench.host->driver.calls.size();
    for (auto _ : state) {
        if (fd < 0 || !PostToPages(fd, abClick) || !ReadOk(fd)) {
            state.SkipWithError("the click failed");
            break;
        }
    }
    if (fd >= 0)
        close(fd);
    // Read after the last answer, which came after its click ran.
    state.counters["sends_per_click"] =
        double(g_bench.host->driver.calls.size() - nSendsBefore) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_WebClickRoundTrip)->UseRealTime();

// Browser i's address of its own (127.0.x.y), as browsers behind different addresses have.
in_addr_t BrowserAddress(int i)
{
    return htonl(0x7F000000u | uint((i / 250 + 1) << 8) | uint(i % 250 + 1));
}

void BM_WebParkedPolls(benchmark::State& state)
{
    const int nThreadsIdle = ThreadCount();
    int nThreadsParked = 0;
    for (auto _ : state) {
        std::vector<int> fds;
        for (int i = 0; i < kParkedPolls; ++i) {
            const int fd = ConnectLoopback(g_bench.web->Port(), BrowserAddress(i));
            if (fd < 0 || !PostToPages(fd, "?ButtonState=0"))
                break;
            fds.push_back(fd);
        }
        while (g_bench.web->ParkedPollCount() < int(fds.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        nThreadsParked = ThreadCount();
        QMetaObject::invokeMethod(qApp, [] { g_bench.web->NotifyStateChange(g_bench.state, 1); });
        int nAnswered = 0;
        for (const int fd : fds) {
            nAnswered += ReadOk(fd) ? 1 : 0;
            close(fd);
        }
        if (int(fds.size()) != kParkedPolls || nAnswered != kParkedPolls) {
            state.SkipWithError("not every poll was parked and answered");
            break;
        }
        // The answered browsers leave, so the next round's change is not held up waiting for them.
        for (int i = 0; i < kParkedPolls; ++i) {
            const int fd = ConnectLoopback(g_bench.web->Port(), BrowserAddress(i));
            PostToPages(fd, "?ButtonState=Quit");
            ReadOk(fd);
            close(fd);
        }
    }
    state.counters["threads_idle"] = nThreadsIdle;
    state.counters["threads_500_parked"] = nThreadsParked;
}
BENCHMARK(BM_WebParkedPolls)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Browsers that poll again as soon as an answer comes, as the page's script does; on a thread of their own.
class RepostingBrowsers
{
public:
    ~RepostingBrowsers()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const pollfd& entry : m_fds)
            close(entry.fd);
    }

    bool Start(WORD wPort, int nBrowsers)
    {
        for (int i = 0; i < nBrowsers; ++i) {
            const int fd = ConnectLoopback(wPort, BrowserAddress(i));
            if (fd < 0)
                return false;
            m_fds.push_back({fd, POLLIN, 0});
            if (!PostToPages(fd, "?ButtonState=0"))
                return false;
        }
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    std::atomic_int m_nAnswers{0};
    std::atomic_bool m_bFailed{false};

private:
    void Run()
    {
        while (!m_bStop) {
            if (poll(m_fds.data(), m_fds.size(), 50) <= 0)
                continue;
            for (pollfd& entry : m_fds) {
                if (!(entry.revents & POLLIN))
                    continue;
                if (!ReadOk(entry.fd) || !PostToPages(entry.fd, "?ButtonState=0")) {
                    m_bFailed = true;
                    return;
                }
                ++m_nAnswers;
            }
        }
    }

    std::vector<pollfd> m_fds;
    std::atomic_bool m_bStop{false};
    std::thread m_thread;
};

void RestartWebServer(std::chrono::milliseconds idleAnswer)
{
    QMetaObject::invokeMethod(
        qApp,
        [idleAnswer] {
            g_bench.web->Stop();
            g_bench.web->SetIdleAnswer(idleAnswer);
            g_bench.web->Start(QStringLiteral("http://127.0.0.1"), QStringLiteral("0"), QStringLiteral("QVN4Web"));
        },
        Qt::BlockingQueuedConnection);
}

// 500 browsers' parked polls all come to their empty answer at once (every 300 ms here, every 60 s in use)
// and are posted again at once; a click that comes as the first answer goes out must not wait for them all.
void BM_WebClickDuringIdleRepost(benchmark::State& state)
{
    RestartWebServer(kBenchIdleAnswer);
    RepostingBrowsers browsers;
    const int fd = ConnectLoopback(g_bench.web->Port());
    if (fd < 0 || !browsers.Start(g_bench.web->Port(), kParkedPolls)) {
        state.SkipWithError("the browsers did not connect");
        return;
    }
    const QByteArray abClick = "?Click=" + GuidToText(g_bench.button->m_aGuid).toLatin1();
    // A state change answers every poll at once, so all are posted again together and come to their empty
    // answers together, as they do in use.
    while (g_bench.web->ParkedPollCount() < kParkedPolls && !browsers.m_bFailed)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QMetaObject::invokeMethod(qApp, [] { g_bench.web->NotifyStateChange(g_bench.state, 1); });
    int nRound = 1;
    std::vector<double> times;
    double repostedBefore = 0; // polls answered in the round before the click's answer came, summed
    for (auto _ : state) {
        // The last round's re-post has ended; the first answer of this round starts the next.
        while (browsers.m_nAnswers < nRound * kParkedPolls && !browsers.m_bFailed)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (browsers.m_nAnswers == nRound * kParkedPolls && !browsers.m_bFailed)
            std::this_thread::yield();
        const auto tStart = std::chrono::steady_clock::now();
        if (browsers.m_bFailed || !PostToPages(fd, abClick) || !ReadOk(fd)) {
            state.SkipWithError("a poll or the click failed");
            break;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        repostedBefore += browsers.m_nAnswers - nRound * kParkedPolls;
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        ++nRound;
    }
    close(fd);
    // The median and the tail besides the mean: a loaded machine's scheduling makes single clicks late.
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p90_ms"] = times[times.size() * 9 / 10];
        state.counters["slowest_ms"] = times.back();
    }
    state.counters["reposted_before_answer"] = repostedBefore / std::max<double>(double(times.size()), 1);
    RestartWebServer(HTTP_SERVER_GUARDS().idleAnswer);
}
BENCHMARK(BM_WebClickDuringIdleRepost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The whole answer: its head and as much body as its Content-Length says; empty when the connection ended first.
QByteArray ReadWholeAnswer(int fd)
{
    QByteArray abAnswer = ReadAnswerHead(fd);
    const qsizetype head = abAnswer.indexOf("\r\n\r\n") + 4;
    const qsizetype at = abAnswer.toLower().indexOf("content-length:");
    const qsizetype length = at < 0 ? 0 : abAnswer.mid(at + 15, abAnswer.indexOf('\r', at) - at - 15).trimmed().toLong();
    char ach[16384];
    while (!abAnswer.isEmpty() && abAnswer.size() < head + length) {
        const ssize_t cb = recv(fd, ach, sizeof(ach), 0);
        if (cb <= 0)
            return {};
        abAnswer.append(ach, cb);
    }
    return abAnswer;
}

// The device page of the 200 buttons, asked for without (0) and with (1) "Accept-Encoding: gzip": the time
// until the whole answer is read and its size on the wire (target: under 16 KB with gzip).
void BM_DevicePageOnTheWire(benchmark::State& state)
{
    const int fd = ConnectLoopback(g_bench.web->Port());
    const QByteArray abRequest = "GET /QVN4Web/ShowDevice?device=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Cookie: clientWidth=400 clientHeight=800 clientMobile=1\r\n" +
                                 QByteArray(state.range(0) ? "Accept-Encoding: gzip\r\n" : "") + "\r\n";
    qsizetype cbWire = 0;
    for (auto _ : state) {
        if (fd < 0 || send(fd, abRequest.constData(), size_t(abRequest.size()), MSG_NOSIGNAL) != abRequest.size()) {
            state.SkipWithError("the request failed");
            break;
        }
        const QByteArray abAnswer = ReadWholeAnswer(fd);
        if (!abAnswer.startsWith("HTTP/1.1 200")) {
            state.SkipWithError("the page was not served");
            break;
        }
        cbWire = abAnswer.size();
    }
    if (fd >= 0)
        close(fd);
    state.counters["wire_KB"] = double(cbWire) / 1024;
}
BENCHMARK(BM_DevicePageOnTheWire)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void SetUp()
{
    g_bench.MakeWindow();
    g_bench.host = new BenchButtonHost;
    g_bench.AddButtonAndServer();
    CIRDevice* device = g_bench.dlg->GetDevice(0);
    g_bench.state = new CStateButton;
    g_bench.state->SetDevice(device);
    device->AddItem(g_bench.state);
    g_bench.state->CreateButton(device, QStringLiteral("On"), 0, RECT{30, 80, 90, 104}, -1, -1, -1);
    g_bench.state->EnsureGuid();
    // 200 buttons on the device page in all.
    for (int i = 2; i < kPageButtons; ++i) {
        auto* button = new CUserButton;
        button->SetDevice(device);
        device->AddItem(button);
        const LONG x = 10 + (i % 10) * 60;
        const LONG y = 120 + (i / 10) * 30;
        button->CreateButton(device, QStringLiteral("Button %1").arg(i), 0, RECT{x, y, x + 56, y + 26}, -1, -1, -1);
    }
}

void TearDown()
{
    g_bench.Delete();
    delete g_bench.host;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBesideEventLoop(argc, argv, SetUp, TearDown);
}
