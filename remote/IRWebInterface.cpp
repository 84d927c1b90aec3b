#include "remote/IRWebInterface.h"

#include "app/Quilvane2Dlg.h"
#include "panels/IRDevice.h"
#include "panels/MainWindowMessages.h"
#include "panels/StateButton.h"
#include "platform/Guid.h"
#include "platform/MessageLayer.h"
#include "platform/Settings.h"
#include "remote/GuiThreadCall.h"
#include "remote/WebAccess.h"
#include "remote/WebPageBuilder.h"

#include <QHostInfo>
#include <algorithm>
#include <optional>

QByteArray g_strWebPage;
std::vector<BYTE> g_abWebPng;
WORD g_nWebDevice = 1;

namespace
{

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A browser that has not polled again this long after its last answer no longer holds up state changes.
constexpr auto kClientTimeout = 5s;
constexpr auto kSettleWait = 300ms;
// Parked polls may hold at most this part of the server's connections (a half).
constexpr unsigned kParkedShareDivisor = 2;

bool IsPrefixOf(const QByteArray& abUrl, const char* pszWhole)
{
    return QByteArray(pszWhole).startsWith(abUrl);
}

// "?ButtonState", "?ButtonState=<device>": a page's long poll; "?ButtonState=Quit" is its leaving.
bool IsPoll(const QString& strQuery)
{
    return strQuery.startsWith(QLatin1String("?ButtonState")) &&
           !strQuery.startsWith(QLatin1String("?ButtonState=Quit"));
}

// The decimal number at the start of the text (0 when none), kept to 16 bits.
WORD LeadingNumber(QStringView text)
{
    uint nValue = 0;
    for (qsizetype i = 0; i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80; ++i)
        nValue = nValue * 10 + uint(text[i].unicode() - '0');
    return WORD(nValue);
}

} // namespace

CIRWebInterface::CIRWebInterface(CQuilvane2Dlg& dlg) : m_dlg(dlg) {}

CIRWebInterface::~CIRWebInterface()
{
    Stop();
}

DWORD CIRWebInterface::Start(const QString& strHost, const QString& strPort, const QString& strPath)
{
    if (m_pRequestThread)
        return HttpResult::AlreadyExists;
    m_bStop = false;
    m_strHost = strHost;
    m_strPort = strPort;
    m_strPath = strPath;
    m_pTarget = m_dlg.MessageTarget();
    m_strMachineName = QHostInfo::localHostName();
    m_hostNames = SplitHostNames(g_strWebHostNames);
    HTTP_SERVER_GUARDS guards = WebServerGuards(g_bWebAnySource);
    guards.idleAnswer = m_idleAnswer;
    m_server.SetGuards(std::move(guards));
    m_server.SetQuickRoute(m_bQuickClicks ? [this](const HTTP_REQUEST& request) { return ClickAtOnce(request); }
                                          : CHttpApiServer::QuickRoute());
    m_server.SetDirectRoute([this](const HTTP_REQUEST& request) { return RefusePollBeyondShare(request); });
    m_server.SetDepartureRoute([this](quint64 qwRequestId) { Depart(qwRequestId); });
    if (!m_server.Open(strHost, strPort, strPath))
        return m_server.LastOpenError();
    m_pPushThread = std::make_unique<std::thread>(&CIRWebInterface::PushThreadProc, this);
    m_pRequestThread = std::make_unique<std::thread>(&CIRWebInterface::RequestThreadProc, this);
    return 0;
}

QString CIRWebInterface::StartErrorText() const
{
    return m_server.LastOpenErrorText();
}

// A click the user-interface thread has not run yet is withdrawn, so stopping never waits for that thread.
DWORD CIRWebInterface::Stop()
{
    if (!m_pRequestThread)
        return 0;
    m_bStop = true;
    m_server.CancelReceive();
    m_pRequestThread->join();
    m_pRequestThread.reset();
    m_pPushThread->join();
    m_pPushThread.reset();
    m_server.Close();
    m_mapClients.clear();
    m_nParkedPolls = 0;
    m_pushQueue.clear();
    return 0;
}

// The button's GUID and device are read here, on the thread that owns the button: by the time the push
// thread runs, the button may be gone.
int CIRWebInterface::NotifyStateChange(CQuilvaneButton* object, BOOL bState)
{
    auto* button = dynamic_cast<CStateButton*>(object);
    if (!button || !m_pPushThread)
        return -1;
    const QByteArray guid = button->m_aGuid.isEmpty() ? QByteArray(kGuidSize, '\0') : button->m_aGuid;
    STATE_CHANGE change;
    change.message = TM_WEB_STATE_CHANGED;
    change.wParam = bState ? 1 : 0;
    change.abText = GuidToText(guid).toLatin1() + ':' + QByteArray::number(uint(change.wParam));
    change.nDevice = WORD(m_dlg.GetDeviceIndex(button->GetDevice()) + 1);
    PostPush(std::move(change));
    return 0;
}

int CIRWebInterface::ParkedPollCount()
{
    std::lock_guard lock(m_mutex);
    return m_nParkedPolls;
}

void CIRWebInterface::RequestThreadProc()
{
    g_strWebPage.reserve(10000);
    g_abWebPng.reserve(2000);
    g_nWebDevice = 1;
    while (!m_bStop) {
        const HTTP_REQUEST* pRequest = nullptr;
        if (m_server.ReceiveRequest(&pRequest, nullptr, CHttpApiServer::kInfinite) == HttpResult::Ok && pRequest)
            Route(*pRequest);
    }
    PostPush({});
    g_strWebPage = QByteArray();
    g_abWebPng = std::vector<BYTE>();
}

// On the HTTP server's thread, before the server keeps anything of the request: the window is woken as soon as
// the checks that decide the click have passed, and the answer goes out with its result. Only clicks: the pages
// and their shared state stay with the request thread.
WORD CIRWebInterface::ClickAtOnce(const HTTP_REQUEST& request)
{
    if (request.Verb != HttpVerbPOST || !request.QueryString.startsWith(QLatin1String("?Click=")))
        return 0;
    return IsAcceptedRequest(request) ? ClickStatus(request) : 403;
}

// On the HTTP server's thread: a poll that finds the polls' share taken is refused there and then. Queued
// for the request thread, the polls of browsers refused again and again would hold connections in numbers
// while they wait there, and leave ordinary requests none.
bool CIRWebInterface::RefusePollBeyondShare(const HTTP_REQUEST& request)
{
    if (request.Verb != HttpVerbPOST || !IsPoll(request.QueryString))
        return false;
    {
        std::lock_guard lock(m_mutex);
        quint64 qwReplaced = 0;
        if (!ShareTaken(request.RemoteAddress, &qwReplaced))
            return false;
    }
    Route(request);
    return true;
}

// A Host that is not this machine's (a foreign name pointed at it) and a POST from a page of another origin
// are refused before any routing.
bool CIRWebInterface::IsAcceptedRequest(const HTTP_REQUEST& request) const
{
    const QByteArray& abHost = request.KnownHeaders[HttpHeaderHost];
    return IsAcceptedHost(abHost, m_strMachineName, m_hostNames) &&
           (request.Verb != HttpVerbPOST || IsAcceptedOrigin(request.Origins, abHost));
}

void CIRWebInterface::Route(const HTTP_REQUEST& request)
{
    if (!IsAcceptedRequest(request))
        return Answer(request, 403, "Forbidden");
    // HEAD is GET without the body, which the server leaves out.
    if (request.Verb == HttpVerbGET || request.Verb == HttpVerbHEAD)
        return RouteGet(request);
    if (request.Verb == HttpVerbPOST)
        return RoutePost(request);
    Answer(request, 404, "Invalid Request!");
}

void CIRWebInterface::RouteGet(const HTTP_REQUEST& request)
{
    const QByteArray& abUrl = request.RawUrl;
    if (abUrl.startsWith("/QVN4Web/ShowDevice?device="))
        ServeDevicePage(m_server, request);
    else if (abUrl.startsWith("/QVN4Web/DetectSize") || IsPrefixOf(abUrl, "/QVN4Web") ||
             IsPrefixOf(abUrl, "/QVN4Web/ShowDevice"))
        ServeSizePage(m_server, request);
    else if (abUrl.startsWith("/QVN4Web/Images"))
        AnswerIcon(request);
    else if (abUrl.startsWith("/QVN4Web/manifest"))
        ServeResourcePage(m_server, request, IDR_HTML_MANIFEST, "application/json");
    else
        Answer(request, 404, "Invalid Request!");
}

// A picture that could not be made goes out as an empty body all the same.
void CIRWebInterface::AnswerIcon(const HTTP_REQUEST& request)
{
    DWORD cbPng = 0;
    RenderIconPng(request.RawUrl, g_abWebPng, &cbPng);
    HTTP_RESPONSE_OPTIONS options;
    options.pszContentType = "image/png";
    options.pBody = g_abWebPng.data();
    options.cbBody = std::min<DWORD>(cbPng, DWORD(g_abWebPng.size()));
    options.pszCacheControl = "max-age=3600";
    options.pszLocation = request.RawUrl.constData();
    m_server.SendResponse(request.RequestId, 200, "OK", &options);
}

void CIRWebInterface::RoutePost(const HTTP_REQUEST& request)
{
    const QString& strQuery = request.QueryString;
    if (strQuery.startsWith(QLatin1String("?Click=")))
        AnswerClick(request);
    else if (IsPoll(strQuery))
        ParkPoll(request);
    else if (strQuery.startsWith(QLatin1String("?ButtonState=Quit")))
        Quit(request);
    else
        Answer(request, 404, "Invalid Request!");
}

void CIRWebInterface::AnswerClick(const HTTP_REQUEST& request)
{
    const WORD nStatus = ClickStatus(request);
    Answer(request, nStatus, nStatus == 200 ? "OK" : "Click Failed!");
}

// 200 for a click that ran, else 400. A button that no page has registered since the start (a page left open
// across a restart) is registered as its page would have, and clicked.
WORD CIRWebInterface::ClickStatus(const HTTP_REQUEST& request)
{
    QByteArray guid;
    std::optional<LRESULT> result;
    const auto click = [&] {
        return SendMessage(m_pTarget, UM_CLICK_BUTTON_GUID, 0, reinterpret_cast<LPARAM>(guid.constData()), &m_bStop);
    };
    if (m_pTarget && GuidFromText(request.QueryString.mid(7), guid))
        result = click();
    if (result && *result < 0 && RegisterOnGuiThread(guid))
        result = click();
    return result && *result >= 0 ? 200 : 400;
}

bool CIRWebInterface::RegisterOnGuiThread(const QByteArray& guid)
{
    CMainWindowPageModel model(m_dlg);
    bool registered = false;
    RunOnGuiThread([&] { registered = CWebPageBuilder::RegisterByGuid(model, guid); }, &m_bStop);
    return registered;
}

// The poll stays parked in the server, holding no thread. A poll it replaces is closed unanswered, so no
// connection waits for an answer that never comes. Parked polls hold their connections, so they may take
// only a share of them, leaving the rest to clicks and pages; a browser beyond it is refused, and its page
// shows its link lamp red.
void CIRWebInterface::ParkPoll(const HTTP_REQUEST& request)
{
    if (m_pollHook)
        m_pollHook(PollStep::Recording, request.RequestId);
    const QStringView rest = QStringView(request.QueryString).mid(12);
    const WORD nDevice = rest.startsWith(u'=') ? LeadingNumber(rest.mid(1)) : 0;
    quint64 qwReplaced = 0;
    bool bRefused = false;
    {
        std::lock_guard lock(m_mutex);
        // A browser that hung up since the hand-out has departed before it had a record: none is made now.
        // Asked under the lock, so that a departure after the answer finds the record.
        if (!m_server.IsWaiting(request.RequestId))
            return;
        bRefused = ShareTaken(request.RemoteAddress, &qwReplaced);
        if (!bRefused) {
            m_nParkedPolls += qwReplaced ? 0 : 1;
            m_mapClients.insert(request.RemoteAddress, {request.RequestId, SteadyClock::now(), nDevice});
        }
    }
    if (bRefused) {
        // Closed at once, so that a refused browser holds no connection while it waits or polls again.
        HTTP_RESPONSE_OPTIONS closing;
        closing.bCloseConnection = true;
        m_server.SendResponse(request.RequestId, 503, "Service Unavailable", &closing);
    }
    if (qwReplaced)
        m_server.DropRequest(qwReplaced);
}

// Under m_mutex: the browser's parked poll, which a new one replaces (0 for none), and whether a new one finds
// the polls' share taken.
bool CIRWebInterface::ShareTaken(const CAddressIP& address, quint64* pqwReplaced) const
{
    const auto it = m_mapClients.constFind(address);
    *pqwReplaced = it == m_mapClients.cend() ? 0 : it->m_qwRequestId;
    return !*pqwReplaced && unsigned(m_nParkedPolls) >= m_server.ConnectionLimit() / kParkedShareDivisor;
}

// The server has let a parked poll go: answered empty when its time came, or its browser hung up. Its record
// goes with it, so that it holds up no state change and no share of the connections; a browser that polls
// again gets a new one.
void CIRWebInterface::Depart(quint64 qwRequestId)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_mapClients.begin(), m_mapClients.end(),
                                     [&](const CONNECTION& client) { return client.m_qwRequestId == qwRequestId; });
        if (it != m_mapClients.end()) {
            m_mapClients.erase(it);
            --m_nParkedPolls;
        }
    }
    if (m_pollHook)
        m_pollHook(PollStep::Departed, qwRequestId);
}

// The browser leaves: its record goes, and neither its parked poll nor this request is answered.
void CIRWebInterface::Quit(const HTTP_REQUEST& request)
{
    quint64 qwParked = 0;
    {
        std::lock_guard lock(m_mutex);
        qwParked = m_mapClients.take(request.RemoteAddress).m_qwRequestId;
        m_nParkedPolls -= qwParked ? 1 : 0;
    }
    if (qwParked)
        m_server.DropRequest(qwParked);
    m_server.DropRequest(request.RequestId);
}

void CIRWebInterface::Answer(const HTTP_REQUEST& request, WORD nStatus, const char* pszReason)
{
    m_server.SendResponse(request.RequestId, nStatus, pszReason, nullptr);
}

void CIRWebInterface::PushThreadProc()
{
    STATE_CHANGE change;
    while (WaitForPush(&change)) {
        if (change.abText.isEmpty())
            continue;
        std::unique_lock lock(m_mutex);
        while (!SettleClients()) {
            lock.unlock();
            if (!SleepUnlessStopped(kSettleWait))
                return;
            lock.lock();
        }
        const std::vector<quint64> answered = TakeClients(change);
        lock.unlock();
        AnswerClients(change, answered);
    }
}

void CIRWebInterface::PostPush(STATE_CHANGE change)
{
    std::lock_guard lock(m_pushLock);
    m_pushQueue.push_back(std::move(change));
    m_pushWake.notify_all();
}

// The next message, in order; false once the server stops.
bool CIRWebInterface::WaitForPush(STATE_CHANGE* pChange)
{
    std::unique_lock lock(m_pushLock);
    m_pushWake.wait(lock, [this] { return !m_pushQueue.empty(); });
    *pChange = std::move(m_pushQueue.front());
    m_pushQueue.pop_front();
    return !m_bStop;
}

// False when the server stopped meanwhile: the request thread's last message wakes the sleep.
bool CIRWebInterface::SleepUnlessStopped(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_pushLock);
    return !m_pushWake.wait_for(lock, wait, [this] { return m_bStop.load(); });
}

// Under m_mutex. A change goes out only when every browser has its next poll parked: one that was just
// answered gets a few seconds to poll again, so it does not miss the change; one that takes longer is
// dropped. True when every remaining browser has a poll parked.
bool CIRWebInterface::SettleClients()
{
    const SteadyClock::time_point tNow = SteadyClock::now();
    bool bAllClear = true;
    for (auto it = m_mapClients.begin(); it != m_mapClients.end();) {
        if (it->m_qwRequestId) {
            ++it;
            continue;
        }
        bAllClear = false;
        if (tNow - it->m_tLastSeen < kClientTimeout)
            break;
        it = m_mapClients.erase(it);
    }
    return bAllClear;
}

// Under m_mutex: the parked polls that the change goes to, their records reset as answered.
std::vector<quint64> CIRWebInterface::TakeClients(const STATE_CHANGE& change)
{
    std::vector<quint64> answered;
    const SteadyClock::time_point tNow = SteadyClock::now();
    for (CONNECTION& client : m_mapClients) {
        if (!client.m_qwRequestId || (client.m_nDevice != 0 && client.m_nDevice != change.nDevice))
            continue;
        answered.push_back(client.m_qwRequestId);
        client = {0, tNow, 0};
        --m_nParkedPolls;
    }
    return answered;
}

// Without m_mutex, so that polls and leaving browsers are recorded meanwhile. An answer that cannot be sent
// is not retried; the browser polls anew or is dropped.
void CIRWebInterface::AnswerClients(const STATE_CHANGE& change, const std::vector<quint64>& answered)
{
    HTTP_RESPONSE_OPTIONS options;
    options.pszContentType = "text/html";
    options.pBody = reinterpret_cast<const BYTE*>(change.abText.constData());
    options.cbBody = DWORD(change.abText.size());
    for (const quint64 qwRequestId : answered)
        m_server.SendResponse(qwRequestId, 200, "OK", &options);
}
