// The click measured from outside on the real program: the built Quilvane2 in a process of its own, with its
// configuration (one device whose "Power" button sends a 68-run NEC signal through a network-gateway slot)
// and its web server on loopback; the gateway peer, lircd (Debian package lirc) and the reader of lircd's
// output in a second process (this program started again with --peer, lircd its child); this process is the
// browser and lircd's client. Turn about: a click POST until the first "sendir" bytes reached the gateway's
// socket (the kernel's receive time stamp), and lircd's SEND_ONCE of the same signal until the first bytes of
// its output reached the pipe (a reader spinning on it), both on the one wall clock of the machine. Skipped
// with a message where lircd is not installed.
#include "AppBench.h"
#include "GatewayPeer.h"
#include "LircdPeer.h"
#include "LoopbackClient.h"
#include "app/Configuration.h"
#include "drivers/IRTiming.h"
#include "platform/Folders.h"
#include "platform/Guid.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

constexpr int kParkedPolls = 500;
// Before each turn. 200 rounds end within the minute after which parked polls get their empty answers, which
// the re-post case measures on its own.
constexpr auto kSettle = 120ms;
constexpr auto kReportWait = 5s;
// Between the clicks while the parked polls are answered: the device has no pause of its own and the gateway's
// zone is not held, so that the clicks come often enough to sample the answers' short stretch (some five
// each); the pause lets the worker end each send and the receiver's stop after it, so that a click meets it
// idle and waits only for what the answers cost.
constexpr auto kRepostClickPause = 25ms;
constexpr int kNecGapUs = 40000;

// An NEC frame of the code, least significant bit first: the lead-in, 32 bits and the stop pulse, 67 runs in
// microseconds, pulse first.
std::vector<int> NecRunsUs(quint32 code)
{
    std::vector<int> runs{9000, 4500};
    for (int bit = 0; bit < 32; ++bit) {
        runs.push_back(560);
        runs.push_back(code >> bit & 1 ? 1690 : 560);
    }
    runs.push_back(560);
    return runs;
}

constexpr quint32 kNecCode = 0xED12FF00; // address 0x00, command 0x12, each with its inverse

QByteArray LircdRawCode()
{
    QByteArray text;
    for (const int us : NecRunsUs(kNecCode))
        text += QByteArray::number(us) + ' ';
    return text.trimmed();
}

// The same frame with its gap: 68 runs.
QByteArray ProgramTiming()
{
    QByteArray timing;
    std::vector<int> runs = NecRunsUs(kNecCode);
    runs.push_back(kNecGapUs);
    for (const int us : runs)
        IRTiming::AppendRun(timing, int(std::lround(us * double(IRTiming::kTicksPerSecond) / 1e6)));
    return timing;
}

// ---- The peer process: the gateway, lircd and the reader of its output; one line to stdout for each
// "sendir" line ("G" and when it was read) and each read of lircd's output ("L" ...); it ends with its stdin.

void Report(char kind, Clock::time_point read)
{
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%c %lld\n", kind, static_cast<long long>(read.time_since_epoch().count()));
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line, size_t(n));
}

int RunPeer()
{
    GatewayPeer gateway;
    LircdPeer lircd(LircdRawCode(), kNecGapUs);
    if (!gateway.IsListening() || !lircd.IsRunning()) {
        Report('F', Clock::now());
        ::kill(lircd.Pid(), SIGTERM);
        std::_Exit(1);
    }
    const QByteArray ready = "R " + gateway.Address().toLatin1() + ' ' + lircd.SocketPath() + ' ' +
                             QByteArray::number(lircd.Pid()) + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, ready.constData(), size_t(ready.size()));
    std::thread([&gateway] {
        for (long n = 0;; n = gateway.Lines()) {
            gateway.WaitBeyond(n);
            Report('G', gateway.LastArrival());
        }
    }).detach();
    std::thread([&lircd] {
        for (long n = 0;; ++n)
            Report('L', lircd.WaitBeyond(n));
    }).detach();
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    // The reporting threads wait on both for ever: end without taking them down.
    ::kill(lircd.Pid(), SIGTERM);
    ::waitpid(lircd.Pid(), nullptr, 0);
    std::_Exit(0);
}

// ---- This process's side.

// A child process, ended with SIGTERM (then SIGKILL after 10 s) when this goes.
class Child
{
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { End(); }

    // stdin and stdout of the child: the ends given, or this process's own for -1.
    bool Start(const QByteArray& program, const QList<QByteArray>& arguments, const QList<QByteArray>& environment,
               int in = -1, int out = -1)
    {
        std::vector<char*> argv{const_cast<char*>(program.constData())};
        for (const QByteArray& argument : arguments)
            argv.push_back(const_cast<char*>(argument.constData()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const QByteArray& entry : environment)
            envp.push_back(const_cast<char*>(entry.constData()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (in >= 0)
            posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
        if (out >= 0)
            posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        const bool started = ::posix_spawn(&m_pid, program.constData(), &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return started;
    }
    pid_t Pid() const { return m_pid; }
    // Asked to end (unless it is ending of its own), and killed when it has not ended after 10 s.
    void End(bool ask = true)
    {
        if (m_pid <= 0)
            return;
        if (ask)
            ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 1000 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(10ms);
        if (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

QList<QByteArray> EnvironmentWith(const QList<QByteArray>& overrides)
{
    QList<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        const QByteArray name = text.left(text.indexOf('=') + 1);
        if (std::none_of(overrides.cbegin(), overrides.cend(), [&](const QByteArray& o) { return o.startsWith(name); }))
            environment.append(text);
    }
    return environment + overrides;
}

// The peer process and the stamps it reports, read on a thread of this process.
class Peer
{
public:
    Peer()
    {
        int toPeer[2];
        int fromPeer[2];
        if (::pipe2(toPeer, O_CLOEXEC) != 0 || ::pipe2(fromPeer, O_CLOEXEC) != 0)
            return;
        m_toPeer = toPeer[1];
        m_fromPeer = fromPeer[0];
        const bool started = m_process.Start(QFile::encodeName(QCoreApplication::applicationFilePath()), {"--peer"},
                                             EnvironmentWith({}), toPeer[0], fromPeer[1]);
        ::close(toPeer[0]);
        ::close(fromPeer[1]);
        if (!started)
            return;
        m_ready = ReadLine();
        m_reader = std::thread([this] { Read(); });
    }
    ~Peer()
    {
        // Its stdin closed, the peer ends lircd, which holds the peer's stdout too, and then itself.
        ::close(m_toPeer);
        m_process.End(false);
        if (m_reader.joinable())
            m_reader.join();
        ::close(m_fromPeer);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool IsReady() const { return m_ready.startsWith("R "); }
    QString GatewayAddress() const { return QString::fromLatin1(m_ready.split(' ').value(1)); }
    QByteArray LircdSocket() const { return m_ready.split(' ').value(2); }
    pid_t LircdPid() const { return pid_t(m_ready.split(' ').value(3).toInt()); }

    size_t Count(char kind)
    {
        std::lock_guard lock(m_lock);
        return Stamps(kind).size();
    }
    // Stamp i of the kind, once reported; none after a few seconds without it.
    std::optional<Clock::time_point> Wait(char kind, size_t i)
    {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, kReportWait, [&] { return Stamps(kind).size() > i; }))
            return std::nullopt;
        return Clock::time_point(Clock::duration(Stamps(kind)[i]));
    }

private:
    std::vector<Clock::rep>& Stamps(char kind) { return kind == 'G' ? m_gateway : m_lircd; }

    QByteArray ReadLine()
    {
        QByteArray line;
        char c;
        while (::read(m_fromPeer, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    void Read()
    {
        for (QByteArray line = ReadLine(); line.size() > 2; line = ReadLine()) {
            std::lock_guard lock(m_lock);
            Stamps(line[0]).push_back(line.mid(2).toLongLong());
            m_changed.notify_all();
        }
    }

    Child m_process;
    int m_toPeer = -1;
    int m_fromPeer = -1;
    QByteArray m_ready;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Clock::rep> m_gateway;
    std::vector<Clock::rep> m_lircd;
};

WORD FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// The program's data folder with one device, its "Power" button sending the NEC frame through slot 0, and its
// settings: the web server on the port, the gateway in slot 0. The button's GUID for the click.
QByteArray WriteProgramFiles(const QDir& folder, WORD port, const QString& gateway)
{
    QDir().mkpath(folder.filePath("data"));
    g_strDataFolder = folder.filePath("data");
    g_strConfigFile = QStringLiteral("\\Quilvane.cfg");
    QByteArray guid;
    {
        CConfiguration config;
        auto* device = new CIRDevice;
        device->SetName(QStringLiteral("TV"));
        device->m_nDelayFactor = 0;
        config.m_pDevices.append(device);
        CUserButton* button = AddSendButton(device);
        button->m_sigCommand.SetData(ProgramTiming(), SIGFAM_IR, false, true);
        CoCreateGuid(button->m_aGuid);
        guid = button->m_aGuid;
        config.SaveConfiguration(true);
    }
    QFile settings(folder.filePath("registry.ini"));
    if (!settings.open(QIODevice::WriteOnly))
        return {};
    settings.write("[General]\nOption=0x200\nZoneDelay=0\nWebPort=" + QByteArray::number(port) +
                   "\nWebBindAddress=sz:127.0.0.1\n\n[Dongles]\n0\\Type=" + QByteArray::number(DTYPE_ITACH) +
                   "\n0\\Port=sz:" + gateway.toLatin1() + '\n');
    return guid;
}

// The program, its peer and the click's connection, set up once for all benchmarks.
struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<Peer> peer;
    Child program;
    WORD port = 0;
    QByteArray click;
    int web = -1;
    int lircd = -1;
    QByteArray failure;
};
Setup* g_setup = nullptr;

bool ProgramAnswers(const QByteArray& click)
{
    const int page = ConnectLoopback(g_setup->port);
    if (page < 0)
        return false;
    // The device page, for a browser that has reported its size, makes its buttons clickable by GUID.
    static const QByteArray get = "GET /QVN4Web/ShowDevice?device=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Cookie: clientWidth=400; clientHeight=800; clientMobile=1\r\n\r\n";
    const bool served = ::send(page, get.constData(), size_t(get.size()), MSG_NOSIGNAL) == get.size() &&
                        ReadAnswerHead(page).startsWith("HTTP/1.1 200");
    ::close(page);
    if (!served)
        return false;
    g_setup->web = g_setup->web >= 0 ? g_setup->web : ConnectLoopback(g_setup->port);
    return PostToPages(g_setup->web, click) && ReadAnswerHead(g_setup->web).startsWith("HTTP/1.1 200");
}

QByteArray StartAll()
{
    g_setup->peer = std::make_unique<Peer>();
    if (!g_setup->peer->IsReady())
        return "no lircd (Debian package lirc) or no gateway address; skipped";
    g_setup->port = FreeLoopbackPort();
    const QDir folder(g_setup->dir.path());
    const QByteArray guid = WriteProgramFiles(folder, g_setup->port, g_setup->peer->GatewayAddress());
    g_setup->click = "?Click=" + GuidToText(guid).toLatin1();
    const QString run = folder.filePath("run");
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto path = [&](const char* name) { return QFile::encodeName(folder.filePath(QString::fromLatin1(name))); };
    if (!g_setup->program.Start(QVN4_PROGRAM, {},
                                EnvironmentWith({"QT_QPA_PLATFORM=offscreen", "QVN4_REGISTRY=" + path("registry.ini"),
                                                 "QVN4_DATA=" + path("data"), "XDG_DATA_HOME=" + path("home"),
                                                 "XDG_CONFIG_HOME=" + path("config"), "XDG_RUNTIME_DIR=" + path("run")})))
        return "the program did not start";
    for (int attempt = 0; attempt < 200 && !ProgramAnswers(g_setup->click); ++attempt)
        std::this_thread::sleep_for(100ms);
    if (g_setup->web < 0)
        return "the program's web server did not take the click";
    if (!g_setup->peer->Wait('G', 0))
        return "the program's click did not reach the gateway";
    g_setup->lircd = ConnectLircd(g_setup->peer->LircdSocket());
    return g_setup->lircd >= 0 ? QByteArray() : "no connection to lircd";
}

// One turn after the pause: seconds from the click's POST until the peer read its first "sendir" bytes; none
// on failure.
std::optional<double> ClickOnce(std::chrono::milliseconds pause = kSettle)
{
    std::this_thread::sleep_for(pause);
    const size_t before = g_setup->peer->Count('G');
    const Clock::time_point start = Clock::now();
    if (!PostToPages(g_setup->web, g_setup->click))
        return std::nullopt;
    const std::optional<Clock::time_point> read = g_setup->peer->Wait('G', before);
    if (!read || !ReadAnswerHead(g_setup->web).startsWith("HTTP/1.1 200"))
        return std::nullopt;
    return std::chrono::duration<double>(*read - start).count();
}

// lircd's turn: seconds from SEND_ONCE until the peer read the first bytes of lircd's output.
std::optional<double> LircdOnce()
{
    std::this_thread::sleep_for(kSettle);
    const size_t before = g_setup->peer->Count('L');
    const Clock::time_point start = Clock::now();
    if (!LircdSendOnce(g_setup->lircd))
        return std::nullopt;
    const std::optional<Clock::time_point> read = g_setup->peer->Wait('L', before);
    if (!read)
        return std::nullopt;
    return std::chrono::duration<double>(*read - start).count();
}

// What the process's threads have spent on a processor (ns) and their context switches.
struct ProcessUse {
    double cpuNs = 0;
    double switches = 0;
};

ProcessUse UseOf(pid_t pid)
{
    ProcessUse use;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + '/' + task + "/schedstat");
        if (schedstat.open(QIODevice::ReadOnly))
            use.cpuNs += schedstat.readAll().split(' ').value(0).toDouble();
        QFile status(tasks + '/' + task + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                use.switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
    }
    return use;
}

// Browser i's address of its own (127.1.x.y), so that each holds a poll of its own.
in_addr_t BrowserAddress(int i)
{
    return htonl(0x7F010000u | uint((i / 250 + 1) << 8) | uint(i % 250 + 1));
}

// Browsers that each keep a "?ButtonState" poll parked and post it again as soon as it is answered, as the
// page's script does; on a thread of their own. Counts the answers and notes when the latest came.
class ParkedPolls
{
public:
    explicit ParkedPolls(int count)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = ConnectLoopback(g_setup->port, BrowserAddress(i));
            if (fd < 0 || !PostToPages(fd, "?ButtonState=0"))
                return;
            m_polls.push_back({fd, POLLIN, 0});
        }
        m_posted = Clock::now();
        m_thread = std::thread([this] { Run(); });
    }
    ~ParkedPolls()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const pollfd& poll : m_polls)
            ::close(poll.fd);
    }
    ParkedPolls(const ParkedPolls&) = delete;
    ParkedPolls& operator=(const ParkedPolls&) = delete;

    bool AllPosted(int count) const { return int(m_polls.size()) == count && !m_failed; }
    Clock::time_point FirstPosted() const { return m_posted; }
    int Answers() const { return m_answers; }

private:
    void Run()
    {
        while (!m_stop && !m_failed) {
            if (::poll(m_polls.data(), m_polls.size(), 50) <= 0)
                continue;
            for (const pollfd& poll : m_polls) {
                if (!(poll.revents & POLLIN))
                    continue;
                if (!ReadAnswerHead(poll.fd).startsWith("HTTP/1.1 200") || !PostToPages(poll.fd, "?ButtonState=0"))
                    m_failed = true;
                ++m_answers;
            }
        }
    }

    std::vector<pollfd> m_polls;
    Clock::time_point m_posted;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_failed{false};
    std::atomic_int m_answers{0};
};

bool SetUpOrSkip(benchmark::State& state)
{
    if (g_setup->failure.isEmpty())
        return true;
    state.SkipWithError(g_setup->failure.constData());
    return false;
}

// Counters: web_* and lircd_* p50 and p99 in ms, p50_x_lircd and p99_x_lircd, and per click (per send for
// lircd) the processor time and context switches of all threads of the program (of lircd), settling
// included.
void BM_ProgramClickBesideLircd(benchmark::State& state)
{
    if (!SetUpOrSkip(state))
        return;
    const int parked = int(state.range(0));
    ParkedPolls polls(parked);
    if (!polls.AllPosted(parked)) {
        state.SkipWithError("the browsers did not park their polls");
        return;
    }
    std::this_thread::sleep_for(500ms);
    std::vector<double> web;
    std::vector<double> lirc;
    const ProcessUse programBefore = UseOf(g_setup->program.Pid());
    const ProcessUse lircdBefore = UseOf(g_setup->peer->LircdPid());
    for (auto _ : state) {
        const std::optional<double> click = ClickOnce();
        const std::optional<double> send = click ? LircdOnce() : std::nullopt;
        if (!send) {
            state.SkipWithError("a click or a SEND_ONCE failed");
            return;
        }
        state.SetIterationTime(*click);
        web.push_back(*click);
        lirc.push_back(*send);
    }
    const ProcessUse programAfter = UseOf(g_setup->program.Pid());
    const ProcessUse lircdAfter = UseOf(g_setup->peer->LircdPid());
    const double rounds = double(web.size());
    ReportBesideLircd(state, web, lirc);
    state.counters["cpu_ms_per_click"] = (programAfter.cpuNs - programBefore.cpuNs) / 1e6 / rounds;
    state.counters["switches_per_click"] = (programAfter.switches - programBefore.switches) / rounds;
    state.counters["lircd_cpu_ms_per_send"] = (lircdAfter.cpuNs - lircdBefore.cpuNs) / 1e6 / rounds;
    state.counters["lircd_switches_per_send"] = (lircdAfter.switches - lircdBefore.switches) / rounds;
}
BENCHMARK(BM_ProgramClickBesideLircd)
    ->ArgName("parked")
    ->Arg(0)
    ->Arg(kParkedPolls)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// 500 browsers post their polls at once; the program gives them their empty answers 60 s later, as in use,
// and they post again at once. Clicks, each once the worker has ended the last one's send, from shortly
// before the answers until all have come: counters clicks_in_answers (those that overlapped the answers),
// their slowest and p50 in ms (each until the peer read the first "sendir" bytes). One iteration is a minute.
void BM_ProgramClickDuringRepost(benchmark::State& state)
{
    if (!SetUpOrSkip(state))
        return;
    ParkedPolls polls(kParkedPolls);
    if (!polls.AllPosted(kParkedPolls)) {
        state.SkipWithError("the browsers did not park their polls");
        return;
    }
    std::vector<double> during;
    Clock::time_point due = polls.FirstPosted() + 60s;
    for (auto _ : state) {
        const int answeredBefore = polls.Answers();
        std::this_thread::sleep_until(due - 300ms);
        const Clock::time_point until = due + 2s;
        while (Clock::now() < until && polls.Answers() < answeredBefore + kParkedPolls) {
            const int answers = polls.Answers();
            const std::optional<double> click = ClickOnce(kRepostClickPause);
            if (!click) {
                state.SkipWithError("a click failed");
                return;
            }
            if (polls.Answers() != answers || (answers > answeredBefore && answers < answeredBefore + kParkedPolls))
                during.push_back(*click);
        }
        state.SetIterationTime(60);
        due += 60s;
    }
    state.counters["clicks_in_answers"] = double(during.size());
    ReportPercentiles(state, during);
}
BENCHMARK(BM_ProgramClickDuringRepost)->UseManualTime()->Iterations(8)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0)
        return RunPeer();
    CBenchProgram program(argc, argv);
    Setup setup;
    g_setup = &setup;
    setup.failure = StartAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (setup.web >= 0)
        ::close(setup.web);
    if (setup.lircd >= 0)
        ::close(setup.lircd);
    setup.program.End();
    setup.peer.reset();
    g_setup = nullptr;
    return 0;
}
