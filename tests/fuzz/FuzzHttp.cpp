// One HTTP request to the built-in web server, over a real loopback connection: the input is the bytes a
// browser sends (request line, headers, body), after which the browser stops sending and reads until the
// server closes. The server runs on a real main window with a device of three buttons (plain, with an icon,
// a state button), all clickable by GUID, so the pages, icons, clicks and polls have something to serve.
// A poll left parked is ended as a leaving browser ends it, so every input starts with none.
#include "FuzzCheck.h"
#include "FuzzSupport.h"
#include "MainDlgHarness.h"
#include "app/Quilvane2App.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/UserButton.h"
#include "platform/Guid.h"
#include "remote/IRWebInterface.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// The server waits for the rest of a request even after the browser stopped sending: for the end of headers
// that never ended, or for a promised body. Such a request is given up after this; everything else is
// answered, closed or parked well before it.
constexpr int kLongestExchangeMs = 1000;
constexpr int kUnendedHeadersMs = 100;
constexpr int kQuietAfterAnswerMs = 20;
constexpr int kLeaveSettlesMs = 30000;

void StartWeb(CIRWebInterface& web)
{
    FUZZ_CHECK(web.Start(QStringLiteral("http://127.0.0.1"), QStringLiteral("0"), QStringLiteral("QVN4Web")) == 0);
}

struct HttpFuzzSetup {
    HttpFuzzSetup()
    {
        EnsureFuzzApplication();
        FUZZ_CHECK(theApp.LoadBuiltInIconMap(CQuilvane2App::kProgramResources));
        harness.realStore = true;
        FUZZ_CHECK(harness.Start());
        CIRDevice& device = *harness.dlg->GetDevice(0);
        CUserButton* plain = AddButton(device, QStringLiteral("Play"));
        auto* icon = new CUserButton;
        icon->SetDevice(&device);
        device.AddItem(icon);
        icon->CreateButton(&device, QStringLiteral("Stop"), 0, RECT{100, 24, 160, 60}, 3, -1, 2);
        auto* state = new CStateButton;
        state->SetDevice(&device);
        device.AddItem(state);
        // Fixed GUIDs, so that a click in the corpus finds its button in every run: {01010101-0101-...} for
        // the first, 02 and 03 for the others.
        char fill = 1;
        for (CUserButton* button : {plain, icon, static_cast<CUserButton*>(state)}) {
            button->m_aGuid = QByteArray(kGuidSize, fill++);
            FUZZ_CHECK(harness.dlg->RemoteTriggers().Register(button, 1));
        }
        web = std::make_unique<CIRWebInterface>(*harness.dlg);
        StartWeb(*web);
    }

    CMainDlgHarness harness;
    std::unique_ptr<CIRWebInterface> web;
};

// libFuzzer's timer signal has no SA_RESTART: it cuts short whatever call this thread waits in, even the
// handshake of a connect on loopback, which then goes on without the call. Every call is carried through it.
template <typename Call> ssize_t Uninterrupted(Call call)
{
    ssize_t n = 0;
    while ((n = call()) < 0 && errno == EINTR) {
    }
    return n;
}

bool Connect(int fd, const sockaddr_in& server)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0)
        return true;
    int error = errno;
    if (error == EINTR) {
        pollfd entry{fd, POLLOUT, 0};
        Uninterrupted([&] { return ::poll(&entry, 1, -1); });
        socklen_t cb = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &cb) != 0)
            error = errno;
    }
    if (error != 0)
        std::fprintf(stderr, "connect to the server: %s\n", std::strerror(error));
    return error == 0;
}

// Sends the bytes as one connection and reads until the server closes it, until stop() says the request is
// parked, or until an answer has come and nothing more follows for a while: a connection the server answered
// itself (a 404 outside the prefix) is kept alive for the next request even though the browser stopped sending.
// The user-interface thread runs meanwhile, as clicks need it.
void Exchange(WORD port, const QByteArray& request, const std::function<bool()>& stop)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(Connect(fd, server));
    // Closed with a reset, so a long run leaves no connections waiting out their time.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = Uninterrupted(
            [&] { return ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL); });
        if (n <= 0)
            break; // the server closed early, which is its right
        sent += n;
    }
    ::shutdown(fd, SHUT_WR);
    const bool headersEnd = request.contains("\n\r\n") || request.contains("\n\n");
    const QDeadlineTimer deadline(headersEnd ? kLongestExchangeMs : kUnendedHeadersMs);
    QDeadlineTimer quiet(QDeadlineTimer::Forever);
    while (!deadline.hasExpired() && !quiet.hasExpired() && !stop()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 1) <= 0)
            continue;
        char chunk[16384];
        if (Uninterrupted([&] { return ::recv(fd, chunk, sizeof chunk, 0); }) <= 0)
            break;
        quiet.setRemainingTime(kQuietAfterAnswerMs);
    }
    if (headersEnd && deadline.hasExpired())
        std::fprintf(stderr, "the server still held the connection after %d ms: %s\n", kLongestExchangeMs,
                     request.toPercentEncoding(" /?=&:;,{}-").constData());
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HttpFuzzSetup& setup = *new HttpFuzzSetup; // lives until the process ends
    CIRWebInterface& web = *setup.web;
    const WORD port = web.Port();
    Exchange(port, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
             [&] { return web.ParkedPollCount() > 0; });
    if (web.ParkedPollCount() > 0) {
        Exchange(port, "POST /QVN4Web?ButtonState=Quit HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n",
                 [&] { return web.ParkedPollCount() == 0; });
        // A loaded machine may take longer than the exchange waits; the leave must still end the poll.
        const QDeadlineTimer settled(kLeaveSettlesMs);
        while (web.ParkedPollCount() > 0 && !settled.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        FUZZ_CHECK(web.ParkedPollCount() == 0);
    }
    // A request the exchange gave up waiting for (an icon still being drawn, a pipelined request read after
    // the first answer) must not run on into the next input, or into the process's end, when the libraries it
    // draws with go: the server stops, which waits for it, and the next input meets a new one.
    web.Stop();
    StartWeb(web);
    return 0;
}
