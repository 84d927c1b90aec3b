/*
 * Tests CHttpApiServer over real loopback connections. Clients run in the background as futures or
 * as raw sockets, while the test thread plays the web server: it receives a request, keeps its id,
 * and answers or drops the request by that id. A reply is therefore taken after the answer, since
 * waiting for it first would block the thread that has to give it. Routes and guards are set
 * before the server opens, and values they share with the test are atomic. In a reply, status 0
 * stands for a connection that ended without an answer.
 */
#include "remote/HttpApiServer.h"

#include "HttpTestClient.h"
#include "support/BoundedWait.h"
#include "support/QtPrinters.h"

#include <QScopeGuard>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

constexpr DWORD kWaitMs = 20000; // generous: an early exit keeps the tests fast

// Options that send the text as the body; the text must outlive the answer.
HTTP_RESPONSE_OPTIONS BodyOptions(const QByteArray& abBody)
{
    HTTP_RESPONSE_OPTIONS options;
    // Only the body fields are set, so the answer goes out with the server's default Content-Type,
    // which the first test below expects to be text/html.
    options.pBody = reinterpret_cast<const BYTE*>(abBody.constData());
    options.cbBody = DWORD(abBody.size());
    return options;
}

// GoogleTest builds a new fixture for each test, so each one starts with a server that was never
// opened and no ids, cancels or routes carry over.
class HttpApiServerTest : public ::testing::Test
{
protected:
    // Port "0" lets the system choose a free port, so tests running side by side do not collide;
    // the number is read back with Port(). A failed ASSERT in here ends only this helper, and the
    // test body goes on after it.
    void Open(HTTP_SERVER_GUARDS guards = {}, const char* pszHost = "http://+")
    {
        m_server.SetGuards(std::move(guards));
        ASSERT_TRUE(m_server.Open(pszHost, "0", "QVN4Web")) << m_server.LastOpenError();
        ASSERT_NE(m_server.Port(), 0);
    }

    QByteArray Url(const QByteArray& abPath, const QByteArray& abHost = "127.0.0.1") const
    {
        return "http://" + abHost + ":" + QByteArray::number(m_server.Port()) + abPath;
    }

    std::future<HttpReply> Get(const QByteArray& abPath, QList<QByteArray> headers = {})
    {
        return HttpRequestAsync({"GET", Url(abPath), std::move(headers)});
    }

    std::future<HttpReply> Post(const QByteArray& abPath, const QByteArray& abBody = {})
    {
        // The empty braces stand in for the header list, so that the body lands in the field after
        // it.
        return HttpRequestAsync({"POST", Url(abPath), {}, abBody});
    }

    // The next request, handed out within the generous wait.
    HTTP_REQUEST Receive()
    {
        // Null until the server fills it: after a wait without a request the EXPECT records the
        // failure, and a default-built request is returned instead of following a null pointer.
        // The caller gets a copy, so a test can keep one request while it receives the next.
        const HTTP_REQUEST* pRequest = nullptr;
        EXPECT_EQ(m_server.ReceiveRequest(&pRequest, nullptr, kWaitMs), HttpResult::Ok);
        return pRequest ? *pRequest : HTTP_REQUEST{};
    }

    // True when nothing is handed out within a short look.
    bool NothingReceived(DWORD dwMs = 300)
    {
        // IoPending is the result of a wait that ran out. A cancelled receive or a closed server
        // gives another result and so counts as false here, which the cancel tests rely on.
        const HTTP_REQUEST* pRequest = nullptr;
        return m_server.ReceiveRequest(&pRequest, nullptr, dwMs) == HttpResult::IoPending && !pRequest;
    }

    // Receives, and so lets the server see its waiting requests' ages, until done() holds or the generous wait
    // passes; false when a request came meanwhile or done() never held.
    bool NothingReceivedUntil(const std::function<bool()>& done)
    {
        // Each look lasts 100 ms, so done() is tested about ten times a second and the deadline is
        // passed by about one look at most. The last call of done() counts a condition that came
        // true during the final look.
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!done() && std::chrono::steady_clock::now() < tEnd) {
            if (!NothingReceived(100))
                return false;
        }
        return done();
    }

    // The poll is sent but not yet received: the caller takes it with Receive and decides whether
    // to answer it before idleAnswer has passed.
    std::future<HttpReply> OpenAndPollWithIdleAnswer(std::chrono::milliseconds idleAnswer)
    {
        HTTP_SERVER_GUARDS guards;
        guards.idleAnswer = idleAnswer;
        Open(guards);
        return Post("/QVN4Web?ButtonState=0");
    }

    // The reason text is "OK" whatever the status, as the tests compare only the number. The
    // result is returned because many tests answer an id on purpose after it is gone and expect
    // ConnectionInvalid.
    DWORD Answer(quint64 qwId, WORD nStatus = 200, const HTTP_RESPONSE_OPTIONS* pOptions = nullptr)
    {
        return m_server.SendResponse(qwId, nStatus, "OK", pOptions);
    }

    CHttpApiServer m_server;
};

TEST_F(HttpApiServerTest, HandsOutRequestWithItsFieldsAndSendsTheAnswer)
{
    Open();
    auto reply = Get("/QVN4Web/ShowDevice?device=2", {"User-Agent: Phone/1.0", "Cookie: size=1"});
    DWORD cbReceived = 0;
    const HTTP_REQUEST* pRequest = nullptr;
    ASSERT_EQ(m_server.ReceiveRequest(&pRequest, &cbReceived, kWaitMs), HttpResult::Ok);
    ASSERT_NE(pRequest, nullptr);
    EXPECT_EQ(pRequest->Verb, HttpVerbGET);
    EXPECT_EQ(pRequest->RawUrl, "/QVN4Web/ShowDevice?device=2");
    EXPECT_EQ(pRequest->QueryString, "?device=2");
    EXPECT_EQ(pRequest->RemoteAddress, CAddressIP::FromIPv4(127, 0, 0, 1));
    EXPECT_NE(pRequest->RemotePort, 0);
    EXPECT_EQ(pRequest->KnownHeaders[HttpHeaderCookie], "size=1");
    EXPECT_EQ(pRequest->KnownHeaders[HttpHeaderUserAgent], "Phone/1.0");
    // The request line takes 43 bytes with its line end and the two given headers 23 and 16, 82
    // together. The client adds headers of its own, so the size is held between loose bounds
    // instead of being compared with one number.
    EXPECT_GT(cbReceived, 60u);
    EXPECT_LT(cbReceived, 300u);

    const QByteArray abPage = "<html>page</html>";
    const HTTP_RESPONSE_OPTIONS options = BodyOptions(abPage);
    ASSERT_EQ(Answer(pRequest->RequestId, 200, &options), HttpResult::Ok);
    const HttpReply answer = reply.get();
    EXPECT_EQ(answer.nStatus, 200);
    EXPECT_EQ(answer.abBody, abPage);
    EXPECT_EQ(answer.Header("Content-Type"), QList<QByteArray>{"text/html"});
}

// Known headers are filed by their ids in the Windows numbering whatever the case of their names, names
// of one length among them; an unknown header is filed nowhere, and every Origin apart.
TEST_F(HttpApiServerTest, KnownHeadersAreFiledByTheirIdsWhateverTheirCase)
{
    // Each header is sent with its own id as the value, such as "date: v2" or "USER-AGENT: v40",
    // so a value filed in the wrong slot shows which header it came from.
    const struct {
        QByteArray abName;
        int nId;
    } kHeaders[] = {
        {"date", 2},
        {"FROM", 27},
        {"Host", 28},
        {"vIa", 8},
        {"TE", 38},
        {"Range", 37},
        {"Allow", 10},
        {"Accept", 20},
        {"Pragma", 4},
        {"Cookie", 25},
        {"Warning", 9},
        {"Trailer", 5},
        {"Referer", 36},
        {"Expires", 18},
        {"If-Range", 32},
        {"translate", 39},
        {"Content-MD5", 16},
        {"Content-Type", 12},
        {"Content-Range", 17},
        {"accept-charset", 21},
        {"Accept-Encoding", 22},
        {"Accept-Language", 23},
        {"USER-AGENT", 40},
    };
    Open();
    QByteArray abRequest = "GET /QVN4Web HTTP/1.1\r\nX-Other: other\r\nOrigin: http://o\r\norigin: http://p\r\n";
    for (const auto& header : kHeaders)
        abRequest += header.abName + ": v" + QByteArray::number(header.nId) + "\r\n"; // none that frames the body
    // Sent raw so that the request holds exactly these headers; an Accept or User-Agent added by a
    // client library would upset the comparison of the whole array.
    RawHttpConnection connection(m_server.Port());
    ASSERT_TRUE(connection.Send(abRequest + "\r\n"));
    const HTTP_REQUEST request = Receive();
    std::array<QByteArray, HttpHeaderRequestMaximum> expected;
    for (const auto& header : kHeaders)
        expected[size_t(header.nId)] = "v" + QByteArray::number(header.nId);
    // Comparing all slots also catches a value filed where no header of the table belongs, such as
    // that of X-Other or of one of the two Origin lines.
    EXPECT_EQ(request.KnownHeaders, expected);
    EXPECT_EQ(request.Origins, (QList<QByteArray>{"http://o", "http://p"}));
    Answer(request.RequestId);
}

TEST_F(HttpApiServerTest, RequestIdsDifferAndAnAnsweredIdIsGone)
{
    Open();
    auto first = Get("/QVN4Web");
    const quint64 qwFirst = Receive().RequestId;
    // The second request arrives while the first is still unanswered, so both ids are in use at
    // once. The different statuses, 200 and 404, then show that each answer reached its own
    // client.
    auto second = Get("/QVN4Web");
    const quint64 qwSecond = Receive().RequestId;
    EXPECT_NE(qwFirst, 0u);
    EXPECT_NE(qwFirst, qwSecond);
    EXPECT_EQ(Answer(qwFirst), HttpResult::Ok);
    EXPECT_EQ(Answer(qwFirst), HttpResult::ConnectionInvalid);
    EXPECT_EQ(Answer(qwSecond, 404), HttpResult::Ok);
    EXPECT_EQ(first.get().nStatus, 200);
    EXPECT_EQ(second.get().nStatus, 404);
    EXPECT_EQ(Answer(987654321), HttpResult::ConnectionInvalid);
}

TEST_F(HttpApiServerTest, PostBodyIsDiscardedAndUrlKept)
{
    Open();
    auto reply = Post("/QVN4Web/any/path?Click={0A}", QByteArray(20000, 'x'));
    const HTTP_REQUEST request = Receive();
    EXPECT_EQ(request.Verb, HttpVerbPOST);
    // The braces arrive as they were sent: RawUrl is compared with the text of the request line,
    // without any escaping or decoding.
    EXPECT_EQ(request.RawUrl, "/QVN4Web/any/path?Click={0A}");
    EXPECT_EQ(request.QueryString, "?Click={0A}");
    EXPECT_EQ(Answer(request.RequestId), HttpResult::Ok);
    EXPECT_EQ(reply.get().nStatus, 200);
}

TEST_F(HttpApiServerTest, QueryStringIsNullWithoutQuestionMark)
{
    Open();
    auto reply = Post("/QVN4Web");
    const HTTP_REQUEST request = Receive();
    // isNull is stricter than isEmpty: an empty but non-null QByteArray would fail here, so a
    // missing query can be told from one that is there and empty.
    EXPECT_TRUE(request.QueryString.isNull());
    Answer(request.RequestId);
    reply.get();
}

struct PrefixCase {
    const char* pszPath;
    bool bHandedOut;
};

// GoogleTest finds PrintTo by the type of its argument and uses it to show the parameter in its
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const PrefixCase& c, std::ostream* pOut)
{
    *pOut << c.pszPath;
}

class HttpPrefixTest : public HttpApiServerTest, public ::testing::WithParamInterface<PrefixCase>
{
};

TEST_P(HttpPrefixTest, OnlyPathsUnderThePrefixAreHandedOutOthersGet404)
{
    Open();
    const PrefixCase& c = GetParam();
    auto reply = Get(c.pszPath);
    if (c.bHandedOut) {
        const HTTP_REQUEST request = Receive();
        EXPECT_EQ(request.RawUrl, c.pszPath);
        Answer(request.RequestId);
        EXPECT_EQ(reply.get().nStatus, 200);
    } else {
        // The 404 is awaited first, so the server has dealt with the request by the time the look
        // for a handed-out one begins.
        EXPECT_EQ(reply.get().nStatus, 404);
        EXPECT_TRUE(NothingReceived());
    }
}

// The prefix is matched without regard to case and after decoding: %57 is 'W', so "/QVN4%57eb"
// counts as "/QVN4Web", while RawUrl keeps the undecoded text. It has to end at a path boundary, a
// '/', a '?' or the end of the URL, which is why "/QVN4WebX" gets a 404. It also has to stand at
// the start of the path, which rules out "/Other/QVN4Web".
INSTANTIATE_TEST_SUITE_P(Table, HttpPrefixTest,
                         ::testing::Values(PrefixCase{"/QVN4Web", true}, PrefixCase{"/QVN4Web/", true},
                                           PrefixCase{"/QVN4Web?ButtonState=2", true},
                                           PrefixCase{"/QVN4Web/manifest.json", true},
                                           PrefixCase{"/qvn4web/ShowDevice", true},
                                           PrefixCase{"/QVN4%57eb/DetectSize", true}, PrefixCase{"/", false},
                                           PrefixCase{"/QVN4WebX", false}, PrefixCase{"/QVN4", false},
                                           PrefixCase{"/Other/QVN4Web", false}));

// Runs an infinite receive on its own thread, as the web server's request thread does.
class BlockedReceive
{
public:
    explicit BlockedReceive(CHttpApiServer& server)
        : m_server(server), m_thread([this] {
              // Starts as a non-null pointer on purpose: the tests expect null after a cancel or a
              // close, and that can then only come from ReceiveRequest having cleared it. The
              // pointer is compared and never followed.
              const HTTP_REQUEST* pRequest = reinterpret_cast<const HTTP_REQUEST*>(this);
              const DWORD dwResult = m_server.ReceiveRequest(&pRequest, nullptr, CHttpApiServer::kInfinite);
              m_result.set_value({dwResult, pRequest});
          })
    {
    }

    // The receive's result once it returned within the generous wait; a receive that stays blocked is
    // then freed by closing the server, so the test fails instead of hanging.
    std::pair<DWORD, const HTTP_REQUEST*> Result()
    {
        // Call this exactly once per object. The future can be taken from the promise only once,
        // and a std::thread that is destroyed without having been joined ends the whole program.
        auto done = m_result.get_future();
        if (done.wait_for(std::chrono::milliseconds(kWaitMs)) != std::future_status::ready) {
            ADD_FAILURE() << "the receive stayed blocked";
            m_server.Close();
        }
        m_thread.join();
        return done.get();
    }

private:
    CHttpApiServer& m_server;
    std::promise<std::pair<DWORD, const HTTP_REQUEST*>> m_result;
    // Declared last because members are built in the order of their declaration: the thread starts
    // at once and uses m_server and m_result, which have to exist by then.
    std::thread m_thread;
};

TEST_F(HttpApiServerTest, CancelWakesABlockedReceive)
{
    Open();
    BlockedReceive receive(m_server);
    std::this_thread::sleep_for(100ms); // most likely blocked by now; the test holds either way
    m_server.CancelReceive();
    EXPECT_EQ(receive.Result(),
              std::make_pair(HttpResult::OperationAborted, static_cast<const HTTP_REQUEST*>(nullptr)));
}

TEST_F(HttpApiServerTest, CancelBetweenReceivesWakesTheNextReceiveOnce)
{
    Open();
    // No receive is waiting here, so the cancel has to be remembered until the next one. Without
    // that, a cancel falling between two receives of the request thread would be lost and the
    // thread would block again.
    m_server.CancelReceive();
    m_server.CancelReceive(); // not counted: one wake-up
    const HTTP_REQUEST* pRequest = nullptr;
    EXPECT_EQ(m_server.ReceiveRequest(&pRequest, nullptr, kWaitMs), HttpResult::OperationAborted);
    EXPECT_EQ(pRequest, nullptr);
    // A second remembered cancel would surface here as OperationAborted, which NothingReceived
    // reports as false.
    EXPECT_TRUE(NothingReceived());

    auto reply = Get("/QVN4Web");
    const HTTP_REQUEST request = Receive();
    Answer(request.RequestId);
    EXPECT_EQ(reply.get().nStatus, 200);
}

TEST_F(HttpApiServerTest, CancelWinsOverAQueuedRequestWhichStaysQueued)
{
    Open();
    auto reply = Get("/QVN4Web/queued");
    std::this_thread::sleep_for(200ms); // let it reach the queue; the test holds either way
    m_server.CancelReceive();
    // A receive that is expected to hand out nothing may pass null for both outputs. The cancel
    // has to win without taking the request from the queue, since the next Receive looks for that
    // same URL.
    EXPECT_EQ(m_server.ReceiveRequest(nullptr, nullptr, kWaitMs), HttpResult::OperationAborted);
    const HTTP_REQUEST request = Receive();
    EXPECT_EQ(request.RawUrl, "/QVN4Web/queued");
    Answer(request.RequestId);
    EXPECT_EQ(reply.get().nStatus, 200);
}

TEST_F(HttpApiServerTest, ParkedRequestIsAnsweredLaterFromAnotherThreadWhileOthersGoOn)
{
    Open();
    auto poll = Post("/QVN4Web?ButtonState=0");
    const HTTP_REQUEST parked = Receive();

    // The parked poll holds neither the receiving thread nor later requests.
    for (int i = 0; i < 3; ++i) {
        auto click = Post("/QVN4Web?Click={1}");
        const HTTP_REQUEST request = Receive();
        EXPECT_EQ(request.QueryString, "?Click={1}");
        Answer(request.RequestId);
        EXPECT_EQ(click.get().nStatus, 200);
    }
    // A wait of 0 ms only asks for the state: timeout means the poll has still not been answered
    // after three other requests came and went.
    EXPECT_EQ(poll.wait_for(0ms), std::future_status::timeout);

    const QByteArray abState = "{00000000-0000-0000-0000-000000000001}:1";
    // The thread uses parked and abState by reference, so it is joined before the test goes on to
    // read the poll's answer.
    CBoundedThread pusher([&] {
        const HTTP_RESPONSE_OPTIONS options = BodyOptions(abState);
        EXPECT_EQ(Answer(parked.RequestId, 200, &options), HttpResult::Ok);
    });
    pusher.Join("the answer from another thread");
    const HttpReply answer = poll.get();
    EXPECT_EQ(answer.nStatus, 200);
    EXPECT_EQ(answer.abBody, abState);
}

TEST_F(HttpApiServerTest, CloseWithParkedAndQueuedRequestsNeitherHangsNorAborts)
{
    Open();
    std::vector<std::future<HttpReply>> replies;
    std::vector<quint64> ids;
    for (int i = 0; i < 3; ++i) {
        // Receiving each poll without answering it parks it. The request sent after the loop is
        // never received, so Close meets both kinds: three parked requests and one that is at most
        // queued.
        replies.push_back(Post("/QVN4Web?ButtonState=" + QByteArray::number(i)));
        ids.push_back(Receive().RequestId);
    }
    replies.push_back(Get("/QVN4Web/queued"));
    std::this_thread::sleep_for(200ms); // let it reach the queue; the test holds either way

    // Close has to end the four connections itself, since nobody will answer them: each client
    // then sees status 0. Afterwards the old ids are gone, a receive reports InvalidHandle at
    // once, and a second Close returns 0 like the first.
    EXPECT_EQ(m_server.Close(), 0u);
    for (auto& reply : replies)
        EXPECT_EQ(reply.get().nStatus, 0);
    EXPECT_EQ(Answer(ids[0]), HttpResult::ConnectionInvalid);
    EXPECT_EQ(m_server.DropRequest(ids[1]), HttpResult::ConnectionInvalid);
    EXPECT_EQ(m_server.ReceiveRequest(nullptr, nullptr, 0), HttpResult::InvalidHandle);
    EXPECT_EQ(m_server.Close(), 0u);
}

TEST_F(HttpApiServerTest, CloseWakesABlockedReceive)
{
    Open();
    BlockedReceive receive(m_server);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_server.Close(), 0u);
    // InvalidHandle instead of the OperationAborted of a cancel lets a receiving loop tell a
    // closed server, where it has to end, from a mere wake-up.
    EXPECT_EQ(receive.Result(), std::make_pair(HttpResult::InvalidHandle, static_cast<const HTTP_REQUEST*>(nullptr)));
}

// Direct route ------------------------------------------------------------------------------------------------

// What a direct route does with the request it is given.
enum class RouteAction { Decline, Answer, Drop, Leave };

struct DirectRouteCase {
    const char* name;
    RouteAction action;
    bool bHandedOut; // ReceiveRequest hands it out after the route
    long nStatus;    // what the browser gets (0: no answer); a request left or handed out is answered 200 later
};

class HttpDirectRouteTest : public HttpApiServerTest, public ::testing::WithParamInterface<DirectRouteCase>
{
};

TEST_P(HttpDirectRouteTest, RouteOnTheServersThreadAnswersDropsLeavesOrDeclines)
{
    const DirectRouteCase& c = GetParam();
    const QByteArray abBody = "direct";
    // Written in the route on the server's thread and read by the test, hence atomic; 0 means that
    // the route has not run.
    std::atomic<quint64> qwRouted{0};
    m_server.SetDirectRoute([&](const HTTP_REQUEST& request) {
        qwRouted = request.RequestId;
        const HTTP_RESPONSE_OPTIONS options = BodyOptions(abBody);
        if (c.action == RouteAction::Answer)
            EXPECT_EQ(m_server.SendResponse(request.RequestId, 202, "Accepted", &options), HttpResult::Ok);
        if (c.action == RouteAction::Drop)
            EXPECT_EQ(m_server.DropRequest(request.RequestId), HttpResult::Ok);
        // False passes the request on to ReceiveRequest under the same id. Leave returns true
        // without having answered, so the request is neither handed out nor finished: it stays
        // parked until the test answers it by the id the route noted.
        return c.action != RouteAction::Decline;
    });
    Open();
    auto reply = Post("/QVN4Web?Click={1}");
    if (c.bHandedOut) {
        const quint64 qwHandedOut = Receive().RequestId;
        EXPECT_EQ(qwHandedOut, qwRouted.load());
    } else {
        // The 300 ms look also gives the route time to run before its id is read.
        EXPECT_TRUE(NothingReceived());
        EXPECT_NE(qwRouted.load(), 0u);
    }
    if (c.bHandedOut || c.action == RouteAction::Leave) {
        EXPECT_EQ(reply.wait_for(0ms), std::future_status::timeout) << "parked until answered";
        EXPECT_EQ(Answer(qwRouted), HttpResult::Ok);
    }
    const HttpReply answer = reply.get();
    EXPECT_EQ(answer.nStatus, c.nStatus);
    if (c.action == RouteAction::Answer)
        EXPECT_EQ(answer.abBody, abBody);
}

// The function at the end names each case after its name field. GoogleTest accepts only letters,
// digits and underscores in such names, and they have to differ within a table.
INSTANTIATE_TEST_SUITE_P(Table, HttpDirectRouteTest,
                         ::testing::Values(DirectRouteCase{"Answer", RouteAction::Answer, false, 202},
                                           DirectRouteCase{"Drop", RouteAction::Drop, false, 0},
                                           DirectRouteCase{"Leave", RouteAction::Leave, false, 200},
                                           DirectRouteCase{"Decline", RouteAction::Decline, true, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// Quick route -------------------------------------------------------------------------------------------------

struct QuickRouteCase {
    const char* name;
    QByteArray abRequest;
    bool bRefuseSource; // the guards refuse 127.0.0.1
    WORD nRouteStatus;  // what the quick route answers (0: passes the request on)
    bool bRouted;       // the quick route sees the request
    int nStatus;        // what the browser gets at once; 0: handed out
};

void PrintTo(const QuickRouteCase& c, std::ostream* pOut)
{
    *pOut << c.name;
}

class HttpQuickRouteTest : public HttpApiServerTest, public ::testing::WithParamInterface<QuickRouteCase>
{
};

// A request the quick route answers is never given an id nor handed out, and its connection serves the next
// request; the server's own refusals come before the route sees anything.
TEST_P(HttpQuickRouteTest, RouteAnswersAtOnceOrPassesOnAfterTheServersChecks)
{
    const QuickRouteCase& c = GetParam();
    std::atomic_int nRouted{0};
    // Starts at 1 so that the 0 expected at the end can only have come from a request the route
    // was given.
    std::atomic<quint64> qwRoutedId{1};
    m_server.SetQuickRoute([&](const HTTP_REQUEST& request) {
        ++nRouted;
        qwRoutedId = request.RequestId;
        return c.nRouteStatus;
    });
    HTTP_SERVER_GUARDS guards;
    if (c.bRefuseSource)
        guards.acceptSource = [](const CAddressIP& address) { return address != CAddressIP::FromIPv4(127, 0, 0, 1); };
    Open(guards);
    RawHttpConnection connection(m_server.Port());
    // A routed request is sent twice over the same connection, which shows that the first answer
    // left it usable; a request the server refuses itself is sent once.
    const int nRounds = c.bRouted ? 2 : 1;
    for (int nRound = 0; nRound < nRounds; ++nRound) {
        ASSERT_TRUE(connection.Send(c.abRequest));
        // The case expects the request to be handed out, so the test has to answer it before there
        // is a head to read. For "PassedOn" that happens in both rounds, and each reads 200.
        if (!c.nStatus)
            Answer(Receive().RequestId);
        const QByteArray abHead = connection.ReadHead(int(kWaitMs));
        EXPECT_TRUE(abHead.startsWith("HTTP/1.1 " + QByteArray::number(c.nStatus ? c.nStatus : 200)))
            << abHead.constData();
    }
    EXPECT_TRUE(NothingReceived());
    EXPECT_EQ(nRouted.load(), c.bRouted ? nRounds : 0);
    if (c.bRouted)
        EXPECT_EQ(qwRoutedId.load(), 0u) << "the route runs before the request has an id";
}

const QByteArray kQuickPost = "POST /QVN4Web?Click={1} HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";

// "AnsweredAfterItsBody" carries the three bytes "x=1": were they left unread, the second round's
// request would begin with them and could not be parsed. "RefusedSource", "OutsideThePrefix" and
// "HeadLargerThanTheBuffer" all have a route ready to answer 202, so their 403, 404 and 431 show
// that the server's checks come first. The filler alone is as long as the buffer, so the head
// exceeds it whatever its size.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpQuickRouteTest,
    ::testing::Values(QuickRouteCase{"Answered", kQuickPost, false, 202, true, 202},
                      QuickRouteCase{"PassedOn", kQuickPost, false, 0, true, 0},
                      QuickRouteCase{"AnsweredAfterItsBody",
                                     "POST /QVN4Web?Click={1} HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nx=1",
                                     false, 202, true, 202},
                      QuickRouteCase{"RefusedSource", kQuickPost, true, 202, false, 403},
                      QuickRouteCase{"OutsideThePrefix", "POST /other?Click={1} HTTP/1.1\r\nHost: x\r\n\r\n", false,
                                     202, false, 404},
                      QuickRouteCase{"HeadLargerThanTheBuffer",
                                     "POST /QVN4Web?Click={1} HTTP/1.1\r\nHost: x\r\nX-Filler: " +
                                         QByteArray(int(CHttpApiServer::kRequestBufferSize), 'a') + "\r\n\r\n",
                                     false, 202, false, 431}),
    [](const auto& info) { return std::string(info.param.name); });

// The route's answer after Close has begun finds the request gone; Close waits for the route and the
// browser's connection ends unanswered.
TEST_F(HttpApiServerTest, CloseWhileADirectRouteRunsEndsItsRequest)
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<DWORD> dwLateAnswer{0};
    m_server.SetDirectRoute([&](const HTTP_REQUEST& request) {
        entered.set_value();
        AwaitOrEnd(released, "the test's release of the route");
        dwLateAnswer = m_server.SendResponse(request.RequestId, 200, "OK", nullptr);
        return true;
    });
    Open();
    auto reply = Post("/QVN4Web?Click={1}");
    AwaitOrEnd(entered.get_future(), "the click's route");
    // Close runs on a thread of its own because it waits for the route, and the route waits for
    // this test to release it; called here, it would never return.
    CBoundedThread closer([&] { m_server.Close(); });
    // InvalidHandle shows that the closing has begun while the route is still held. Only then is
    // the route released, so its answer surely comes too late.
    const bool bClosing =
        WaitUntil([&] { return m_server.ReceiveRequest(nullptr, nullptr, 0) == HttpResult::InvalidHandle; });
    // Released before bClosing is checked, so that even a failed wait leaves neither the route nor
    // the closing thread stuck.
    release.set_value();
    closer.Join("the close, which waits for the route");
    EXPECT_TRUE(bClosing) << "a closing server still hands out requests";
    EXPECT_EQ(dwLateAnswer.load(), HttpResult::ConnectionInvalid);
    EXPECT_EQ(reply.get().nStatus, 0);
}

TEST_F(HttpApiServerTest, ReopensAfterClose)
{
    Open();
    m_server.CancelReceive(); // a cancel left over from the last run does not reach the next one
    m_server.Close();
    // The second run may get another port. Get reads Port() anew for each URL, so it reaches the
    // reopened server.
    Open();
    auto reply = Get("/QVN4Web");
    Answer(Receive().RequestId);
    EXPECT_EQ(reply.get().nStatus, 200);
}

TEST_F(HttpApiServerTest, DroppedRequestLosesItsConnectionUnanswered)
{
    Open();
    auto poll = Post("/QVN4Web?ButtonState=0");
    const quint64 qwId = Receive().RequestId;
    EXPECT_EQ(m_server.DropRequest(qwId), HttpResult::Ok);
    const HttpReply reply = poll.get();
    EXPECT_EQ(reply.nStatus, 0);
    // Status 0 goes with an error code from the client here, so the ended connection is seen as a
    // failed transfer and not as an empty answer.
    EXPECT_NE(reply.nCurlCode, 0);
    EXPECT_EQ(m_server.DropRequest(qwId), HttpResult::ConnectionInvalid);
    EXPECT_EQ(Answer(qwId), HttpResult::ConnectionInvalid);
}

// A parked request whose client hangs up is let go at once, not when its answer would fall due: its id is
// gone, the departure is told, and its connection makes room for the next from that address.
TEST_F(HttpApiServerTest, ParkedRequestWhoseClientHangsUpIsLetGoAtOnce)
{
    HTTP_SERVER_GUARDS guards;
    // With a single connection allowed per address, the last request of the test can only be
    // served if the one that hung up no longer counts.
    guards.nConnectionsPerAddress = 1;
    std::atomic<quint64> qwDeparted{0};
    m_server.SetDepartureRoute([&](quint64 qwId) { qwDeparted = qwId; });
    Open(guards);
    quint64 qwId = 0;
    {
        RawHttpConnection poll(m_server.Port());
        ASSERT_TRUE(poll.Send("POST /QVN4Web?ButtonState=0 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
        qwId = Receive().RequestId;
    }
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // No receive runs during this wait, so the hang-up has to be noticed without one, unlike the
    // age of an idle poll, which a waiting receive notices.
    while (qwDeparted == 0 && std::chrono::steady_clock::now() < tEnd)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(qwDeparted, qwId) << "the hang-up was not noticed";
    EXPECT_EQ(Answer(qwId), HttpResult::ConnectionInvalid);
    auto reply = Get("/QVN4Web");
    Answer(Receive().RequestId);
    EXPECT_EQ(reply.get().nStatus, 200);
}

TEST_F(HttpApiServerTest, IdlePollIsAnsweredEmptyAfterTheLimit)
{
    auto poll = OpenAndPollWithIdleAnswer(300ms);
    const quint64 qwId = Receive().RequestId;
    // The waiting receive is what notices the age.
    ASSERT_TRUE(NothingReceivedUntil([&] { return poll.wait_for(0ms) == std::future_status::ready; }))
        << "the idle poll was not answered";
    const HttpReply reply = poll.get();
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_TRUE(reply.abBody.isEmpty());
    // The server's own empty answer uses up the id as any answer does, so a state that comes later
    // is refused instead of being sent as a second reply.
    EXPECT_EQ(Answer(qwId), HttpResult::ConnectionInvalid);
}

// More polls than one round of empty answers takes, some of them answered or dropped before their time:
// every one left gets its empty answer, and none is answered twice.
TEST_F(HttpApiServerTest, ManyIdlePollsAreAllAnsweredEmptyInTurn)
{
    HTTP_SERVER_GUARDS guards;
    guards.idleAnswer = 300ms;
    // All polls come from one address and stay connected together, so the limit per address has to
    // be at least kPolls.
    guards.nConnectionsPerAddress = 64;
    Open(guards);
    // Two of the polls leave early, so exactly three full batches are left to fall due. A server
    // that stopped after its first batch would leave two thirds of them unanswered.
    constexpr int kPolls = 3 * int(CHttpApiServer::kIdleAnswerBatch) + 2;
    const QByteArray abState = "{00000000-0000-0000-0000-000000000002}:1";
    const HTTP_RESPONSE_OPTIONS options = BodyOptions(abState);
    std::vector<std::future<HttpReply>> polls;
    std::vector<quint64> ids;
    for (int i = 0; i < kPolls; ++i) {
        polls.push_back(Post("/QVN4Web?ButtonState=0"));
        // Each poll is received before the next is sent, so ids[i] belongs to polls[i]; the checks
        // at the end depend on that pairing.
        ids.push_back(Receive().RequestId);
        if (i == 0) // answered and dropped at once, well before their time
            EXPECT_EQ(Answer(ids[0], 200, &options), HttpResult::Ok);
        if (i == 5)
            EXPECT_EQ(m_server.DropRequest(ids[5]), HttpResult::Ok);
    }
    const auto allReady = [&] {
        return std::all_of(polls.begin(), polls.end(), [](const std::future<HttpReply>& poll) {
            return poll.wait_for(0ms) == std::future_status::ready;
        });
    };
    ASSERT_TRUE(NothingReceivedUntil(allReady)) << "not every idle poll was answered";
    for (int i = 0; i < kPolls; ++i) {
        const HttpReply reply = polls[size_t(i)].get();
        // Poll 0 got the state, poll 5 was dropped and shows status 0, and the others have 200
        // with an empty body. A second, empty answer to poll 0 or 5 would mean that it was still
        // listed as waiting.
        EXPECT_EQ(reply.nStatus, i == 5 ? 0 : 200) << i;
        EXPECT_EQ(reply.abBody, i == 0 ? abState : QByteArray()) << i;
        EXPECT_EQ(Answer(ids[size_t(i)]), HttpResult::ConnectionInvalid) << i;
    }
}

// While the library's thread is held (here by a direct route that waits), polls that have come to their time
// get one batch of empty answers and no more: answering on would only lengthen the queue of answers and new
// polls that a click meets there. Once the library has sent that batch, the rest follow.
TEST_F(HttpApiServerTest, IdleAnswersWaitUntilTheLibraryHasSentTheLastBatch)
{
    std::atomic<size_t> nDeparted{0};
    m_server.SetDepartureRoute([&](quint64) { ++nDeparted; });
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::once_flag releasedOnce;
    // A promise may be set only once, and letGo is called both in the test and by the guard on
    // leaving, hence the call_once. The guard matters when an ASSERT ends the test early: the
    // route would otherwise wait for ever, and with it the closing of the server.
    const auto letGo = [&] { std::call_once(releasedOnce, [&] { release.set_value(); }); };
    const auto letGoOnExit = qScopeGuard(letGo);
    m_server.SetDirectRoute([&](const HTTP_REQUEST& request) {
        // The polls pass through this route too and are declined, so they are handed out as usual;
        // only the "?Hold" request blocks the thread.
        if (!request.QueryString.startsWith(QLatin1String("?Hold")))
            return false;
        held.set_value();
        released.wait();
        EXPECT_EQ(m_server.SendResponse(request.RequestId, 200, "OK", nullptr), HttpResult::Ok);
        return true;
    });
    HTTP_SERVER_GUARDS guards;
    guards.idleAnswer = 2s; // long enough for every poll to be posted first on a busy machine
    guards.nConnectionsPerAddress = 64;
    Open(guards);
    // Two full batches and a rest of three: one batch may go out while the thread is held, which
    // leaves a full batch and three more to follow after the release.
    constexpr size_t kPolls = 2 * CHttpApiServer::kIdleAnswerBatch + 3;
    std::vector<std::unique_ptr<RawHttpConnection>> polls;
    for (size_t i = 0; i < kPolls; ++i) {
        polls.push_back(std::make_unique<RawHttpConnection>(m_server.Port()));
        ASSERT_TRUE(polls.back()->Send("POST /QVN4Web?ButtonState=0 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
        // Received and left unanswered: the id is not needed, as the server itself is to answer
        // each poll once its time has come.
        Receive();
    }
    // Counted from after the last poll was received, so by this time every poll is due, the first
    // ones for longer.
    const auto tAllDue = std::chrono::steady_clock::now() + guards.idleAnswer;
    ASSERT_EQ(nDeparted.load(), 0u) << "a poll came to its time while they were posted";
    // Sent only after the polls are parked, since no new connection could be served while its
    // route holds the library's thread. The wait on held makes sure that the route has been
    // entered.
    auto hold = Post("/QVN4Web?Hold");
    ASSERT_EQ(held.get_future().wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
    std::this_thread::sleep_until(tAllDue);
    // Time enough for every batch, had they not waited for the library.
    EXPECT_TRUE(NothingReceived(300));
    // Exactly one batch, not merely at least one: more would mean that the server went on without
    // waiting, none that it did not start at all.
    EXPECT_EQ(nDeparted.load(), CHttpApiServer::kIdleAnswerBatch);

    letGo();
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // The looks drive the remaining batches, because the server weighs its polls' ages while a
    // receive waits. The "?Hold" request is answered in the normal way and does not count as a
    // departure, so the total is kPolls.
    while (nDeparted < kPolls && std::chrono::steady_clock::now() < tEnd)
        ASSERT_TRUE(NothingReceived(100));
    EXPECT_EQ(nDeparted.load(), kPolls);
    EXPECT_EQ(hold.get().nStatus, 200);
    for (const std::unique_ptr<RawHttpConnection>& poll : polls)
        EXPECT_TRUE(poll->ReadHead(int(kWaitMs)).startsWith("HTTP/1.1 200"));
}

TEST_F(HttpApiServerTest, RequestAnsweredBeforeTheLimitIsLeftAloneWhenTheLimitPasses)
{
    auto poll = OpenAndPollWithIdleAnswer(200ms);
    const QByteArray abState = "{00000000-0000-0000-0000-000000000002}:0";
    const HTTP_RESPONSE_OPTIONS options = BodyOptions(abState);
    EXPECT_EQ(Answer(Receive().RequestId, 200, &options), HttpResult::Ok);
    // The look lasts three times the limit of 200 ms. If the answered poll were still listed, its
    // empty answer would fall due in this time.
    EXPECT_TRUE(NothingReceived(600)); // the limit passes while the receive waits
    EXPECT_EQ(poll.get().abBody, abState);
}

struct LimitCase {
    const char* pszName;
    unsigned nPerAddress;
    unsigned nInAll;
    QByteArray abSecondFrom; // where the second poll comes from; the first comes from 127.0.0.1
    QByteArray abThirdFrom;  // where the connection past the limit comes from
};

void PrintTo(const LimitCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class HttpLimitTest : public HttpApiServerTest, public ::testing::WithParamInterface<LimitCase>
{
protected:
    std::future<HttpReply> PollFrom(const QByteArray& abFrom)
    {
        HttpCall call("POST", Url("/QVN4Web?ButtonState=0"));
        call.abLocalAddress = abFrom;
        return HttpRequestAsync(call);
    }
};

// Two parked polls fill the limit: a further connection is refused, and never at a poll's cost.
TEST_P(HttpLimitTest, AConnectionPastTheLimitIsRefusedWhilePollsAreParked)
{
    const LimitCase& c = GetParam();
    HTTP_SERVER_GUARDS guards;
    guards.nConnectionsPerAddress = c.nPerAddress;
    guards.nConnections = c.nInAll;
    Open(guards);
    auto first = PollFrom("127.0.0.1");
    // Each poll is received before the next step, so its connection is certainly counted when the
    // third client tries to get in.
    const quint64 qwFirst = Receive().RequestId;
    auto second = PollFrom(c.abSecondFrom);
    const quint64 qwSecond = Receive().RequestId;

    HttpCall refusedCall("POST", Url("/QVN4Web?ButtonState=0"));
    refusedCall.abLocalAddress = c.abThirdFrom;
    // Sent synchronously, as no answer from this thread is needed: the refused connection ends the
    // call by itself.
    const HttpReply refused = HttpRequest(refusedCall);
    EXPECT_EQ(refused.nStatus, 0);
    EXPECT_NE(refused.nCurlCode, 0);
    EXPECT_TRUE(NothingReceived());

    // Dropping a poll frees its connection for the next one.
    m_server.DropRequest(qwFirst);
    // Waits until the client has seen its connection end before the freed place is tried.
    first.get();
    auto third = PollFrom(c.abThirdFrom);
    const quint64 qwThird = Receive().RequestId;
    Answer(qwThird);
    EXPECT_EQ(third.get().nStatus, 200);
    EXPECT_EQ(Answer(qwSecond), HttpResult::Ok) << "the parked poll was never ended";
    EXPECT_EQ(second.get().nStatus, 200);
}

// "PerAddress" reaches 2 connections from one address while the total of 256 is far away. "InAll"
// uses three addresses with one connection each, so only the total of 2 can be what refuses the
// third. Each row thus tests one limit alone.
INSTANTIATE_TEST_SUITE_P(Table, HttpLimitTest,
                         ::testing::Values(LimitCase{"PerAddress", 2, 256, "127.0.0.1", "127.0.0.1"},
                                           LimitCase{"InAll", 16, 2, "127.0.0.2", "127.0.0.3"}),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Clients that open connections and send a request's first lines but never its end.
class SlowClients
{
public:
    explicit SlowClients(WORD wPort) : m_wPort(wPort) {}
    ~SlowClients()
    {
        for (int fd : m_fds)
            ::close(fd);
    }
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    // One more from the loopback address 127.0.0.nHost; false when it could not connect.
    bool Open(int nHost)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        // Kept before bind and connect are tried, so the destructor closes the descriptor even
        // when one of them fails.
        m_fds.push_back(fd);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + uint32_t(nHost) - 1);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_wPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0)
            return false;
        // The blank line that would end the head is missing, so for the server this request never
        // becomes complete.
        Trickle(fd, "GET /QVN4Web HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        return true;
    }
    // A further header line on every connection.
    void TrickleAll()
    {
        for (int fd : m_fds)
            Trickle(fd, "X-Slow: 1\r\n");
    }
    // Whether the server has closed connection i, within the generous wait.
    bool ClosedByServer(size_t i) const
    {
        pollfd entry{m_fds.at(i), POLLIN, 0};
        char ch = 0;
        // Index i follows the order of the Open calls. A closed connection becomes readable, and
        // recv then gives 0 for an orderly end or -1 for a reset; a byte of data would give 1 and
        // count as not closed.
        return ::poll(&entry, 1, int(kWaitMs)) == 1 && ::recv(m_fds[i], &ch, 1, MSG_DONTWAIT) <= 0;
    }

private:
    // MSG_NOSIGNAL keeps a send to a connection the server has ended from raising SIGPIPE, which
    // would end the test process. The result is ignored because such a failure is expected here.
    static void Trickle(int fd, const char* pszText)
    {
        ::send(fd, pszText, std::strlen(pszText), MSG_NOSIGNAL); // one the server ended may fail
    }

    WORD m_wPort;
    std::vector<int> m_fds;
};

// 1,050 connections from 70 addresses send their headers slowly (more than the library's own default
// limit would let in): a newcomer ends the one waiting longest, so an ordinary request is still served,
// and a parked poll is never the one ended.
TEST_F(HttpApiServerTest, SlowClientsAtTheLimitDoNotKeepOutAnOrdinaryRequest)
{
    // The clients' ends are open in this process together with the server's, so 1,050 clients
    // alone go past the common soft limit of 1024 descriptors.
    if (!RaiseFileLimit(4096))
        GTEST_SKIP() << "the system allows fewer than 4096 open files";
    HTTP_SERVER_GUARDS guards;
    guards.nConnections = 64;
    guards.headerTimeLimit = std::chrono::hours(1); // only the connection limit is at work here
    Open(guards);
    // The poll is the oldest connection of all. If the server chose by age alone, it would be the
    // first to go, so its answer at the end shows that parked requests are left out of the choice.
    auto poll = Post("/QVN4Web?ButtonState=0");
    const quint64 qwPoll = Receive().RequestId;

    SlowClients slow(m_server.Port());
    for (int nHost = 2; nHost < 72; ++nHost)
        for (int i = 0; i < 15; ++i)
            ASSERT_TRUE(slow.Open(nHost)) << "127.0.0." << nHost;
    slow.TrickleAll();
    auto reply = Get("/QVN4Web/ordinary");
    const HTTP_REQUEST request = Receive();
    EXPECT_EQ(request.RawUrl, "/QVN4Web/ordinary");
    Answer(request.RequestId);
    EXPECT_EQ(reply.get().nStatus, 200);
    // Client 0 connected first and so had been waiting longest when room was needed.
    EXPECT_TRUE(slow.ClosedByServer(0)) << "the first slow client made room";

    EXPECT_EQ(Answer(qwPoll), HttpResult::Ok);
    EXPECT_EQ(poll.get().nStatus, 200);
}

// A client that keeps trickling header lines is ended once its time is up and another connects; a parked
// poll, whose headers are complete, stays.
TEST_F(HttpApiServerTest, HeaderTimeLimitEndsATricklingClientButNotAParkedPoll)
{
    HTTP_SERVER_GUARDS guards;
    guards.headerTimeLimit = 0ms; // up at once: the next connection ends it
    Open(guards);
    auto poll = Post("/QVN4Web?ButtonState=0");
    const quint64 qwPoll = Receive().RequestId;
    SlowClients slow(m_server.Port());
    // This connection already arrives with a header limit of 0 ms in force, so it would end the
    // poll too if complete headers did not exempt it.
    ASSERT_TRUE(slow.Open(2));
    slow.TrickleAll();

    // This is the newcomer whose connection ends the trickling client; a header line alone, as
    // sent by TrickleAll, is not relied on for that.
    auto reply = Get("/QVN4Web");
    Answer(Receive().RequestId);
    EXPECT_EQ(reply.get().nStatus, 200);
    EXPECT_TRUE(slow.ClosedByServer(0));
    EXPECT_TRUE(NothingReceived()) << "the ended client's request never reaches the server";

    const QByteArray abState = "{00000000-0000-0000-0000-000000000002}:1";
    const HTTP_RESPONSE_OPTIONS options = BodyOptions(abState);
    EXPECT_EQ(Answer(qwPoll, 200, &options), HttpResult::Ok);
    EXPECT_EQ(poll.get().abBody, abState);
}

TEST_F(HttpApiServerTest, RefusedSourceGets403AndIsNeverHandedOut)
{
    HTTP_SERVER_GUARDS guards;
    guards.acceptSource = [](const CAddressIP& address) { return address != CAddressIP::FromIPv4(127, 0, 0, 1); };
    Open(guards);
    EXPECT_EQ(Get("/QVN4Web").get().nStatus, 403);
    EXPECT_TRUE(NothingReceived());
}

TEST_F(HttpApiServerTest, AnySourceIsServedWithoutACheck)
{
    HTTP_SERVER_GUARDS guards;
    // A null check stands for no check at all: the request is handed out like one from an accepted
    // source.
    guards.acceptSource = nullptr;
    Open(guards);
    auto reply = Get("/QVN4Web");
    Answer(Receive().RequestId);
    EXPECT_EQ(reply.get().nStatus, 200);
}

// The bytes of a literal that holds NULs.
template <qsizetype N> QByteArray Bytes(const char (&ach)[N])
{
    // N counts the NUL that ends the literal, so "a\0b" has N = 4 and gives 3 bytes. Building the
    // array from the pointer alone would stop at the first NUL and lose the rest of the request.
    return QByteArray(ach, N - 1);
}

struct HeadCase {
    const char* pszName;
    QByteArray abRequest;
    int nStatus; // the answer at once; 0: handed out to the server
};

void PrintTo(const HeadCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class HttpHeadTest : public HttpApiServerTest, public ::testing::WithParamInterface<HeadCase>
{
};

// A head the server cannot take is answered with its status before any body is waited for, never handed
// out, and its connection closed, since what follows it cannot be told from a next request; a sound one
// beside it is handed out as usual.
TEST_P(HttpHeadTest, HeadIsRefusedWithItsStatusOrHandedOut)
{
    const HeadCase& c = GetParam();
    Open();
    RawHttpConnection connection(m_server.Port());
    ASSERT_TRUE(connection.Send(c.abRequest));
    if (c.nStatus) {
        const QByteArray abHead = connection.ReadHead(int(kWaitMs));
        EXPECT_TRUE(abHead.startsWith("HTTP/1.1 " + QByteArray::number(c.nStatus))) << abHead.constData();
        // The close is checked as well as the status: were the connection kept, leftover bytes
        // such as the body of a refused request could be read as the start of another.
        EXPECT_TRUE(connection.ClosedByServer(int(kWaitMs)));
        EXPECT_TRUE(NothingReceived());
        return;
    }
    Answer(Receive().RequestId);
    EXPECT_TRUE(connection.ReadHead(int(kWaitMs)).startsWith("HTTP/1.1 200"));
}

// Cases with status 0 are the sound neighbours of the refused ones. The same length given twice
// passes, while 3 and 5 leave the end of the body open and get 400; so does a length beside
// chunked, in either order and also on a GET. A single NUL is refused wherever it stands in a
// header, and so is a folded line. The last row mixes bare LF with CRLF, an empty header and
// blanks around a value, which are all taken.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpHeadTest,
    ::testing::Values(
        HeadCase{"HeadLargerThanTheBuffer",
                 "GET /QVN4Web HTTP/1.1\r\nHost: x\r\nX-Filler: " +
                     QByteArray(int(CHttpApiServer::kRequestBufferSize), 'a') + "\r\n\r\n",
                 431},
        HeadCase{"HeadWithinTheBuffer",
                 "GET /QVN4Web HTTP/1.1\r\nHost: x\r\nX-Filler: " + QByteArray(3000, 'a') + "\r\n\r\n", 0},
        HeadCase{"UnknownTransferCoding",
                 "POST /QVN4Web?ButtonState HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\nabc", 501},
        HeadCase{"ChunkedBody",
                 "POST /QVN4Web?ButtonState HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "3\r\nabc\r\n0\r\n\r\n",
                 0},
        HeadCase{"DifferingLengths",
                 "POST /QVN4Web?ButtonState HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\n"
                 "abcde",
                 400},
        HeadCase{"SameLengthTwice",
                 "POST /QVN4Web?ButtonState HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n"
                 "abc",
                 0},
        HeadCase{"LengthAndChunked",
                 "POST /QVN4Web?ButtonState HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
                 400},
        HeadCase{"ChunkedAndLengthOnAGet",
                 "GET /QVN4Web HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
                 "3\r\nabc\r\n0\r\n\r\n",
                 400},
        HeadCase{"NulInTheHost", Bytes("GET /QVN4Web HTTP/1.1\r\nHost: localhost\0.evil\r\nX-A: a\r\n\r\n"), 400},
        HeadCase{"NulInTheLastHeader", Bytes("GET /QVN4Web HTTP/1.1\r\nHost: x\r\nX-A: a\0b\r\n\r\n"), 400},
        HeadCase{"NulEndingTheLastHeader", Bytes("GET /QVN4Web HTTP/1.1\r\nHost: x\r\nX-A: a\0\r\n\r\n"), 400},
        HeadCase{"FoldedHeaderLine", "GET /QVN4Web HTTP/1.1\r\nHost: x\r\nX-A: a\r\n b\r\nX-B: c\r\n\r\n", 400},
        HeadCase{"LineEndsOfEveryKind",
                 "GET /QVN4Web?a=%41&b HTTP/1.1\nHost: x\r\nCookie: a=b; c=d\nX-Empty:\r\nX-Blanks: \t a \t\n\r\n", 0}),
    [](const auto& info) { return std::string(info.param.pszName); });

struct ResponseCase {
    const char* pszName;
    HTTP_RESPONSE_OPTIONS options;
    QByteArray abBody;
    // The expected values of each header: an empty list means that the header must be absent, and
    // one entry that it is sent exactly once.
    QList<QByteArray> contentType;
    QList<QByteArray> location;
    QList<QByteArray> setCookie;
    QList<QByteArray> cacheControl;
};

// The options in the table hold only pointers to these bytes, so they live at namespace scope,
// where they last until the tests have run.
const BYTE kPng[] = {0x89, 'P', 'N', 'G'};
const BYTE kTail[] = {'t', 'a', 'i', 'l'};

void PrintTo(const ResponseCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class HttpResponseTest : public HttpApiServerTest, public ::testing::WithParamInterface<ResponseCase>
{
};

TEST_P(HttpResponseTest, SendsTheHeaderSetAndBodyOfTheOptions)
{
    Open();
    const ResponseCase& c = GetParam();
    auto pending = Get("/QVN4Web");
    // "none" passes a null pointer and "empty" a default-built set of options; both rows expect
    // the same reply, so leaving the options out equals leaving them at their defaults.
    const bool bNoOptions = QByteArray(c.pszName) == "none";
    Answer(Receive().RequestId, 200, bNoOptions ? nullptr : &c.options);
    const HttpReply reply = pending.get();
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.abBody, c.abBody);
    EXPECT_EQ(reply.Header("Content-Type"), c.contentType);
    EXPECT_EQ(reply.Header("Location"), c.location);
    EXPECT_EQ(reply.Header("Set-Cookie"), c.setCookie);
    EXPECT_EQ(reply.Header("Cache-Control"), c.cacheControl);
    // The length covers both body pieces: "twoChunksInOrder" has 4 + 4 bytes and expects 8, and an
    // answer without a body says 0.
    EXPECT_EQ(reply.Header("Content-Length"), QList<QByteArray>{QByteArray::number(c.abBody.size())});
    // HTTP/1.1 keeps the connection without saying so; the library leaves the header out.
    EXPECT_FALSE(reply.Header("Connection").contains("close"));
}

// Fields that a row does not name keep their defaults. The redirect row sets both targets and
// expects a single Location, the redirect's, and the status stays the 200 that was passed. In
// "\x89PNG" the escape ends before the P, which is no hex digit, so the text is the four bytes of
// kPng.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpResponseTest,
    ::testing::Values(
        ResponseCase{"none", {}, {}, {"text/html"}, {}, {}, {}},
        ResponseCase{"empty", {}, {}, {"text/html"}, {}, {}, {}},
        ResponseCase{"redirectWinsOverLocation",
                     {.pszLocation = "/QVN4Web/a", .pszRedirect = "/QVN4Web/DetectSize"},
                     {},
                     {"text/html"},
                     {"/QVN4Web/DetectSize"},
                     {},
                     {}},
        ResponseCase{"location", {.pszLocation = "/QVN4Web/a"}, {}, {"text/html"}, {"/QVN4Web/a"}, {}, {}},
        ResponseCase{"picture",
                     {.pszContentType = "image/png", .pBody = kPng, .cbBody = 4, .pszCacheControl = "max-age=3600"},
                     "\x89PNG",
                     {"image/png"},
                     {},
                     {},
                     {"max-age=3600"}},
        ResponseCase{"twoChunksInOrder",
                     {.pBody = kPng, .cbBody = 4, .pBody2 = kTail, .cbBody2 = 4, .pszSetCookie = "size=2"},
                     "\x89PNGtail",
                     {"text/html"},
                     {},
                     {"size=2"},
                     {}},
        ResponseCase{"secondChunkAlone", {.pBody2 = kTail, .cbBody2 = 4}, "tail", {"text/html"}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(HttpApiServerTest, AnswerKeepsTheConnectionOpenForTheNextRequest)
{
    Open();
    // Two requests on one raw connection: the second reaches the server after the first was answered.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_server.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // 20000 / 1000 gives a limit of 20 s for each recv, so a missing answer fails the test instead
    // of hanging it.
    const timeval limit{kWaitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    const QByteArray abRequest = "GET /QVN4Web HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(::send(fd, abRequest.constData(), size_t(abRequest.size()), MSG_NOSIGNAL), abRequest.size());
        const HTTP_REQUEST request = Receive();
        // Receive returns a default request when none came; stopping here avoids reading for an
        // answer that nobody gave.
        ASSERT_NE(request.RequestId, 0u);
        Answer(request.RequestId, 200);
        QByteArray abAnswer;
        char ach[512];
        // The head may arrive in several pieces, so it is collected up to its blank line. The
        // answer has no body, so nothing of it is left over to be mistaken for the start of the
        // second one.
        while (!abAnswer.contains("\r\n\r\n")) {
            const ssize_t cb = ::recv(fd, ach, sizeof(ach), 0);
            ASSERT_GT(cb, 0);
            abAnswer.append(ach, cb);
        }
        EXPECT_TRUE(abAnswer.startsWith("HTTP/1.1 200")) << abAnswer.constData();
    }
    ::close(fd);
}

struct BindCase {
    const char* pszHost;
    QByteArray abServed;
    QByteArray abNotServed;
};

void PrintTo(const BindCase& c, std::ostream* pOut)
{
    *pOut << c.pszHost;
}

class HttpBindTest : public HttpApiServerTest, public ::testing::WithParamInterface<BindCase>
{
};

TEST_P(HttpBindTest, BindAddressLimitsWhereItListens)
{
    const BindCase& c = GetParam();
    Open({}, c.pszHost);
    // The other address is tried first and synchronously, as it is expected to fail without an
    // answer. Since the server was opened just before, the failure is due to the address and not
    // to a server that is not running.
    EXPECT_EQ(HttpRequest({"GET", Url("/QVN4Web", c.abNotServed)}).nStatus, 0);
    auto reply = HttpRequestAsync({"GET", Url("/QVN4Web", c.abServed)});
    Answer(Receive().RequestId);
    EXPECT_EQ(reply.get().nStatus, 200);
}

INSTANTIATE_TEST_SUITE_P(Table, HttpBindTest,
                         ::testing::Values(BindCase{"http://127.0.0.1", "127.0.0.1", "127.0.0.2"},
                                           BindCase{"http://[::1]", "[::1]", "127.0.0.1"}));

TEST_F(HttpApiServerTest, WildcardListensOnEveryAddress)
{
    Open();
    for (const QByteArray abHost : {"127.0.0.2", "[::1]"}) {
        auto reply = HttpRequestAsync({"GET", Url("/QVN4Web", abHost)});
        Answer(Receive().RequestId);
        EXPECT_EQ(reply.get().nStatus, 200) << abHost.constData();
    }
}

TEST_F(HttpApiServerTest, PortInUseFailsToOpenAndLeavesNothingOpen)
{
    Open();
    CHttpApiServer other;
    // The port is the one the fixture's server really got, so the clash is certain. The failed
    // server has to look like one that was never opened: port 0, and InvalidHandle for a receive.
    EXPECT_FALSE(other.Open("http://+", QString::number(m_server.Port()), "QVN4Web"));
    EXPECT_EQ(other.LastOpenError(), HttpResult::SharingViolation);
    EXPECT_EQ(other.Port(), 0);
    EXPECT_EQ(other.ReceiveRequest(nullptr, nullptr, 0), HttpResult::InvalidHandle);
}

struct OpenCase {
    const char* pszHost;
    const char* pszPort;
    QString strPath;
};

// Gives the length of the path instead of its text, which keeps the 250-character case readable.
void PrintTo(const OpenCase& c, std::ostream* pOut)
{
    *pOut << c.pszHost << " " << c.pszPort << " " << c.strPath.size() << "-character path";
}

class HttpOpenTest : public ::testing::TestWithParam<OpenCase>
{
};

TEST_P(HttpOpenTest, BadPrefixIsRefused)
{
    CHttpApiServer server;
    EXPECT_FALSE(server.Open(GetParam().pszHost, GetParam().pszPort, GetParam().strPath));
    EXPECT_EQ(server.LastOpenError(), HttpResult::InvalidParameter);
}

// The rows break one thing at a time: the scheme, a missing scheme, a host name in place of an
// address, an address this machine does not have, an unclosed bracket, 65536 as the first number
// past the highest port, a port that is no number, and a path of 250 characters.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpOpenTest,
    ::testing::Values(OpenCase{"https://+", "0", "QVN4Web"}, OpenCase{"+", "0", "QVN4Web"},
                      OpenCase{"http://host.example", "0", "QVN4Web"}, OpenCase{"http://192.0.2.1", "0", "QVN4Web"},
                      OpenCase{"http://[::1", "0", "QVN4Web"}, OpenCase{"http://+", "65536", "QVN4Web"},
                      OpenCase{"http://+", "port", "QVN4Web"}, OpenCase{"http://+", "0", QString(250, u'a')}));

TEST_F(HttpApiServerTest, OpenOnAnOpenServerFails)
{
    Open();
    EXPECT_FALSE(m_server.Open("http://+", "0", "QVN4Web"));
    EXPECT_EQ(m_server.LastOpenError(), HttpResult::AlreadyExists);
    // The refused call must not disturb the open server. Its URL still shows the port as it was
    // asked for, "0", while Port() gives the number that was assigned.
    EXPECT_EQ(m_server.Url(), QString("http://+:0/QVN4Web"));
}

TEST(HttpRequestHeaderTest, CopiesWholeOrTruncatedValues)
{
    HTTP_REQUEST request;
    request.KnownHeaders[HttpHeaderUserAgent] = "Mozilla/5.0 (Linux; Android)";
    QString strValue;
    EXPECT_TRUE(CHttpApiServer::GetRequestHeader(&request, HttpHeaderUserAgent, &strValue, 0));
    EXPECT_EQ(strValue, "Mozilla/5.0 (Linux; Android)");
    // The size counts a terminating character as a C buffer would: 8 leaves room for the 7 letters
    // of "Mozilla". A size of 0, as in the call before, sets no limit.
    EXPECT_TRUE(CHttpApiServer::GetRequestHeader(&request, HttpHeaderUserAgent, &strValue, 8));
    EXPECT_EQ(strValue, "Mozilla");
    // A known header that the request lacks is a success with an empty value, and it has to
    // overwrite the "Mozilla" left in strValue by the call before.
    EXPECT_TRUE(CHttpApiServer::GetRequestHeader(&request, HttpHeaderCookie, &strValue, 0));
    EXPECT_EQ(strValue, "");
    // HttpHeaderRequestMaximum is the size of the header array and so one past its last valid
    // index; -1 tries the other end. These and the null pointers have to be refused before
    // anything is looked up.
    EXPECT_FALSE(CHttpApiServer::GetRequestHeader(&request, HttpHeaderRequestMaximum, &strValue, 0));
    EXPECT_FALSE(CHttpApiServer::GetRequestHeader(&request, -1, &strValue, 0));
    EXPECT_FALSE(CHttpApiServer::GetRequestHeader(&request, HttpHeaderUserAgent, nullptr, 0));
    EXPECT_FALSE(CHttpApiServer::GetRequestHeader(nullptr, HttpHeaderUserAgent, &strValue, 0));
}

} // namespace
