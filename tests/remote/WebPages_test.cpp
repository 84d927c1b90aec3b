// The pages over real loopback HTTP from a real main window: the size detection and its report, the device
// page with its cookie, the icon pictures and the manifest, and a stop while a page waits for the window.
#include "HttpTestClient.h"
#include "MainDlgHarness.h"
#include "app/Quilvane2App.h"
#include "panels/IRDevice.h"
#include "panels/UserButton.h"
#include "platform/Guid.h"
#include "remote/IRWebInterface.h"
#include "remote/WebPageBuilder.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <gtest/gtest.h>
#include <thread>
#include <zlib.h>

namespace
{

using namespace std::chrono_literals;

// A phone's user agent; the "Mobile" in it goes with the "nozoom" class that the device page test
// looks for.
constexpr char kPhone[] = "Mozilla/5.0 (Linux; Android 13) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36";

QByteArray Resource(UINT nId)
{
    // The loader is the program's own, so expected bodies are compared with the very bytes built
    // in. EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    QByteArray page;
    EXPECT_TRUE(CWebPageBuilder::LoadHtmlResource(nId, page));
    return page;
}

// The answer, with the user-interface thread running meanwhile, as device pages need it.
HttpReply GetWhileEventsRun(WORD wPort, const QByteArray& abPath, QList<QByteArray> headers = {})
{
    // The request runs elsewhere so that this thread stays free: it is the user-interface thread,
    // and a blocking request here would keep the device page waiting for the window it needs.
    std::future<HttpReply> reply =
        HttpRequestAsync({"GET", "http://127.0.0.1:" + QByteArray::number(wPort) + abPath, std::move(headers)});
    // A wait of 0 s only polls the future, so control goes straight back to the waiting loop
    // between two looks.
    EXPECT_TRUE(WaitFor([&] { return reply.wait_for(0s) == std::future_status::ready; }));
    return reply.get();
}

// Three devices are ready before each test, but the server is not started, so a test can first add
// buttons or set flags. URLs count devices from 1 and h.Device() from 0: "?device=2" is
// h.Device(1), Radio.
class WebPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.StartWith({QStringLiteral("TV"), QStringLiteral("Radio"), QStringLiteral("Amp")}));
    }
    // The web interface was built on the window in h, so it has to go while that window still
    // exists.
    void TearDown() override { web.reset(); }

    void StartServer()
    {
        web = std::make_unique<CIRWebInterface>(*h.dlg);
        // Port 0 lets the system choose a free port, which keeps parallel runs apart; requests
        // must therefore ask web->Port() for the real one. The last argument becomes the first
        // part of every path.
        ASSERT_EQ(web->Start(QStringLiteral("http://+"), QStringLiteral("0"), QStringLiteral("QVN4Web")), 0u);
    }
    HttpReply Get(const QByteArray& abPath, QList<QByteArray> headers = {})
    {
        return GetWhileEventsRun(web->Port(), abPath, std::move(headers));
    }
    // The query is appended as it stands and needs its own "?". The default cookie has the form
    // that the size report sets: one cookie with its parts separated by spaces.
    HttpReply GetDevicePage(const QByteArray& abQuery, const QByteArray& abCookie = "clientWidth=400 "
                                                                                    "clientHeight=800 clientMobile=1")
    {
        return Get("/QVN4Web/ShowDevice" + abQuery, {"Cookie: " + abCookie, QByteArray("User-Agent: ") + kPhone});
    }

    CMainDlgHarness h;
    std::unique_ptr<CIRWebInterface> web;
};

TEST_F(WebPages, AFirstVisitGetsTheSizeDetection)
{
    StartServer();
    // None of these requests carries a query or a cookie, and the detection page comes directly
    // with status 200. A request for "?device=2" without the size is redirected instead.
    for (const char* path : {"/QVN4Web", "/QVN4Web/", "/QVN4Web/ShowDevice", "/QVN4Web/DetectSize"}) {
        const HttpReply reply = Get(path);
        EXPECT_EQ(reply.nStatus, 200) << path;
        EXPECT_EQ(reply.Header("Content-Type"), QList<QByteArray>{"text/html"}) << path;
        EXPECT_EQ(reply.abBody, Resource(IDR_HTML_DETECT_SIZE)) << path;
    }
}

TEST_F(WebPages, TheSizeReportSetsTheCookieAndLeadsToTheLastDevice)
{
    StartServer();
    HttpReply reply = Get("/QVN4Web/DetectSizeOK?clientWidth=1210&clientHeight=1010&clientMobile=0");
    EXPECT_EQ(reply.nStatus, 302);
    EXPECT_EQ(reply.Header("Set-Cookie"), QList<QByteArray>{"clientWidth=1210 clientHeight=1010 clientMobile=0;"});
    // No device page has been served yet, so the last device is still the first one.
    EXPECT_EQ(reply.Header("Location"), QList<QByteArray>{"/QVN4Web/ShowDevice?device=1"});
    EXPECT_EQ(reply.Header("Cache-Control"), QList<QByteArray>{"no-store, must-revalidate"});
    EXPECT_TRUE(reply.abBody.isEmpty());

    // Serving device 3 changes what the next report leads to, and its cookie leaves clientMobile=1
    // behind.
    ASSERT_EQ(GetDevicePage("?device=3").nStatus, 200);
    // The width is too large for 32 bits and is held to 16384, the negative height becomes 0, and
    // the missing clientMobile is filled in from the page before.
    reply = Get("/QVN4Web/DetectSizeOK?clientWidth=99999999999&clientHeight=-3");
    EXPECT_EQ(reply.Header("Set-Cookie"), QList<QByteArray>{"clientWidth=16384 clientHeight=0 clientMobile=1;"})
        << "held to sane sizes; the mobile flag of the last page is kept";
    EXPECT_EQ(reply.Header("Location"), QList<QByteArray>{"/QVN4Web/ShowDevice?device=3"});
}

TEST_F(WebPages, ADevicePageWithoutTheSizeCookieGoesToTheSizeDetection)
{
    StartServer();
    // The width decides: the second cookie has a height and a mobile flag and is still sent back
    // to the detection.
    for (const QByteArray& cookie : {QByteArray(), QByteArray("clientHeight=800 clientMobile=1")}) {
        const HttpReply reply = GetDevicePage("?device=2", cookie);
        EXPECT_EQ(reply.nStatus, 302) << cookie.toStdString();
        EXPECT_EQ(reply.Header("Location"), QList<QByteArray>{"/QVN4Web/DetectSize"});
        EXPECT_TRUE(reply.abBody.isEmpty());
    }
}

namespace
{
// The gzip member's content; empty when it is not one.
QByteArray Gunzip(const QByteArray& abGzip)
{
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib accept only the gzip wrapper, so a bare
    // deflate or zlib stream fails here.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    // Room for 1 MiB. Longer content does not reach the end of the stream in the single inflate
    // call and comes back empty, like a broken one.
    QByteArray abOut(1 << 20, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(abGzip.constData()));
    stream.avail_in = uInt(abGzip.size());
    stream.next_out = reinterpret_cast<Bytef*>(abOut.data());
    stream.avail_out = uInt(abOut.size());
    const int result = inflate(&stream, Z_FINISH);
    abOut.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return result == Z_STREAM_END ? abOut : QByteArray();
}
} // namespace

// Pages go out gzip-compressed exactly when the browser's Accept-Encoding takes gzip, whole otherwise, and
// every answer says that it depended on that header.
TEST_F(WebPages, PagesAreCompressedForBrowsersThatTakeGzip)
{
    for (int i = 0; i < 20; ++i)
        AddButton(*h.Device(0), QStringLiteral("Button %1").arg(i));
    StartServer();
    const QList<QByteArray> browser = {"Cookie: clientWidth=400 clientHeight=800 clientMobile=1",
                                       QByteArray("User-Agent: ") + kPhone};
    const HttpReply plain = Get("/QVN4Web/ShowDevice?device=1", browser);
    ASSERT_EQ(plain.nStatus, 200);
    // The last of the labels 0 to 19 shows that the page is complete before it serves as the
    // measure for the others.
    ASSERT_TRUE(plain.abBody.contains("Button 19"));
    EXPECT_TRUE(plain.Header("Content-Encoding").isEmpty());
    EXPECT_EQ(plain.Header("Vary"), QList<QByteArray>{"Accept-Encoding"});
    // Names match in any case, x-gzip counts as gzip, and a weight of 0 refuses. An entry for gzip
    // itself outweighs "*": "*;q=0.5, gzip;q=0" gets the whole page.
    const struct {
        const char* acceptEncoding;
        bool gzip;
    } cases[] = {
        {"gzip, deflate, br", true},
        {"deflate, X-GZIP;q=0.3", true},
        {"*", true},
        {"identity", false},
        {"gzip;q=0", false},
        {"*;q=0.5, gzip;q=0", false},
        {"deflate, *;q=0", false},
    };
    for (const auto& c : cases) {
        // One page is built for the device, the other is a fixed resource; both must follow the
        // same rule.
        for (const QByteArray& path : {QByteArray("/QVN4Web/ShowDevice?device=1"), QByteArray("/QVN4Web/DetectSize")}) {
            const HttpReply reply = Get(path, browser + QList<QByteArray>{QByteArray("Accept-Encoding: ") + c.acceptEncoding});
            const std::string name = std::string(c.acceptEncoding) + " " + path.toStdString();
            ASSERT_EQ(reply.nStatus, 200) << name;
            EXPECT_EQ(reply.Header("Vary"), QList<QByteArray>{"Accept-Encoding"}) << name;
            const QByteArray whole = path.contains("ShowDevice") ? plain.abBody : Resource(IDR_HTML_DETECT_SIZE);
            if (c.gzip) {
                EXPECT_EQ(reply.Header("Content-Encoding"), QList<QByteArray>{"gzip"}) << name;
                EXPECT_EQ(Gunzip(reply.abBody), whole) << name;
            } else {
                EXPECT_TRUE(reply.Header("Content-Encoding").isEmpty()) << name;
                EXPECT_EQ(reply.abBody, whole) << name;
            }
        }
    }
}

TEST_F(WebPages, ADevicePageShowsTheChosenDeviceWithItsButtonsClickable)
{
    CUserButton* play = AddButton(*h.Device(1), QStringLiteral("Play"));
    // Amp is hidden, so the expected list closes with </SELECT> right after Radio.
    h.Device(2)->m_wFlags = DEVF_NO_WEB;
    StartServer();
    const HttpReply reply = GetDevicePage("?device=2");
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.Header("Content-Type"), QList<QByteArray>{"text/html"});
    EXPECT_EQ(reply.Header("Cache-Control"), QList<QByteArray>{"no-store, max-age=0"});
    EXPECT_EQ(reply.Header("Location"), QList<QByteArray>{"/QVN4Web/ShowDevice?device=2"});
    EXPECT_TRUE(reply.abBody.contains("<OPTION  value='1'>TV</OPTION><OPTION selected value='2'>Radio</OPTION>"
                                      "</SELECT>"))
        << reply.abBody.toStdString();
    // The button has its 16-byte GUID once the page is built; the check must come before the GUID
    // is turned into the ID text.
    ASSERT_EQ(play->m_aGuid.size(), 16);
    EXPECT_TRUE(reply.abBody.contains("ID='" + GuidToText(play->m_aGuid).toLatin1() + "'ONCLICK"));
    EXPECT_EQ(h.dlg->RemoteTriggers().Count(), 1) << "the page's buttons are registered for clicking";
    EXPECT_TRUE(reply.abBody.contains("class='nozoom unpushed'")) << "the phone's user agent is read";
    EXPECT_TRUE(reply.abBody.endsWith(">Play</div></BUTTON></DIV></body></html>"));

    // Asking for the hidden device falls back to the first one, TV, with its option selected.
    EXPECT_TRUE(GetDevicePage("?device=3").abBody.contains("<OPTION selected value='1'>TV</OPTION>"))
        << "a device hidden from the web is not served";
}

TEST_F(WebPages, WithoutVisibleDevicesTheTemplateGoesOutAsItIs)
{
    // This flag hides a device from the web just as DEVF_NO_WEB does in the test above.
    for (int i = 0; i < 3; ++i)
        h.Device(i)->m_wFlags = DEVF_HIDE_OUTSIDE_LEARN;
    StartServer();
    const HttpReply reply = GetDevicePage("?device=1");
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.abBody, Resource(IDR_HTML_DEVICE_PAGE));
    // With no device to lead to, the redirect names device 0.
    EXPECT_EQ(Get("/QVN4Web/DetectSizeOK?clientWidth=1").Header("Location"),
              QList<QByteArray>{"/QVN4Web/ShowDevice?device=0"});
}

TEST_F(WebPages, TheManifestIsJson)
{
    StartServer();
    const HttpReply reply = Get("/QVN4Web/manifest.json");
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.Header("Content-Type"), QList<QByteArray>{"application/json"});
    EXPECT_EQ(reply.Header("Location"), QList<QByteArray>{"/QVN4Web/manifest.json"});
    EXPECT_EQ(reply.abBody, Resource(IDR_HTML_MANIFEST));
}

TEST(WebPagePictures, IconPicturesComeFromTheWindowsConfiguration)
{
    CQuilvane2App app;
    ASSERT_TRUE(app.LoadBuiltInIconMap(CQuilvane2App::kProgramResources));
    CMainDlgHarness h;
    // Must be set before Start().
    h.realStore = true;
    ASSERT_TRUE(h.Start());
    CIRWebInterface web(*h.dlg);
    ASSERT_EQ(web.Start(QStringLiteral("http://+"), QStringLiteral("0"), QStringLiteral("QVN4Web")), 0u);
    // The name holds the icon code and then the size index, and leading zeros do not matter: code
    // 3 at index 5 is 96 pixels wide, at index 0 it is 16. The further part "_ff" leaves the size
    // alone.
    const HttpReply reply = GetWhileEventsRun(web.Port(), "/QVN4Web/Images/IMG_003_005.png");
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(QImage::fromData(reply.abBody, "PNG").size(), QSize(96, 96));
    EXPECT_EQ(QImage::fromData(GetWhileEventsRun(web.Port(), "/QVN4Web/Images/IMG_3_0_ff.png").abBody, "PNG").size(),
              QSize(16, 16));
    // A size index of 9 and a name without any size both give status 200 with an empty body, not
    // an error status.
    for (const char* pszUrl : {"/QVN4Web/Images/IMG_3_9.png", "/QVN4Web/Images/IMG_2147483647"}) {
        const HttpReply none = GetWhileEventsRun(web.Port(), pszUrl);
        EXPECT_EQ(none.nStatus, 200) << pszUrl;
        EXPECT_TRUE(none.abBody.isEmpty()) << pszUrl;
    }
}

// The user-interface thread is busy (here: in this test, not running its events) while a device page waits
// for it; stopping from that thread must not wait for the page.
TEST_F(WebPages, StopWhileADevicePageWaitsForTheWindowReturns)
{
    // Without a button, a build that ran late would register nothing and the last check could not
    // notice it.
    AddButton(*h.Device(0), QStringLiteral("Play"));
    StartServer();
    // Sent without GetWhileEventsRun, which would run the events and let the page finish.
    std::future<HttpReply> page =
        HttpRequestAsync({"GET",
                          "http://127.0.0.1:" + QByteArray::number(web->Port()) + "/QVN4Web/ShowDevice?device=1",
                          {"Cookie: clientWidth=400"}});
    std::this_thread::sleep_for(300ms); // usually long enough for the page to reach the window's queue
    // The page waits for this thread, so a Stop() that waited for the page would never return.
    EXPECT_EQ(web->Stop(), 0u);
    // Events run again from here, which gives a build left in the queue its chance to run before
    // the triggers are counted.
    ASSERT_TRUE(WaitFor([&] { return page.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(page.get().nStatus, 0) << "the page goes unanswered with the server";
    EXPECT_EQ(h.dlg->RemoteTriggers().Count(), 0) << "the withdrawn build does not run later";
}

} // namespace
