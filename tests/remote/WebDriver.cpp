/*
 * Starts chromedriver on a free loopback port, opens one Chromium session through it and turns
 * each browser action into an HTTP request with a JSON body. Start has to succeed first, since it
 * sets the port and the session id from which Command builds its URLs. The browser actions all go
 * through Command, which leaves the outcome in m_strLastError. While a command is under way the
 * calling thread keeps handling Qt events, so a web server that needs this thread can answer the
 * browser. The destructor takes things down in reverse: session first, then the process.
 */
#include "WebDriver.h"

#include "HttpTestClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;

// Generous: a loaded machine may take long to start a browser; an early exit keeps the tests fast.
constexpr long kCommandTimeoutMs = 90000;
// Start grants this time twice, once for the process to come up and once for its ready answer.
constexpr int kStartTimeoutMs = 60000;

// The key under which WebDriver names an element.
const QString kElementKey = QStringLiteral("element-6066-11e4-a52e-4f735466cecf");

// A loopback port nobody listens on now.
quint16 FreeLoopbackPort()
{
    // The port in the address stays 0, so bind lets the system pick an unused one and getsockname
    // reads which it was. If either call fails, the result is 0.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    quint16 port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    // The socket must be closed before the number is handed out, or chromedriver could not listen
    // on that port.
    close(s);
    return port;
}

QString BrowserBinary()
{
    // The fixed path wins over a search of PATH; the result is empty when neither finds a browser.
    const QString direct = QStringLiteral("/usr/lib/chromium/chromium");
    return QFile::exists(direct) ? direct : QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

HttpReply CallWhileEventsRun(const HttpCall& call)
{
    std::future<HttpReply> reply = HttpRequestAsync(call);
    // The wait is 5 seconds longer than the request's own limit (90000 + 5000 ms for a command),
    // so the request normally ends by itself first. Should it not, get() below blocks until it
    // does, without handling events.
    WaitWhileEventsRun([&] { return reply.wait_for(0s) == std::future_status::ready; }, int(call.nTimeoutMs) + 5000);
    return reply.get();
}

} // namespace

bool WaitWhileEventsRun(const std::function<bool()>& condition, int msTimeout)
{
    const QDeadlineTimer deadline(msTimeout);
    // The condition is tested before the deadline, so one that already holds gives true even with
    // a timeout of 0, and it gets a last test after the final round of events.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from using a whole processor core.
        QThread::msleep(5);
    }
    return true;
}

CWebDriver::~CWebDriver()
{
    // Must come while chromedriver still runs, as it is the one that closes the browser. The empty
    // path makes the URL end in the session id itself.
    if (!m_abSession.isEmpty())
        Command("DELETE", "");
    if (m_driver.state() != QProcess::NotRunning) {
        m_driver.terminate();
        // A process that ignores the polite request for 10 seconds is killed, then waited for, so
        // that it has ended before the QProcess member and the profile directory are destroyed.
        if (!m_driver.waitForFinished(10000)) {
            m_driver.kill();
            m_driver.waitForFinished(10000);
        }
    }
}

bool CWebDriver::Start(QString* pstrError, int nPhoneWidth)
{
    const QString driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    const QString browser = BrowserBinary();
    if (driver.isEmpty() || browser.isEmpty()) {
        *pstrError = QStringLiteral("chromedriver or chromium is not installed (Debian packages chromium, "
                                    "chromium-driver)");
        return false;
    }
    m_nPort = FreeLoopbackPort();
    m_driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_driver.setStandardOutputFile(QProcess::nullDevice());
    m_driver.start(driver, {QStringLiteral("--port=%1").arg(m_nPort)});
    // waitForStarted tells only that the process exists. It may not listen yet, so /status is
    // asked again and again until it reports ready.
    const bool ready = m_driver.waitForStarted(kStartTimeoutMs) &&
                       WaitWhileEventsRun(
                           [&] {
                               HttpCall call("GET", "http://127.0.0.1:" + QByteArray::number(m_nPort) + "/status");
                               call.nTimeoutMs = 2000;
                               // A plain blocking request will do, as no browser runs yet that
                               // could need this thread. The 2 second limit keeps one stuck try
                               // from using up the whole wait.
                               const HttpReply reply = HttpRequest(call);
                               return reply.nStatus == 200 && reply.abBody.contains("\"ready\":true");
                           },
                           kStartTimeoutMs);
    if (!ready) {
        *pstrError = QStringLiteral("chromedriver did not start");
        return false;
    }
    const QJsonArray args{QStringLiteral("--headless"),
                          QStringLiteral("--no-sandbox"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-quic"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--user-data-dir=") + m_profile.path()};
    QJsonObject options{{QStringLiteral("binary"), browser}, {QStringLiteral("args"), args}};
    if (nPhoneWidth)
        options.insert(QStringLiteral("mobileEmulation"),
                       QJsonObject{{QStringLiteral("deviceMetrics"), QJsonObject{{QStringLiteral("width"), nPhoneWidth},
                                                                                 {QStringLiteral("height"), 800},
                                                                                 {QStringLiteral("pixelRatio"), 2.0},
                                                                                 {QStringLiteral("mobile"), true},
                                                                                 {QStringLiteral("touch"), true}}}});
    const QJsonObject capabilities{
        {QStringLiteral("alwaysMatch"), QJsonObject{{QStringLiteral("browserName"), QStringLiteral("chrome")},
                                                    {QStringLiteral("goog:chromeOptions"), options}}}};
    const QJsonValue session = Command("POST", "/session", {{QStringLiteral("capabilities"), capabilities}});
    // A failed command gives null, which reads as an empty id. The destructor then sends no DELETE
    // but still stops chromedriver.
    m_abSession = session[QStringLiteral("sessionId")].toString().toLatin1();
    if (m_abSession.isEmpty()) {
        *pstrError = QStringLiteral("no browser session: ") + m_strLastError;
        return false;
    }
    return true;
}

QJsonValue CWebDriver::Command(const QByteArray& abMethod, const QByteArray& abPath, const QJsonObject& body)
{
    m_strLastError.clear();
    QByteArray abUrl = "http://127.0.0.1:" + QByteArray::number(m_nPort) + "/session";
    // Creating the session is the one command without a session id in its URL; "/url", for
    // example, becomes /session/<id>/url.
    if (abPath != "/session")
        abUrl += "/" + m_abSession + abPath;
    // WebDriver wants a JSON object in every POST, so a command without parameters, such as a
    // click, sends "{}". Other methods send no body.
    HttpCall call(abMethod, abUrl, {"Content-Type: application/json; charset=utf-8"},
                  abMethod == "POST" ? QJsonDocument(body).toJson(QJsonDocument::Compact) : QByteArray());
    call.nTimeoutMs = kCommandTimeoutMs;
    const HttpReply reply = CallWhileEventsRun(call);
    // Read before the status is looked at, because WebDriver puts the error details under "value"
    // too. A body that is no JSON gives an undefined value, not a crash.
    const QJsonValue value = QJsonDocument::fromJson(reply.abBody).object().value(QStringLiteral("value"));
    if (reply.nStatus == 200)
        return value;
    // Status 0 means that no HTTP answer came, so the curl code is reported in place of the
    // driver's message.
    m_strLastError = QStringLiteral("%1 %2: %3")
                         .arg(QString::fromLatin1(abMethod), QString::fromLatin1(abPath),
                              reply.nStatus ? value[QStringLiteral("message")].toString()
                                            : QStringLiteral("no answer (curl %1)").arg(reply.nCurlCode));
    return {};
}

bool CWebDriver::Navigate(const QByteArray& abUrl)
{
    Command("POST", "/url", {{QStringLiteral("url"), QString::fromLatin1(abUrl)}});
    // The returned value cannot tell success from failure, since a successful navigation answers
    // null as well; the error text decides.
    return m_strLastError.isEmpty();
}

QString CWebDriver::CurrentUrl()
{
    return Command("GET", "/url").toString();
}

QString CWebDriver::FindElement(const QString& strSelector)
{
    const QJsonValue element =
        Command("POST", "/element",
                {{QStringLiteral("using"), QStringLiteral("css selector")}, {QStringLiteral("value"), strSelector}});
    // On failure the value is null, and looking up the key in it gives an empty string, the sign
    // for "not found".
    return element[kElementKey].toString();
}

bool CWebDriver::Click(const QString& strElement)
{
    Command("POST", "/element/" + strElement.toLatin1() + "/click");
    return m_strLastError.isEmpty();
}

QJsonValue CWebDriver::Property(const QString& strElement, const QString& strName)
{
    return Command("GET", "/element/" + strElement.toLatin1() + "/property/" + strName.toLatin1());
}

QJsonValue CWebDriver::Execute(const QString& strScript, const QJsonArray& args)
{
    // The script sees the array's entries as arguments[0] and so on. A null result may come from
    // the script itself or from a failed command; LastError tells them apart.
    return Command("POST", "/execute/sync", {{QStringLiteral("script"), strScript}, {QStringLiteral("args"), args}});
}

bool CWebDriver::AddCookie(const QString& strName, const QString& strValue)
{
    Command("POST", "/cookie",
            {{QStringLiteral("cookie"), QJsonObject{{QStringLiteral("name"), strName},
                                                    {QStringLiteral("value"), strValue},
                                                    {QStringLiteral("path"), QStringLiteral("/QVN4Web")}}}});
    return m_strLastError.isEmpty();
}
