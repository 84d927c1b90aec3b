// The web server against a real main window on loopback: what each request is answered, clicks that reach a
// fake driver through the window, the long poll of state changes, and stopping while requests wait.
#include "HttpTestClient.h"
#include "MainDlgHarness.h"
#include "app/AppGlobals.h"
#include "drivers/DongleTypes.h"
#include "fakes/FakeButtonHost.h"
#include "fakes/FakeSendDriver.h"
#include "panels/IRDevice.h"
#include "panels/StateButton.h"
#include "panels/UserButton.h"
#include "platform/Guid.h"
#include "platform/Settings.h"
#include "remote/IRWebInterface.h"
#include "support/QtPrinters.h"

#include <QHostInfo>
#include <QTcpServer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <span>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;

// Names the instances of a table after their cases.
constexpr auto CaseName = [](const auto& info) { return std::string(info.param.name); };

template <typename T> bool IsReady(const std::future<T>& future)
{
    return future.wait_for(0s) == std::future_status::ready;
}

const QByteArray kPoll = "POST /QVN4Web?ButtonState=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";

// Browsers at addresses of their own (127.1.x.y) that post a poll and, when it is answered at all, post the
// next one at once: on the same connection while the server keeps it open, else on a new one. They run on
// threads of their own, 250 browsers to a thread, until they are destroyed.
class InsistentPollers
{
public:
    InsistentPollers(WORD wPort, int nBrowsers) : m_wPort(wPort), m_browsers(size_t(nBrowsers))
    {
        for (size_t i = 0; i < m_browsers.size(); ++i)
            m_browsers[i].nAddress = 0x7F010000u + quint32(i / 250 << 8) + quint32(i % 250 + 1);
        for (size_t i = 0; i < m_browsers.size(); i += 250)
            m_threads.emplace_back(
                [this, i] { Run(std::span(m_browsers).subspan(i, std::min<size_t>(250, m_browsers.size() - i))); });
    }
    ~InsistentPollers()
    {
        m_bStop = true;
        for (std::thread& thread : m_threads)
            thread.join();
        for (const Browser& browser : m_browsers)
            ::close(browser.fd);
    }
    InsistentPollers(const InsistentPollers&) = delete;
    InsistentPollers& operator=(const InsistentPollers&) = delete;

    int Answers() const { return m_nAnswers; }

private:
    struct Browser {
        quint32 nAddress = 0;
        int fd = -1;
        QByteArray abReceived;
    };

    void Run(std::span<Browser> browsers)
    {
        std::vector<pollfd> entries(browsers.size());
        while (!m_bStop) {
            for (size_t i = 0; i < browsers.size(); ++i) {
                if (browsers[i].fd < 0)
                    Connect(browsers[i]);
                entries[i] = {browsers[i].fd, POLLIN, 0};
            }
            ::poll(entries.data(), entries.size(), 10);
            for (size_t i = 0; i < browsers.size(); ++i) {
                if (entries[i].revents)
                    Take(browsers[i]);
            }
        }
    }
    void Connect(Browser& browser)
    {
        browser.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(browser.nAddress);
        const bool bBound = ::bind(browser.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        address.sin_port = htons(m_wPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!bBound || ::connect(browser.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(browser.fd);
            browser.fd = -1;
            return;
        }
        browser.abReceived.clear();
        Poll(browser);
    }
    static void Poll(const Browser& browser)
    {
        ::send(browser.fd, kPoll.constData(), size_t(kPoll.size()), MSG_NOSIGNAL);
    }
    // Answers are heads without bodies.
    void Take(Browser& browser)
    {
        char ach[4096];
        const ssize_t cb = ::recv(browser.fd, ach, sizeof(ach), MSG_DONTWAIT);
        if (cb <= 0) {
            ::close(browser.fd);
            Connect(browser);
            return;
        }
        browser.abReceived.append(ach, cb);
        for (qsizetype iEnd; (iEnd = browser.abReceived.indexOf("\r\n\r\n")) >= 0;) {
            browser.abReceived.remove(0, iEnd + 4);
            ++m_nAnswers;
            Poll(browser);
        }
    }

    const WORD m_wPort;
    std::vector<Browser> m_browsers;
    std::atomic_bool m_bStop{false};
    std::atomic_int m_nAnswers{0};
    std::vector<std::thread> m_threads;
};

class WebServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_bWebAnySource = 0;
        g_strWebHostNames = QStringLiteral("tv.lan; remote.lan");
        ASSERT_TRUE(h.StartWith({QStringLiteral("TV"), QStringLiteral("Radio"), QStringLiteral("Amp")}));
        host = std::make_unique<FakeButtonHost>();
        host->dongleSlots[0].Type = DTYPE_IR200L;
        host->dongleSlots[0].pDriver = &driver;
        web = std::make_unique<CIRWebInterface>(*h.dlg);
        ASSERT_EQ(web->Start(QStringLiteral("http://+"), QStringLiteral("0"), QStringLiteral("QVN4Web")), 0u);
    }
    void TearDown() override
    {
        web.reset();
        host.reset();
        g_strWebHostNames.clear();
    }

    QByteArray Url(const QByteArray& abPath) const
    {
        return "http://127.0.0.1:" + QByteArray::number(web->Port()) + abPath;
    }
    // The answer, with the user-interface thread running meanwhile, as clicks need it.
    HttpReply Call(const HttpCall& call)
    {
        std::future<HttpReply> reply = HttpRequestAsync(call);
        EXPECT_TRUE(WaitFor([&] { return IsReady(reply); }));
        return reply.get();
    }
    HttpReply Call(const QByteArray& abMethod, const QByteArray& abPath, QList<QByteArray> headers = {})
    {
        return Call(HttpCall(abMethod, Url(abPath), std::move(headers)));
    }
    std::future<HttpReply> Poll(const QByteArray& abQuery, const QByteArray& abFrom = {})
    {
        HttpCall call("POST", Url("/QVN4Web?ButtonState" + abQuery));
        call.abLocalAddress = abFrom;
        return HttpRequestAsync(call);
    }
    void Quit(const QByteArray& abFrom)
    {
        HttpCall call("POST", Url("/QVN4Web?ButtonState=Quit"));
        call.abLocalAddress = abFrom;
        Call(call);
    }
    bool WaitForParkedPolls(int n)
    {
        return WaitFor([&] { return web->ParkedPollCount() == n; });
    }
    // How many of n page requests, all at once from browsers at addresses of their own (127.2.0.x), are
    // answered with their page.
    int OrdinaryRequestsAnswered(int n)
    {
        std::vector<std::future<HttpReply>> replies;
        for (int i = 0; i < n; ++i) {
            HttpCall call("GET", Url("/QVN4Web/manifest.json"));
            call.abLocalAddress = "127.2.0." + QByteArray::number(i + 1);
            replies.push_back(HttpRequestAsync(call));
        }
        EXPECT_TRUE(WaitFor([&] { return std::all_of(replies.begin(), replies.end(), IsReady<HttpReply>); }));
        return int(std::count_if(replies.begin(), replies.end(),
                                 [](std::future<HttpReply>& reply) { return reply.get().nStatus == 200; }));
    }

    // A button on device i (0-based) that sends a command named after its label, clickable by GUID.
    CUserButton* SendButton(int iDevice, const QString& label)
    {
        CUserButton* button = AddButton(*h.Device(iDevice), label);
        button->m_nAction = ACTION_SEND;
        button->m_sigCommand.SetName(label);
        EXPECT_TRUE(h.dlg->RemoteTriggers().Register(button, 1));
        return button;
    }
    CStateButton* StateButton(int iDevice)
    {
        auto* button = new CStateButton;
        button->SetDevice(h.Device(iDevice));
        h.Device(iDevice)->AddItem(button);
        EXPECT_TRUE(button->EnsureGuid());
        return button;
    }
    static QByteArray ClickQuery(const CUserButton* button)
    {
        return "/QVN4Web?Click=" + GuidToText(button->m_aGuid).toLatin1();
    }
    static QByteArray StateText(const CUserButton* button, int state)
    {
        return GuidToText(button->m_aGuid).toLatin1() + ':' + QByteArray::number(state);
    }

    FakeSendDriver driver; // outlives the devices
    CMainDlgHarness h;
    std::unique_ptr<FakeButtonHost> host;
    std::unique_ptr<CIRWebInterface> web;
};

struct RouteCase {
    const char* name;
    QByteArray abMethod;
    QByteArray abPath; // "{B}" stands for the registered button's GUID
    long nStatus;
};

void PrintTo(const RouteCase& c, std::ostream* os)
{
    *os << c.name;
}

class WebServerRoutes : public WebServer, public ::testing::WithParamInterface<RouteCase>
{
};

TEST_P(WebServerRoutes, AnswersWithTheStatusOfItsRow)
{
    const CUserButton* button = SendButton(0, QStringLiteral("Power"));
    QByteArray abPath = GetParam().abPath;
    abPath.replace("{B}", GuidToText(button->m_aGuid).toLatin1());
    const HttpReply reply = Call(GetParam().abMethod, abPath);
    EXPECT_EQ(reply.nCurlCode, 0);
    EXPECT_EQ(reply.nStatus, GetParam().nStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebServerRoutes,
    ::testing::Values(
        RouteCase{"GetOutsideThePrefix", "GET", "/other", 404},
        RouteCase{"GetUnknownPage", "GET", "/QVN4Web/nothing", 404},
        RouteCase{"GetShowDeviceWithAnotherQuery", "GET", "/QVN4Web/ShowDevice?x=1", 404},
        RouteCase{"GetClick", "GET", "/QVN4Web?Click={B}", 404}, RouteCase{"Put", "PUT", "/QVN4Web?Click={B}", 404},
        RouteCase{"Delete", "DELETE", "/QVN4Web", 404}, RouteCase{"PostWithoutQuery", "POST", "/QVN4Web", 404},
        RouteCase{"PostOtherQuery", "POST", "/QVN4Web?Other=1", 404},
        RouteCase{"ClickNotAGuid", "POST", "/QVN4Web?Click=Power", 400},
        RouteCase{"ClickGuidWithoutBraces", "POST", "/QVN4Web?Click=6B29FC40-CA47-1067-B31D-00DD010662DA", 400},
        RouteCase{"ClickGuidWithMore", "POST", "/QVN4Web?Click={B}x", 400},
        RouteCase{"ClickUnknownGuid", "POST", "/QVN4Web?Click={6B29FC40-CA47-1067-B31D-00DD010662DA}", 400},
        RouteCase{"ClickRegistered", "POST", "/QVN4Web?Click={B}", 200},
        RouteCase{"ClickOnAnyPathBelowThePrefix", "POST", "/QVN4Web/ShowDevice?Click={B}", 200},
        RouteCase{"HeadOfAPage", "HEAD", "/QVN4Web/manifest.json", 200},
        RouteCase{"HeadOfAnUnknownPage", "HEAD", "/QVN4Web/nothing", 404}),
    CaseName);

TEST_F(WebServer, ClickRunsOnTheMainWindowAndReachesTheDriver)
{
    SendButton(0, QStringLiteral("Mute"));
    const CUserButton* power = SendButton(1, QStringLiteral("Power"));
    const HttpReply reply = Call("POST", ClickQuery(power));
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_TRUE(reply.abBody.isEmpty());
    ASSERT_EQ(driver.calls.size(), 1);
    EXPECT_EQ(driver.calls[0].signal->GetName(), "Power");
    EXPECT_EQ(driver.calls[0].device, h.Device(1));
}

// HEAD is answered as GET, with the same head and no body.
TEST_F(WebServer, HeadAnswersThePageHeadWithoutItsBody)
{
    const HttpReply get = Call("GET", "/QVN4Web/manifest.json");
    const HttpReply head = Call("HEAD", "/QVN4Web/manifest.json");
    EXPECT_FALSE(get.abBody.isEmpty());
    EXPECT_TRUE(head.abBody.isEmpty());
    EXPECT_EQ(head.Header("Content-Type"), get.Header("Content-Type"));
    EXPECT_EQ(head.Header("Content-Length"), get.Header("Content-Length"));
}

// A page served before the program started holds the GUIDs the file kept: its clicks work before any page
// has been served since; a button of a device kept off the web stays out of reach.
TEST_F(WebServer, ClickByAKnownGuidWorksBeforeAnyPageWasServed)
{
    CUserButton* power = AddButton(*h.Device(1), QStringLiteral("Power"));
    power->m_nAction = ACTION_SEND;
    power->m_sigCommand.SetName(QStringLiteral("Power"));
    ASSERT_TRUE(power->EnsureGuid());
    CUserButton* hidden = AddButton(*h.Device(2), QStringLiteral("Hidden"));
    ASSERT_TRUE(hidden->EnsureGuid());
    h.Device(2)->m_wFlags |= DEVF_NO_WEB;
    ASSERT_EQ(h.dlg->RemoteTriggers().Count(), 0);

    EXPECT_EQ(Call("POST", ClickQuery(power)).nStatus, 200);
    ASSERT_EQ(driver.calls.size(), 1);
    EXPECT_EQ(driver.calls[0].signal->GetName(), "Power");
    EXPECT_EQ(Call("POST", ClickQuery(hidden)).nStatus, 400);
    EXPECT_EQ(driver.calls.size(), 1);
}

TEST_F(WebServer, ClickWhilePropertiesAreEditedFails)
{
    const CUserButton* power = SendButton(0, QStringLiteral("Power"));
    g_bModalEditActive = 1;
    const HttpReply reply = Call("POST", ClickQuery(power));
    g_bModalEditActive = 0;
    EXPECT_EQ(reply.nStatus, 400);
    EXPECT_TRUE(driver.calls.isEmpty());
}

// The picture itself is the pages' work; its answer's framing is the server's.
TEST_F(WebServer, IconRequestIsAnsweredAsACachedPicture)
{
    const HttpReply reply = Call("GET", "/QVN4Web/Images/IMG_003_005.png");
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.Header("Content-Type"), QList<QByteArray>{"image/png"});
    EXPECT_EQ(reply.Header("Cache-Control"), QList<QByteArray>{"max-age=3600"});
    EXPECT_EQ(reply.Header("Location"), QList<QByteArray>{"/QVN4Web/Images/IMG_003_005.png"});
}

// Host and Origin ---------------------------------------------------------------------------------------------

struct AccessCase {
    const char* name;
    QByteArray abHost;   // "{P}" stands for the port, "{M}" for the machine's name; empty: curl's own
    QByteArray abOrigin; // likewise, "|" between Origin headers; empty: none sent
    long nStatus;
};

void PrintTo(const AccessCase& c, std::ostream* os)
{
    *os << c.name;
}

class WebServerAccess : public WebServer, public ::testing::WithParamInterface<AccessCase>
{
protected:
    QByteArray Fill(QByteArray abText) const
    {
        return abText.replace("{P}", QByteArray::number(web->Port()))
            .replace("{M}", QHostInfo::localHostName().toUpper().toLatin1());
    }
};

TEST_P(WebServerAccess, ClickIsTakenOnlyFromThisMachinesNamesAndOrigin)
{
    const CUserButton* power = SendButton(0, QStringLiteral("Power"));
    QList<QByteArray> headers;
    if (!GetParam().abHost.isEmpty())
        headers.append("Host: " + Fill(GetParam().abHost));
    if (!GetParam().abOrigin.isEmpty()) {
        for (const QByteArray& abOrigin : Fill(GetParam().abOrigin).split('|'))
            headers.append("Origin: " + abOrigin);
    }
    const HttpReply reply = Call("POST", ClickQuery(power), headers);
    EXPECT_EQ(reply.nStatus, GetParam().nStatus);
    EXPECT_EQ(driver.calls.size(), GetParam().nStatus == 200 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebServerAccess,
    ::testing::Values(
        AccessCase{"AddressLiteral", "", "", 200}, AccessCase{"SameOrigin", "", "http://127.0.0.1:{P}", 200},
        AccessCase{"Localhost", "localhost:{P}", "http://localhost:{P}", 200},
        AccessCase{"MachineName", "{M}:{P}", "", 200}, AccessCase{"MachineNameLocal", "{M}.local", "", 200},
        AccessCase{"ConfiguredName", "remote.lan:{P}", "", 200}, AccessCase{"IPv6Literal", "[::1]:{P}", "", 200},
        AccessCase{"ForeignHost", "evil.example:{P}", "", 403},
        AccessCase{"ForeignHostEndingInAName", "localhost.evil.example", "", 403},
        AccessCase{"ForeignOrigin", "", "http://evil.example", 403}, AccessCase{"NullOrigin", "", "null", 403},
        AccessCase{"OriginOfAnotherPort", "", "http://127.0.0.1:1", 403},
        AccessCase{"HttpsOrigin", "", "https://127.0.0.1:{P}", 403},
        AccessCase{"SameOriginTwice", "", "http://127.0.0.1:{P}|http://127.0.0.1:{P}", 200},
        AccessCase{"ForeignOriginThenOwn", "", "http://evil.example|http://127.0.0.1:{P}", 403},
        AccessCase{"OwnOriginThenForeign", "", "http://127.0.0.1:{P}|http://evil.example", 403}),
    CaseName);

// Quick and plain clicks ----------------------------------------------------------------------------------------

struct ClickPathCase {
    const char* name;
    QByteArray abRequest; // "{B}" the registered button's GUID, "{P}" the port
    int nStatus;
    bool bClicked;
};

void PrintTo(const ClickPathCase& c, std::ostream* os)
{
    *os << c.name;
}

class WebServerClickPaths : public WebServer, public ::testing::WithParamInterface<ClickPathCase>
{
protected:
    // The status line's number of the answer to the raw request, with the user-interface thread running.
    int StatusOf(WORD wPort, const QByteArray& abRequest)
    {
        std::future<QByteArray> head = std::async(std::launch::async, [&] {
            RawHttpConnection connection(wPort);
            return connection.Send(abRequest) ? connection.ReadHead(30000) : QByteArray();
        });
        EXPECT_TRUE(WaitFor([&] { return IsReady(head); }));
        return head.get().mid(9, 3).toInt();
    }
};

// A click taken on the HTTP server's thread as it arrives gets the answer and the effect that the request
// thread's routing gives it.
TEST_P(WebServerClickPaths, QuickClickDecidesAsThePlainRoute)
{
    const CUserButton* power = SendButton(0, QStringLiteral("Power"));
    CIRWebInterface plain(*h.dlg);
    plain.SetQuickClicks(false);
    ASSERT_EQ(plain.Start(QStringLiteral("http://+"), QStringLiteral("0"), QStringLiteral("QVN4Web")), 0u);
    for (CIRWebInterface* server : {web.get(), &plain}) {
        SCOPED_TRACE(server == &plain ? "plain" : "quick");
        QByteArray abRequest = GetParam().abRequest;
        abRequest.replace("{B}", GuidToText(power->m_aGuid).toLatin1())
            .replace("{P}", QByteArray::number(server->Port()));
        const qsizetype nCallsBefore = driver.calls.size();
        EXPECT_EQ(StatusOf(server->Port(), abRequest), GetParam().nStatus);
        EXPECT_EQ(driver.calls.size() - nCallsBefore, GetParam().bClicked ? 1 : 0);
    }
}

const QByteArray kClickLine = "POST /QVN4Web?Click={B} HTTP/1.1\r\n";
const QByteArray kOwnHost = "Host: 127.0.0.1:{P}\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, WebServerClickPaths,
    ::testing::Values(
        ClickPathCase{"Click", kClickLine + kOwnHost + "Content-Length: 0\r\n\r\n", 200, true},
        ClickPathCase{"ClickWithItsOrigin", kClickLine + kOwnHost + "Origin: http://127.0.0.1:{P}\r\n\r\n", 200, true},
        ClickPathCase{"ClickWithABody", kClickLine + kOwnHost + "Content-Length: 3\r\n\r\nx=1", 200, true},
        ClickPathCase{"ClickBelowThePrefix", "POST /QVN4Web/ShowDevice?Click={B} HTTP/1.1\r\n" + kOwnHost + "\r\n", 200,
                      true},
        ClickPathCase{"BadGuid", "POST /QVN4Web?Click={B}x HTTP/1.1\r\n" + kOwnHost + "\r\n", 400, false},
        ClickPathCase{"UnknownGuid",
                      "POST /QVN4Web?Click={6B29FC40-CA47-1067-B31D-00DD010662DA} HTTP/1.1\r\n" + kOwnHost + "\r\n",
                      400, false},
        ClickPathCase{"EncodedGuid", "POST /QVN4Web?Click=%7B{B}%7D HTTP/1.1\r\n" + kOwnHost + "\r\n", 400, false},
        ClickPathCase{"ForeignHost", kClickLine + "Host: evil.example\r\n\r\n", 403, false},
        ClickPathCase{"NoHost", kClickLine + "\r\n", 403, false},
        ClickPathCase{"ForeignOrigin", kClickLine + kOwnHost + "Origin: http://evil.example\r\n\r\n", 403, false},
        ClickPathCase{"NullOrigin", kClickLine + kOwnHost + "Origin: null\r\n\r\n", 403, false},
        ClickPathCase{"OwnOriginThenForeign",
                      kClickLine + kOwnHost + "Origin: http://127.0.0.1:{P}\r\nOrigin: http://evil.example\r\n\r\n",
                      403, false},
        ClickPathCase{"OutsideThePrefix", "POST /other?Click={B} HTTP/1.1\r\n" + kOwnHost + "\r\n", 404, false},
        ClickPathCase{"GetClick", "GET /QVN4Web?Click={B} HTTP/1.1\r\n" + kOwnHost + "\r\n", 404, false},
        ClickPathCase{"PutClick", "PUT /QVN4Web?Click={B} HTTP/1.1\r\n" + kOwnHost + "\r\n", 404, false},
        ClickPathCase{"LowerCaseQuery", "POST /QVN4Web?click={B} HTTP/1.1\r\n" + kOwnHost + "\r\n", 404, false},
        ClickPathCase{"HeadLargerThanTheBuffer",
                      kClickLine + kOwnHost + "X-Filler: " + QByteArray(int(CHttpApiServer::kRequestBufferSize), 'a') +
                          "\r\n\r\n",
                      431, false},
        ClickPathCase{"LengthBesideTransferEncoding",
                      kClickLine + kOwnHost + "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n", 400, false},
        ClickPathCase{"FoldedHeaderLine", kClickLine + kOwnHost + "X-A: 1\r\n  folded\r\n\r\n", 400, false},
        ClickPathCase{"NulInAHeader", kClickLine + kOwnHost + QByteArray("X-A: 1\0hidden\r\n\r\n", 17), 400, false}),
    CaseName);

TEST_F(WebServer, ForeignHostIsRefusedForPagesToo)
{
    EXPECT_EQ(Call("GET", "/QVN4Web/Images/IMG_1.png", {"Host: evil.example"}).nStatus, 403);
    EXPECT_EQ(Call("GET", "/QVN4Web/Images/IMG_1.png", {"Host: tv.lan"}).nStatus, 200);
}

// Long poll ---------------------------------------------------------------------------------------------------

TEST_F(WebServer, ParkedPollIsAnsweredWhenAStateButtonChanges)
{
    CStateButton* state = StateButton(2);
    std::future<HttpReply> poll = Poll("");
    ASSERT_TRUE(WaitForParkedPolls(1));
    EXPECT_EQ(web->NotifyStateChange(state, 1), 0);
    ASSERT_TRUE(WaitFor([&] { return IsReady(poll); }));
    const HttpReply reply = poll.get();
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.abBody, StateText(state, 1));
    EXPECT_EQ(reply.Header("Content-Type"), QList<QByteArray>{"text/html"});
    EXPECT_EQ(web->ParkedPollCount(), 0);
}

// Browsers at three addresses follow any device, device 3 and device 2.
TEST_F(WebServer, ChangeReachesOnlyThePollsOfItsDevice)
{
    CStateButton* onThird = StateButton(2);
    CStateButton* onSecond = StateButton(1);
    std::future<HttpReply> any = Poll("=0", "127.0.0.1");
    std::future<HttpReply> third = Poll("=3", "127.0.0.2");
    std::future<HttpReply> second = Poll("=2", "127.0.0.3");
    ASSERT_TRUE(WaitForParkedPolls(3));

    web->NotifyStateChange(onThird, 1);
    ASSERT_TRUE(WaitFor([&] { return IsReady(any) && IsReady(third); }));
    EXPECT_EQ(any.get().abBody, StateText(onThird, 1));
    EXPECT_EQ(third.get().abBody, StateText(onThird, 1));
    EXPECT_FALSE(IsReady(second));

    // The two answered browsers leave, so the next change need not wait for their next polls.
    Quit("127.0.0.1");
    Quit("127.0.0.2");
    web->NotifyStateChange(onSecond, 0);
    ASSERT_TRUE(WaitFor([&] { return IsReady(second); }));
    EXPECT_EQ(second.get().abBody, StateText(onSecond, 0));
}

TEST_F(WebServer, SecondPollFromOneAddressReplacesTheFirst)
{
    CStateButton* state = StateButton(0);
    std::future<HttpReply> first = Poll("");
    ASSERT_TRUE(WaitForParkedPolls(1));
    std::future<HttpReply> second = Poll("");
    ASSERT_TRUE(WaitFor([&] { return IsReady(first); })) << "the replaced poll is closed, not left waiting";
    EXPECT_EQ(first.get().nStatus, 0) << "and never answered";
    EXPECT_EQ(web->ParkedPollCount(), 1);

    web->NotifyStateChange(state, 1);
    ASSERT_TRUE(WaitFor([&] { return IsReady(second); }));
    EXPECT_EQ(second.get().abBody, StateText(state, 1));
}

TEST_F(WebServer, QuitRemovesTheBrowserAndClosesItsPoll)
{
    std::future<HttpReply> poll = Poll("");
    ASSERT_TRUE(WaitForParkedPolls(1));
    Quit({});
    ASSERT_TRUE(WaitFor([&] { return IsReady(poll); }));
    EXPECT_EQ(poll.get().nStatus, 0);
    EXPECT_EQ(web->ParkedPollCount(), 0);
}

// 1,000 browsers, each at an address of its own, post their polls: the parked ones take at most half the
// connections and the rest are refused at once, so that 100 ordinary requests from further browsers are all
// answered. Browsers that leave give their share back at once.
TEST_F(WebServer, ParkedPollsLeaveRoomForOrdinaryRequests)
{
    constexpr int kBrowsers = 1000;
    if (!RaiseFileLimit(8192))
        GTEST_SKIP() << "the system allows fewer than 8192 open files";
    std::vector<std::unique_ptr<RawHttpConnection>> polls;
    for (int i = 0; i < kBrowsers; ++i) {
        polls.push_back(std::make_unique<RawHttpConnection>(web->Port(), 0x7F010000u + quint32(i / 250 << 8) +
                                                                             quint32(i % 250 + 1)));
        ASSERT_TRUE(polls.back()->Send(kPoll)) << i;
    }
    std::vector<bool> refused(kBrowsers, false);
    const auto settled = [&] {
        for (int i = 0; i < kBrowsers; ++i)
            refused[size_t(i)] = refused[size_t(i)] || !polls[size_t(i)]->ReadHead(0).isEmpty();
        return web->ParkedPollCount() + int(std::count(refused.begin(), refused.end(), true)) == kBrowsers;
    };
    ASSERT_TRUE(WaitFor(settled)) << web->ParkedPollCount() << " parked";
    const int nParked = web->ParkedPollCount();
    EXPECT_LE(nParked, kBrowsers / 2);

    EXPECT_EQ(OrdinaryRequestsAnswered(100), 100);
    EXPECT_EQ(web->ParkedPollCount(), nParked) << "no parked poll was ended for them";

    polls.clear();
    EXPECT_TRUE(WaitForParkedPolls(0)) << web->ParkedPollCount() << " polls of departed browsers still parked";
}

// A browser that hangs up while its poll is handed out, here just before the request thread records it, has
// departed before there was a record to remove: none is made after it, so nothing stays parked.
TEST_F(WebServer, PollWhoseBrowserHangsUpAsItIsHandedOutLeavesNothingParked)
{
    using Step = CIRWebInterface::PollStep;
    std::mutex mutex;
    std::condition_variable departed;
    std::unique_ptr<RawHttpConnection> browser;
    quint64 qwDeparted = 0;
    web->Stop();
    web->SetPollHook([&](Step step, quint64 qwId) {
        std::unique_lock lock(mutex);
        if (step == Step::Departed) {
            qwDeparted = qwId;
            departed.notify_all();
            return;
        }
        browser.reset();
        EXPECT_TRUE(departed.wait_for(lock, 20s, [&] { return qwDeparted == qwId; })) << "no departure";
    });
    ASSERT_EQ(web->Start(QStringLiteral("http://+"), QStringLiteral("0"), QStringLiteral("QVN4Web")), 0u);
    {
        std::lock_guard lock(mutex);
        browser = std::make_unique<RawHttpConnection>(web->Port());
        ASSERT_TRUE(browser->Send("POST /QVN4Web?ButtonState=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex);
        return qwDeparted != 0;
    }));
    EXPECT_EQ(Call("GET", "/QVN4Web/manifest.json").nStatus, 200) << "the request thread went on past the poll";
    EXPECT_EQ(web->ParkedPollCount(), 0);
    web->Stop(); // before the hook's state goes
}

// 1,000 browsers at addresses of their own poll, and those refused poll again at once, again and again: the
// parked polls keep to their half of the connections, and 100 ordinary requests from further browsers that
// come meanwhile are all answered. A refused browser's connection is closed with its answer.
TEST_F(WebServer, OrdinaryRequestsAreAnsweredWhileRefusedPollersComeStraightBack)
{
    constexpr int kBrowsers = 1000;
    if (!RaiseFileLimit(8192))
        GTEST_SKIP() << "the system allows fewer than 8192 open files";
    InsistentPollers pollers(web->Port(), kBrowsers);
    ASSERT_TRUE(WaitFor([&] { return web->ParkedPollCount() == kBrowsers / 2 && pollers.Answers() >= kBrowsers; }))
        << web->ParkedPollCount() << " parked, " << pollers.Answers() << " refusals";
    RawHttpConnection refused(web->Port(), 0x7F030001);
    ASSERT_TRUE(refused.Send(kPoll));
    const QByteArray abHead = refused.ReadHead(20000);
    EXPECT_TRUE(abHead.startsWith("HTTP/1.1 503")) << abHead.constData();
    EXPECT_TRUE(abHead.contains("\r\nConnection: close\r\n")) << abHead.constData();
    EXPECT_TRUE(refused.ClosedByServer(20000));

    EXPECT_EQ(OrdinaryRequestsAnswered(100), 100);
    EXPECT_EQ(web->ParkedPollCount(), kBrowsers / 2);
}

// Polls beyond the share are refused without waiting for the request thread: while it is busy (here held as it
// records a browser's next poll), the refused browsers go on being answered.
TEST_F(WebServer, PollsBeyondTheShareAreRefusedWhileTheRequestThreadIsBusy)
{
    using Step = CIRWebInterface::PollStep;
    constexpr int kBrowsers = 1000;
    if (!RaiseFileLimit(8192))
        GTEST_SKIP() << "the system allows fewer than 8192 open files";
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id requestThread; // the thread that records the first poll
    bool bHold = false;
    bool bHeld = false;
    web->Stop();
    web->SetPollHook([&](Step step, quint64) {
        std::unique_lock lock(mutex);
        if (step != Step::Recording)
            return;
        if (requestThread == std::thread::id())
            requestThread = std::this_thread::get_id();
        if (!bHold || std::this_thread::get_id() != requestThread)
            return;
        bHeld = true;
        changed.notify_all();
        EXPECT_TRUE(changed.wait_for(lock, 20s, [&] { return !bHold; })) << "held for good";
    });
    ASSERT_EQ(web->Start(QStringLiteral("http://+"), QStringLiteral("0"), QStringLiteral("QVN4Web")), 0u);
    RawHttpConnection browser(web->Port(), 0x7F030001);
    ASSERT_TRUE(browser.Send(kPoll));
    ASSERT_TRUE(WaitForParkedPolls(1));
    InsistentPollers pollers(web->Port(), kBrowsers - 1);
    ASSERT_TRUE(WaitFor([&] { return web->ParkedPollCount() == kBrowsers / 2 && pollers.Answers() >= kBrowsers; }));

    {
        std::lock_guard lock(mutex);
        bHold = true;
    }
    RawHttpConnection next(web->Port(), 0x7F030001);
    ASSERT_TRUE(next.Send(kPoll));
    const auto held = [&] {
        std::lock_guard lock(mutex);
        return bHeld;
    };
    ASSERT_TRUE(WaitFor(held));
    const int nBefore = pollers.Answers();
    EXPECT_TRUE(WaitFor([&] { return pollers.Answers() >= nBefore + kBrowsers; })) << "refusals waited";
    {
        std::lock_guard lock(mutex);
        bHold = false;
        changed.notify_all();
    }
    EXPECT_TRUE(browser.ClosedByServer(20000)) << "the next poll replaced the first";
    web->Stop(); // before the hook's state goes
}

// A poll answered empty when its time came no longer counts as parked, so browsers that leave after such an
// answer never use up the polls' share of the connections.
TEST_F(WebServer, PollAnsweredEmptyIsNoLongerParked)
{
    web->Stop();
    web->SetIdleAnswer(1s);
    ASSERT_EQ(web->Start(QStringLiteral("http://+"), QStringLiteral("0"), QStringLiteral("QVN4Web")), 0u);
    std::future<HttpReply> poll = Poll("=0");
    ASSERT_TRUE(WaitForParkedPolls(1));
    ASSERT_TRUE(WaitFor([&] { return IsReady(poll); }));
    EXPECT_EQ(poll.get().nStatus, 200);
    EXPECT_TRUE(WaitForParkedPolls(0)) << web->ParkedPollCount() << " still counted";
}

TEST_F(WebServer, NotifyingAnythingButAStateButtonPostsNothing)
{
    CUserButton* plain = SendButton(0, QStringLiteral("Power"));
    EXPECT_EQ(web->NotifyStateChange(plain, 1), -1);
    EXPECT_EQ(web->NotifyStateChange(nullptr, 1), -1);
    EXPECT_EQ(web->NotifyStateChange(StateButton(0), 1), 0);
}

// Stopping ----------------------------------------------------------------------------------------------------

// The user-interface thread is busy (here: in this test, not running its events) while a click waits for
// it; stopping from that thread must not wait for the click.
TEST_F(WebServer, StopDuringAClickThatWaitsForTheWindowReturns)
{
    const CUserButton* power = SendButton(0, QStringLiteral("Power"));
    std::future<HttpReply> click = HttpRequestAsync(HttpCall("POST", Url(ClickQuery(power))));
    std::this_thread::sleep_for(300ms); // usually long enough for the click to reach the window's queue
    EXPECT_EQ(web->Stop(), 0u);
    ASSERT_TRUE(WaitFor([&] { return IsReady(click); }));
    EXPECT_NE(click.get().nStatus, 200);
    EXPECT_TRUE(driver.calls.isEmpty()) << "the withdrawn click does not run later";
}

TEST_F(WebServer, StopWithParkedPollsClosesThem)
{
    std::future<HttpReply> first = Poll("", "127.0.0.1");
    std::future<HttpReply> second = Poll("=2", "127.0.0.2");
    ASSERT_TRUE(WaitForParkedPolls(2));
    EXPECT_EQ(web->Stop(), 0u);
    ASSERT_TRUE(WaitFor([&] { return IsReady(first) && IsReady(second); }));
    EXPECT_EQ(first.get().nStatus, 0);
    EXPECT_EQ(second.get().nStatus, 0);
    EXPECT_EQ(web->NotifyStateChange(StateButton(0), 1), -1) << "nothing runs after the stop";
}

TEST_F(WebServer, FailedStartLeavesNothingRunning)
{
    CIRWebInterface other(*h.dlg);
    EXPECT_EQ(other.Start(QStringLiteral("http://+"), QString::number(web->Port()), QStringLiteral("QVN4Web")),
              HttpResult::SharingViolation);
    EXPECT_EQ(other.NotifyStateChange(StateButton(0), 1), -1);
    EXPECT_EQ(other.Stop(), 0u);
}

// What the window says when its server cannot have its port: the port and the system's reason (the desktop's
// prompts echo a failure box on stderr).

TEST(WebServerStart, PortInUseIsReportedWithThePortAndTheReason)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    const int nSavedPort = g_nWebPort;
    const DWORD dwSavedOptions = g_dwOptions;
    CMainDlgHarness h;
    h.NewWindow().SetWebInterfaceFactory([](CQuilvane2Dlg& dlg) { return std::make_unique<CIRWebInterface>(dlg); });
    g_nWebPort = taken.serverPort();
    g_dwOptions = OPT_WEB_SERVER;
    const BOOL created = h.dlg->Create();
    g_nWebPort = nSavedPort;
    g_dwOptions = dwSavedOptions;

    ASSERT_TRUE(created);
    const QString expected =
        "\"Web server failed to start on port " + QString::number(taken.serverPort()) + ":\nAddress already in use\"";
    ASSERT_EQ(h.prompts.boxes.size(), 1) << h.journal.join('|').toStdString();
    EXPECT_EQ(h.prompts.boxes[0].text, expected);
}

} // namespace
