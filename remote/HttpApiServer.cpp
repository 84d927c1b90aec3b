#include "remote/HttpApiServer.h"

#include "remote/HttpMessage.h"

#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <strings.h>
#include <utility>

namespace
{

DWORD OpenErrorOf(int nErrno)
{
    switch (nErrno) {
    case EADDRINUSE:
        return HttpResult::SharingViolation;
    case EACCES:
        return HttpResult::AccessDenied;
    case EADDRNOTAVAIL:
        return HttpResult::InvalidParameter;
    default:
        return HttpResult::GenFailure;
    }
}

// The connection limit within the files the process may open, beside the files the rest of the program
// keeps. The soft limit is raised towards the hard one when it is too low: nothing here waits with select().
unsigned ConnectionLimitWithinFiles(unsigned nWanted)
{
    constexpr rlim_t kOtherFiles = 128;
    const rlim_t nNeeded = rlim_t(nWanted) + kOtherFiles;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= nNeeded)
        return nWanted;
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? nNeeded : std::min(nNeeded, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
        limit = raised;
    return unsigned(std::clamp<rlim_t>(limit.rlim_cur, kOtherFiles + 1, nNeeded) - kOtherFiles);
}

// Connections not parked yet (null) are the library's thread's to end.
void ResumeAll(const std::vector<MHD_Connection*>& connections)
{
    for (MHD_Connection* pConnection : connections) {
        if (pConnection)
            MHD_resume_connection(pConnection);
    }
}

} // namespace

struct CHttpApiServer::Exchange {
    Stage stage = Stage::Reading;
    bool bHeadersSeen = false;
    MHD_Connection* pConnection = nullptr;
    int fd = -1; // the connection's socket while it is parked
    HTTP_REQUEST request;
    DWORD cbHeaders = 0;
    MHD_Response* pResponse = nullptr;
    unsigned nStatus = 0;
    bool bIdleAnswer = false; // answered empty for its age; counted until the library has sent it
};

// One connection as the limits see it.
struct CHttpApiServer::Link {
    int fd = -1;
    Clock::time_point tAwaitingSince; // when it opened, or when its last request ended
    bool bAwaitingHeaders = true;     // no whole request line and headers since then
    bool bEnded = false;              // shut down; the library closes it
};

// The library's callbacks, all on its polling thread.
struct CHttpApiServer::Callbacks {
    static void* OnUri(void* pServer, const char* pszUri, MHD_Connection* pConnection)
    {
        Q_UNUSED(pServer);
        auto* pExchange = new Exchange;
        pExchange->pConnection = pConnection;
        pExchange->request.RawUrl = pszUri;
        return pExchange;
    }

    static MHD_Result OnRequest(void* pServer, MHD_Connection* pConnection, const char* pszPath, const char* pszMethod,
                                const char* pszVersion, const char*, size_t* pcbUpload, void** ppContext)
    {
        auto* pSelf = static_cast<CHttpApiServer*>(pServer);
        auto* pExchange = static_cast<Exchange*>(*ppContext);
        if (*pcbUpload != 0) {
            *pcbUpload = 0; // bodies are thrown away
            return MHD_YES;
        }
        switch (pExchange->stage) {
        case Stage::Reading:
            if (!pExchange->bHeadersSeen)
                return ReadHead(pSelf, pExchange, pszMethod, pszVersion);
            return Admit(pSelf, pExchange, pszPath);
        case Stage::Answered:
            return Send(pConnection, pExchange->nStatus, std::exchange(pExchange->pResponse, nullptr));
        case Stage::Refused:
            return MHD_YES; // its answer is on its way
        default:
            return MHD_NO;
        }
    }

    // The request line and headers, before any body: a head the server cannot take is answered at once,
    // so that a body of unknown framing is never waited for.
    static MHD_Result ReadHead(CHttpApiServer* pSelf, Exchange* pExchange, const char* pszMethod,
                               const char* pszVersion)
    {
        pExchange->bHeadersSeen = true;
        pSelf->SetAwaitingHeaders(pExchange->pConnection, false);
        const HTTP_HEAD head =
            ReadHttpRequest(pExchange->pConnection, pszMethod, pszVersion, kRequestBufferSize, &pExchange->request);
        pExchange->cbHeaders = head.cbHead;
        if (!head.nRefusal)
            return MHD_YES;
        // The library closes a connection that is answered before its request ends, so a body that may follow
        // such a head is never taken for a next request.
        pExchange->stage = Stage::Refused;
        return Send(pExchange->pConnection, head.nRefusal, BuildHttpResponse(nullptr));
    }

    // A complete request: refused at once, or parked and queued for ReceiveRequest.
    static MHD_Result Admit(CHttpApiServer* pSelf, Exchange* pExchange, const char* pszPath)
    {
        MHD_Connection* pConnection = pExchange->pConnection;
        const HTTP_REQUEST& request = pExchange->request;
        if (pSelf->m_acceptSource && !pSelf->m_acceptSource(request.RemoteAddress))
            return Send(pConnection, MHD_HTTP_FORBIDDEN, BuildHttpResponse(nullptr));
        if (!pSelf->UnderPrefix(pszPath))
            return Send(pConnection, MHD_HTTP_NOT_FOUND, BuildHttpResponse(nullptr));
        if (const WORD nStatus = pSelf->m_quickRoute ? pSelf->m_quickRoute(request) : 0)
            return MHD_queue_response(pConnection, nStatus, pSelf->m_pQuickAnswer);
        if (!pSelf->Register(pExchange))
            return MHD_NO;
        const bool bTaken = pSelf->m_directRoute && pSelf->m_directRoute(pExchange->request);
        return MHD_Result(pSelf->Park(pExchange, !bTaken));
    }

    static MHD_Result Send(MHD_Connection* pConnection, unsigned nStatus, MHD_Response* pResponse)
    {
        if (!pResponse)
            return MHD_NO;
        const MHD_Result result = MHD_queue_response(pConnection, nStatus, pResponse);
        MHD_destroy_response(pResponse);
        return result;
    }

    static MHD_Daemon* Start(CHttpApiServer* pSelf, sockaddr_storage* pAddress, bool bAnyAddress,
                             const HTTP_SERVER_GUARDS& guards)
    {
        auto start = [&](unsigned flags) {
            return MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_AUTO | flags,
                                    0, nullptr, nullptr, &OnRequest, pSelf, MHD_OPTION_SOCK_ADDR, pAddress,
                                    MHD_OPTION_URI_LOG_CALLBACK, &OnUri, pSelf, MHD_OPTION_NOTIFY_COMPLETED,
                                    &OnCompleted, pSelf, MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, pSelf,
                                    MHD_OPTION_PER_IP_CONNECTION_LIMIT, guards.nConnectionsPerAddress,
                                    MHD_OPTION_CONNECTION_TIMEOUT, guards.nIdleConnectionSeconds,
                                    // One past the limit, so that a newcomer can make room.
                                    MHD_OPTION_CONNECTION_LIMIT, pSelf->m_nConnectionLimit + 1, MHD_OPTION_END);
        };
        if (pAddress->ss_family == AF_INET)
            return start(0);
        MHD_Daemon* pDaemon = start(bAnyAddress ? MHD_USE_DUAL_STACK : MHD_USE_IPv6);
        if (pDaemon || !bAnyAddress)
            return pDaemon;
        // A machine without IPv6 still serves IPv4.
        auto* p4 = reinterpret_cast<sockaddr_in*>(pAddress);
        const in_port_t port = reinterpret_cast<sockaddr_in6*>(pAddress)->sin6_port;
        *p4 = sockaddr_in{};
        p4->sin_family = AF_INET;
        p4->sin_port = port;
        return start(0);
    }

    static void OnConnection(void* pServer, MHD_Connection* pConnection, void** ppLink,
                             MHD_ConnectionNotificationCode code)
    {
        auto* pSelf = static_cast<CHttpApiServer*>(pServer);
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            pSelf->AddLink(pConnection, ppLink);
        else
            pSelf->RemoveLink(ppLink);
    }

    static void OnCompleted(void* pServer, MHD_Connection* pConnection, void** ppContext, MHD_RequestTerminationCode)
    {
        auto* pExchange = static_cast<Exchange*>(*ppContext);
        if (!pExchange)
            return;
        // A kept-alive connection waits for its next request's headers from now on.
        static_cast<CHttpApiServer*>(pServer)->SetAwaitingHeaders(pConnection, true);
        static_cast<CHttpApiServer*>(pServer)->Forget(pExchange);
        if (pExchange->pResponse)
            MHD_destroy_response(pExchange->pResponse);
        delete pExchange;
    }
};

CHttpApiServer::CHttpApiServer() = default;

CHttpApiServer::~CHttpApiServer()
{
    Close();
}

void CHttpApiServer::SetGuards(HTTP_SERVER_GUARDS guards)
{
    std::lock_guard lock(m_mutex);
    m_guards = std::move(guards);
}

BOOL CHttpApiServer::Open(const QString& strHost, const QString& strPort, const QString& strPath)
{
    if (m_pDaemon)
        return FailOpen(HttpResult::AlreadyExists, QStringLiteral("The server is already open"));
    bool bPortOk = false;
    const uint nPort = strPort.toUInt(&bPortOk);
    sockaddr_storage address;
    bool bAnyAddress = false;
    const QString strUrl = QStringLiteral("%1:%2/%3").arg(strHost, strPort, strPath);
    if (!bPortOk || nPort > 0xFFFF || strUrl.size() > 255 ||
        !ParseHttpHost(strHost, WORD(nPort), &address, &bAnyAddress))
        return FailOpen(HttpResult::InvalidParameter, QStringLiteral("Not a valid address or port: %1").arg(strUrl));

    // Set before the library's thread starts reading it; matched without regard to case, as the platform
    // matched prefixes; "" serves every path.
    m_abPath = ("/" + strPath.toUtf8()).toLower();
    while (m_abPath.endsWith('/'))
        m_abPath.chop(1);
    std::unique_lock lock(m_mutex);
    const HTTP_SERVER_GUARDS guards = m_guards;
    lock.unlock();
    m_acceptSource = guards.acceptSource;
    m_nConnectionLimit = ConnectionLimitWithinFiles(std::max(guards.nConnections, 1u));
    m_headerTimeLimit = guards.headerTimeLimit;
    m_pQuickAnswer = BuildHttpResponse(nullptr);
    MHD_Daemon* pDaemon = m_pQuickAnswer ? Callbacks::Start(this, &address, bAnyAddress, guards) : nullptr;
    if (!pDaemon) {
        const int nErrno = errno;
        DestroyQuickAnswer();
        return FailOpen(OpenErrorOf(nErrno), qt_error_string(nErrno));
    }

    lock.lock();
    m_pDaemon = pDaemon;
    m_bCancelPending = false;
    m_strUrl = strUrl;
    m_wPort = MHD_get_daemon_info(pDaemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    m_dwLastOpenError = 0;
    m_strLastOpenErrorText.clear();
    m_hangups.Start([this](quint64 qwRequestId) { OnHangup(qwRequestId); });
    return true;
}

void CHttpApiServer::DestroyQuickAnswer()
{
    if (m_pQuickAnswer)
        MHD_destroy_response(std::exchange(m_pQuickAnswer, nullptr));
}

BOOL CHttpApiServer::FailOpen(DWORD dwError, QString strReason)
{
    m_dwLastOpenError = dwError;
    m_strLastOpenErrorText = std::move(strReason);
    return false;
}

DWORD CHttpApiServer::ReceiveRequest(const HTTP_REQUEST** ppRequest, DWORD* pcbReceived, DWORD dwTimeoutMs)
{
    if (ppRequest)
        *ppRequest = nullptr;
    const bool bForever = dwTimeoutMs == kInfinite;
    const Clock::time_point tEnd = Clock::now() + std::chrono::milliseconds(bForever ? 0 : dwTimeoutMs);
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_pDaemon || m_bClosing)
            return HttpResult::InvalidHandle;
        if (m_bCancelPending) {
            m_bCancelPending = false;
            return HttpResult::OperationAborted;
        }
        if (!m_queue.empty())
            return HandOut(ppRequest, pcbReceived);
        const Clock::time_point tNow = Clock::now();
        Clock::time_point tNextIdle = Clock::time_point::max();
        std::vector<quint64> settled;
        const std::vector<MHD_Connection*> idle = SettleIdle(tNow, &tNextIdle, &settled);
        if (!idle.empty()) {
            ResumeUnlocked(lock, idle);
            lock.unlock();
            for (const quint64 qwId : settled) {
                if (m_departureRoute)
                    m_departureRoute(qwId);
            }
            lock.lock();
            continue;
        }
        if (!bForever && tNow >= tEnd)
            return HttpResult::IoPending;
        const Clock::time_point tWake = bForever ? tNextIdle : std::min(tEnd, tNextIdle);
        if (tWake == Clock::time_point::max())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, tWake);
    }
}

DWORD CHttpApiServer::HandOut(const HTTP_REQUEST** ppRequest, DWORD* pcbReceived)
{
    Exchange* pExchange = m_queue.front();
    m_queue.pop_front();
    pExchange->stage = Stage::HandedOut;
    m_handedOut.emplace_back(pExchange->request.RequestId, Clock::now());
    m_request = pExchange->request;
    if (ppRequest)
        *ppRequest = &m_request;
    if (pcbReceived)
        *pcbReceived = pExchange->cbHeaders;
    return HttpResult::Ok;
}

// Under the lock: empty answers for the oldest requests that have waited their time, a few at a time and a
// moment apart. The polls of many browsers come to their time together, and each one answered is posted
// again at once: spread out, they leave room for a click that comes meanwhile. A batch waits until the
// library has sent the last one, so that, however slow its thread is, a click never queues there behind
// more than one batch of answers and new polls; the last of those sends wakes the receiver.
std::vector<MHD_Connection*> CHttpApiServer::SettleIdle(Clock::time_point tNow, Clock::time_point* ptNext,
                                                        std::vector<quint64>* pIds)
{
    std::vector<MHD_Connection*> connections;
    if (m_nIdleAnswersUnsent > 0)
        return connections;
    if (tNow < m_tNextIdleBatch) {
        *ptNext = m_tNextIdleBatch;
        return connections;
    }
    while (!m_handedOut.empty() && connections.size() < kIdleAnswerBatch) {
        const auto [qwId, tHandedOut] = m_handedOut.front();
        const auto it = m_waiting.find(qwId);
        if (it == m_waiting.end()) { // answered or dropped meanwhile
            m_handedOut.pop_front();
            continue;
        }
        const Clock::time_point tDue = tHandedOut + m_guards.idleAnswer;
        if (tDue > tNow) {
            *ptNext = tDue;
            break;
        }
        m_handedOut.pop_front();
        pIds->push_back(qwId);
        it->second->bIdleAnswer = true;
        connections.push_back(Settle(it->second, Stage::Answered, BuildHttpResponse(nullptr), MHD_HTTP_OK));
    }
    m_nIdleAnswersUnsent = connections.size();
    if (!connections.empty())
        m_tNextIdleBatch = tNow + kIdleAnswerGap;
    return connections;
}

void CHttpApiServer::CancelReceive()
{
    std::lock_guard lock(m_mutex);
    m_bCancelPending = true;
    m_wake.notify_all();
}

BOOL CHttpApiServer::GetRequestHeader(const HTTP_REQUEST* pRequest, int nHeaderId, QString* pstrValue, int cchBuffer)
{
    if (!pRequest || !pstrValue || nHeaderId < 0 || nHeaderId >= HttpHeaderRequestMaximum)
        return false;
    *pstrValue = QString::fromLatin1(pRequest->KnownHeaders[size_t(nHeaderId)]);
    if (cchBuffer > 0)
        pstrValue->truncate(cchBuffer - 1);
    return true;
}

DWORD CHttpApiServer::SendResponse(quint64 qwRequestId, WORD nStatus, const char* pszReason,
                                   const HTTP_RESPONSE_OPTIONS* pOptions)
{
    Q_UNUSED(pszReason); // the library has no way to send a reason phrase of ours
    MHD_Response* pResponse = BuildHttpResponse(pOptions);
    if (!pResponse)
        return HttpResult::GenFailure;
    return SettleById(qwRequestId, Stage::Answered, pResponse, nStatus);
}

DWORD CHttpApiServer::DropRequest(quint64 qwRequestId)
{
    return SettleById(qwRequestId, Stage::Dropped, nullptr, 0);
}

bool CHttpApiServer::IsWaiting(quint64 qwRequestId)
{
    std::lock_guard lock(m_mutex);
    return m_waiting.count(qwRequestId) != 0;
}

DWORD CHttpApiServer::SettleById(quint64 qwRequestId, Stage stage, MHD_Response* pResponse, unsigned nStatus)
{
    std::unique_lock lock(m_mutex);
    const auto it = m_waiting.find(qwRequestId);
    if (it == m_waiting.end() || m_bClosing) {
        lock.unlock();
        if (pResponse)
            MHD_destroy_response(pResponse);
        return HttpResult::ConnectionInvalid;
    }
    ResumeUnlocked(lock, {Settle(it->second, stage, pResponse, nStatus)});
    return HttpResult::Ok;
}

// Under the lock: gives a waiting request its end and takes it out of the queue and the map. The caller
// resumes the returned connection once the lock is released; until then the exchange cannot go away,
// since a parked connection is never completed. A request not parked yet gives no connection: the library's
// thread sends its end when it is done with it (Park).
MHD_Connection* CHttpApiServer::Settle(Exchange* pExchange, Stage stage, MHD_Response* pResponse, unsigned nStatus)
{
    const bool bParked = pExchange->stage != Stage::Admitted;
    if (bParked)
        m_hangups.Forget(pExchange->fd);
    pExchange->stage = stage;
    pExchange->pResponse = pResponse;
    pExchange->nStatus = nStatus;
    m_waiting.erase(pExchange->request.RequestId);
    std::erase(m_queue, pExchange);
    return bParked ? pExchange->pConnection : nullptr;
}

void CHttpApiServer::ResumeUnlocked(std::unique_lock<std::mutex>& lock, const std::vector<MHD_Connection*>& connections)
{
    ++m_nResuming;
    lock.unlock();
    ResumeAll(connections);
    lock.lock();
    if (--m_nResuming == 0)
        m_resumed.notify_all();
}

// Gives a complete request its id and makes it answerable; false once the server closes.
bool CHttpApiServer::Register(Exchange* pExchange)
{
    std::lock_guard lock(m_mutex);
    if (m_bClosing)
        return false;
    pExchange->stage = Stage::Admitted;
    pExchange->request.RequestId = m_qwNextRequestId++;
    m_waiting.emplace(pExchange->request.RequestId, pExchange);
    return true;
}

// On the library's thread, once it is done with an admitted request, as the access handler's result: an
// answer given meanwhile goes out now and a dropped request loses its connection; otherwise the connection
// is parked, under the lock so that an answer from another thread always finds it parked, and queued for
// ReceiveRequest when bQueue (else it waits for its answer). The receiver is woken once the lock is free,
// so that it need not wait for it again at once.
int CHttpApiServer::Park(Exchange* pExchange, bool bQueue)
{
    std::unique_lock lock(m_mutex);
    if (pExchange->stage == Stage::Answered) {
        lock.unlock();
        return Callbacks::Send(pExchange->pConnection, pExchange->nStatus,
                               std::exchange(pExchange->pResponse, nullptr));
    }
    if (pExchange->stage != Stage::Admitted)
        return MHD_NO;
    MHD_suspend_connection(pExchange->pConnection);
    const MHD_ConnectionInfo* pInfo =
        MHD_get_connection_info(pExchange->pConnection, MHD_CONNECTION_INFO_CONNECTION_FD);
    pExchange->fd = pInfo ? pInfo->connect_fd : -1;
    m_hangups.Watch(pExchange->fd, pExchange->request.RequestId);
    if (bQueue) {
        pExchange->stage = Stage::Queued;
        m_queue.push_back(pExchange);
    } else {
        pExchange->stage = Stage::HandedOut;
        m_handedOut.emplace_back(pExchange->request.RequestId, Clock::now());
    }
    lock.unlock();
    m_wake.notify_all();
    return MHD_YES;
}

// As the library ends a request. A parked connection is never ended by it, but should it be, no dangling
// entry may stay behind. An empty answer sent (or lost with its connection) may let the next batch go.
void CHttpApiServer::Forget(Exchange* pExchange)
{
    std::unique_lock lock(m_mutex);
    const auto it = m_waiting.find(pExchange->request.RequestId);
    if (it != m_waiting.end() && it->second == pExchange)
        Settle(pExchange, Stage::Dropped, nullptr, 0);
    if (!pExchange->bIdleAnswer || --m_nIdleAnswersUnsent > 0)
        return;
    lock.unlock();
    m_wake.notify_all();
}

// The library would see the client gone only when the request is answered; until then its connection and
// its share of the limits stay taken.
void CHttpApiServer::OnHangup(quint64 qwRequestId)
{
    if (SettleById(qwRequestId, Stage::Dropped, nullptr, 0) == HttpResult::Ok && m_departureRoute)
        m_departureRoute(qwRequestId);
}

// On the library's thread, as a connection opens: connections that have waited too long for their headers
// are ended, and then, past the limit, the one that has waited longest, or this one when none waits. Ending
// is a shutdown of the socket, which the library sees as the client leaving; only the library closes it, so
// the descriptor cannot be another connection's yet.
void CHttpApiServer::AddLink(MHD_Connection* pConnection, void** ppLink)
{
    const MHD_ConnectionInfo* pInfo = MHD_get_connection_info(pConnection, MHD_CONNECTION_INFO_CONNECTION_FD);
    std::lock_guard lock(m_linkLock);
    const Clock::time_point tNow = Clock::now();
    Link& link = m_links.emplace_back();
    link.fd = pInfo ? pInfo->connect_fd : -1;
    link.tAwaitingSince = tNow;
    *ppLink = &link;
    const auto end = [](Link& other) {
        other.bEnded = true;
        if (other.fd >= 0)
            shutdown(other.fd, SHUT_RDWR);
    };
    const auto waits = [&](const Link& other) { return &other != &link && !other.bEnded && other.bAwaitingHeaders; };
    std::size_t nOpen = 0;
    for (Link& other : m_links) {
        if (waits(other) && tNow - other.tAwaitingSince >= m_headerTimeLimit)
            end(other);
        nOpen += other.bEnded ? 0 : 1;
    }
    for (; nOpen > m_nConnectionLimit; --nOpen) {
        auto longest = m_links.end();
        for (auto it = m_links.begin(); it != m_links.end(); ++it) {
            if (waits(*it) && (longest == m_links.end() || it->tAwaitingSince < longest->tAwaitingSince))
                longest = it;
        }
        end(longest != m_links.end() ? *longest : link);
    }
}

void CHttpApiServer::RemoveLink(void** ppLink)
{
    std::lock_guard lock(m_linkLock);
    std::erase_if(m_links, [&](const Link& link) { return &link == *ppLink; });
    *ppLink = nullptr;
}

void CHttpApiServer::SetAwaitingHeaders(MHD_Connection* pConnection, bool bAwaiting)
{
    const MHD_ConnectionInfo* pInfo = MHD_get_connection_info(pConnection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    std::lock_guard lock(m_linkLock);
    if (!pInfo || !pInfo->socket_context)
        return;
    Link& link = *static_cast<Link*>(pInfo->socket_context);
    link.bAwaitingHeaders = bAwaiting;
    link.tAwaitingSince = Clock::now();
}

// Every request passes here on the library's thread: compared in place.
bool CHttpApiServer::UnderPrefix(const char* pszPath) const
{
    const size_t cchPrefix = size_t(m_abPath.size());
    return strncasecmp(pszPath, m_abPath.constData(), cchPrefix) == 0 &&
           (pszPath[cchPrefix] == '\0' || pszPath[cchPrefix] == '/');
}

DWORD CHttpApiServer::Close()
{
    m_hangups.Stop(); // before the lock, which its notices take
    std::unique_lock lock(m_mutex);
    if (!m_pDaemon || m_bClosing)
        return 0;
    m_bClosing = true;
    std::vector<MHD_Connection*> connections;
    while (!m_waiting.empty())
        connections.push_back(Settle(m_waiting.begin()->second, Stage::Dropped, nullptr, 0));
    m_handedOut.clear();
    m_wake.notify_all();
    m_resumed.wait(lock, [this] { return m_nResuming == 0; });
    MHD_Daemon* pDaemon = m_pDaemon;
    lock.unlock();
    // The library must see every parked connection resumed before it stops.
    ResumeAll(connections);
    MHD_stop_daemon(pDaemon);
    DestroyQuickAnswer();
    lock.lock();
    m_pDaemon = nullptr;
    m_bClosing = false;
    m_nIdleAnswersUnsent = 0; // the library has ended every request
    m_strUrl.clear();
    m_abPath.clear();
    m_wPort = 0;
    return 0;
}
