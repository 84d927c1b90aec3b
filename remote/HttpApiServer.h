#pragma once
// The HTTP server under the built-in web server, kept to a request-queue model: the server is opened on one
// URL prefix, one thread takes complete requests one at a time, any thread answers a request by its id, and
// a cancel wakes the receiving thread. A request that has been handed out and not yet answered holds no
// thread: its connection is parked in the library until the answer comes.
#include "platform/WinTypes.h"
#include "remote/AddressIP.h"
#include "remote/HangupWatch.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;
struct MHD_Response;

// Result codes of the server, the numbers its callers know from the Windows HTTP Server API.
namespace HttpResult
{
constexpr DWORD Ok = 0;
constexpr DWORD AccessDenied = 5;
constexpr DWORD InvalidHandle = 6; // the server is not open
constexpr DWORD GenFailure = 31;
constexpr DWORD SharingViolation = 32; // the port is taken
constexpr DWORD InvalidParameter = 87;
constexpr DWORD AlreadyExists = 183;      // Open on an open server
constexpr DWORD OperationAborted = 995;   // the receive was woken by CancelReceive
constexpr DWORD IoPending = 997;          // no request within a finite time-out
constexpr DWORD ConnectionInvalid = 1229; // no request of that id waits for an answer
} // namespace HttpResult

// Verbs in the Windows numbering (GET 4, POST 6).
enum HTTP_VERB {
    HttpVerbUnknown = 1,
    HttpVerbOPTIONS = 3,
    HttpVerbGET,
    HttpVerbHEAD,
    HttpVerbPOST,
    HttpVerbPUT,
    HttpVerbDELETE,
    HttpVerbTRACE,
    HttpVerbCONNECT,
};

// Ids of the known request headers (0 Cache-Control to 40 User-Agent) that callers name.
enum HTTP_HEADER_ID {
    HttpHeaderTransferEncoding = 6,
    HttpHeaderContentLength = 11,
    HttpHeaderAcceptEncoding = 22,
    HttpHeaderCookie = 25,
    HttpHeaderHost = 28,
    HttpHeaderUserAgent = 40,
    HttpHeaderRequestMaximum = 41,
};

// One complete request as handed out; its body has been read and thrown away.
struct HTTP_REQUEST {
    quint64 RequestId = 0;
    HTTP_VERB Verb = HttpVerbUnknown;
    QByteArray RawUrl;   // path and query exactly as sent
    QString QueryString; // the URL's query from its "?", null when the URL has none
    CAddressIP RemoteAddress;
    WORD RemotePort = 0;
    std::array<QByteArray, HttpHeaderRequestMaximum> KnownHeaders; // value by header id; empty when absent
    QList<QByteArray> Origins; // every Origin header, which is no known header, in order
};

// What a caller may add to a response; every field optional. Texts are NUL-terminated; the caller keeps
// everything alive only for the call.
struct HTTP_RESPONSE_OPTIONS {
    const char* pszLocation = nullptr;
    const char* pszContentType = nullptr; // NULL gives "text/html"
    const BYTE* pBody = nullptr;
    DWORD cbBody = 0;
    const BYTE* pBody2 = nullptr;
    DWORD cbBody2 = 0;
    const char* pszSetCookie = nullptr;
    const char* pszRedirect = nullptr; // replaces pszLocation when set
    const char* pszCacheControl = nullptr;
    const char* pszContentEncoding = nullptr; // the body's coding ("gzip")
    const char* pszVary = nullptr;            // the request headers the body was chosen by
    bool bCloseConnection = false;            // the connection is closed once the response is sent
};

// What keeps a server that the network can reach bounded. Set while the server is closed.
struct HTTP_SERVER_GUARDS {
    // Requests from other sources are answered 403 and never handed out; empty accepts every source.
    std::function<bool(const CAddressIP&)> acceptSource = IsLocalSource;
    // Connections from one address beyond this are refused as they connect (parked requests count).
    unsigned nConnectionsPerAddress = 16;
    // A handed-out request left unanswered this long is answered 200 with no body, so a long poll whose
    // owner forgot it ends; measured while a thread waits in ReceiveRequest.
    std::chrono::milliseconds idleAnswer = std::chrono::seconds(60);
    // A kept-alive connection with nothing to do is closed after this many seconds.
    unsigned nIdleConnectionSeconds = 120;
    // Connections in all (at least 1). One more makes room by ending the connection that has waited longest
    // for a request's headers, or is ended itself when none waits; parked and busy requests are never ended.
    // Held below the process's open-file limit, which Open raises as far as the system lets it for this.
    unsigned nConnections = 1000;
    // A connection that has not sent a whole request line and headers this long after it opened or after
    // its last answer is ended as soon as another connects: a client that trickles its headers makes way.
    std::chrono::milliseconds headerTimeLimit = std::chrono::seconds(10);
};

class CHttpApiServer
{
public:
    static constexpr DWORD kInfinite = 0xFFFFFFFF;
    // A request whose request line and headers take more bytes than this is never handed out: it is
    // answered 431.
    static constexpr DWORD kRequestBufferSize = 4568;
    // Requests that have waited their time are answered empty this many at a time, a gap apart, and each
    // batch only once the library has sent the one before.
    static constexpr size_t kIdleAnswerBatch = 8;
    static constexpr std::chrono::microseconds kIdleAnswerGap{1000};

    CHttpApiServer();
    ~CHttpApiServer();
    CHttpApiServer(const CHttpApiServer&) = delete;
    CHttpApiServer& operator=(const CHttpApiServer&) = delete;

    void SetGuards(HTTP_SERVER_GUARDS guards);

    // Called on the server's own thread with each complete request before it is queued; true when it took
    // the request, which is then never handed out by ReceiveRequest. It answers through SendResponse (or
    // DropRequest) as usual; one it left unanswered stays parked until it is. Every other connection waits
    // while it runs, so it suits quick requests that would otherwise pay a second thread's wake-up.
    // Set while the server is closed.
    using DirectRoute = std::function<bool(const HTTP_REQUEST&)>;
    void SetDirectRoute(DirectRoute route) { m_directRoute = std::move(route); }

    // Called on the server's own thread with each complete request of an accepted source under the prefix,
    // before anything else: the status of the answer without body that the request gets there and then, or 0
    // to pass it on. A request answered so is never given an id nor kept, so that a request whose answer comes
    // at once, or after a short wait for another thread, pays for nothing else. Set while the server is closed.
    using QuickRoute = std::function<WORD(const HTTP_REQUEST&)>;
    void SetQuickRoute(QuickRoute route) { m_quickRoute = std::move(route); }

    // Called with the id of a handed-out request that the server has settled itself: answered empty when its
    // time came (on the receiving thread), or let go when its client hung up (on a thread of the server's
    // own). Set while the server is closed.
    using DepartureRoute = std::function<void(quint64 qwRequestId)>;
    void SetDepartureRoute(DepartureRoute route) { m_departureRoute = std::move(route); }

    // Listens for the prefix "host:port/path". Host "http://+" or "http://*" binds every address, a literal
    // address ("http://192.168.1.5", "http://[fe80::1]") binds that one. Port 0 takes a free port (Port()
    // tells it). FALSE on failure with LastOpenError() set and nothing left open.
    BOOL Open(const QString& strHost, const QString& strPort, const QString& strPath);
    DWORD LastOpenError() const { return m_dwLastOpenError; }
    // The system's reason for the last failed Open ("Address already in use"); empty after a good one.
    QString LastOpenErrorText() const { return m_strLastOpenErrorText; }
    WORD Port() const { return m_wPort; }
    // Connections in all while open: the guards' number, held within the open-file limit.
    unsigned ConnectionLimit() const { return m_nConnectionLimit; }
    QString Url() const { return m_strUrl; }

    // Hands out the oldest complete request: 0 with *ppRequest set to a record that stays valid until the
    // next call; otherwise a HttpResult code with *ppRequest NULL (IoPending when a finite time-out passed).
    // *pcbReceived is the size of the request line and headers. One thread at a time.
    DWORD ReceiveRequest(const HTTP_REQUEST** ppRequest, DWORD* pcbReceived, DWORD dwTimeoutMs);

    // Wakes the receive that is blocked now, or else the next one, with OperationAborted. Any thread.
    void CancelReceive();

    // Copies a known header of the request (id 0 to 40) into *pstrValue, the whole value when cchBuffer is
    // 0, else at most cchBuffer - 1 characters. A header the request lacks gives an empty text.
    static BOOL GetRequestHeader(const HTTP_REQUEST* pRequest, int nHeaderId, QString* pstrValue, int cchBuffer);

    // Sends the one complete response of a handed-out request, from any thread. The library sends its own
    // reason phrase for the status; pszReason is not sent. ConnectionInvalid when no request of that id
    // waits (answered, dropped, or the server closed).
    DWORD SendResponse(quint64 qwRequestId, WORD nStatus, const char* pszReason, const HTTP_RESPONSE_OPTIONS* pOptions);

    // Closes the connection of a handed-out request without answering it, for a long poll nobody will
    // answer. ConnectionInvalid as for SendResponse.
    DWORD DropRequest(quint64 qwRequestId);

    // Whether a handed-out request still waits for its answer: not yet answered or dropped, nor let go by the
    // server (its departure route is called, or about to be, for one that was). Any thread.
    bool IsWaiting(quint64 qwRequestId);

    // Stops listening; requests still waiting lose their connections, and a blocked receive returns
    // InvalidHandle. Returns 0.
    DWORD Close();

private:
    struct Exchange;
    struct Link;
    struct Callbacks;
    using Clock = std::chrono::steady_clock;
    enum class Stage {
        Reading,   // the library is still reading the request
        Refused,   // its head was answered with an error at once
        Admitted,  // complete and answerable, still on the library's thread: not parked yet
        Queued,    // complete, parked, not handed out yet
        HandedOut, // parked until answered or dropped
        Answered,  // the response waits for the library to send it
        Dropped,   // the connection is to be closed unanswered
    };

    bool Register(Exchange* pExchange);
    int Park(Exchange* pExchange, bool bQueue);
    DWORD HandOut(const HTTP_REQUEST** ppRequest, DWORD* pcbReceived);
    std::vector<MHD_Connection*> SettleIdle(Clock::time_point tNow, Clock::time_point* ptNext,
                                            std::vector<quint64>* pIds);
    MHD_Connection* Settle(Exchange* pExchange, Stage stage, MHD_Response* pResponse, unsigned nStatus);
    DWORD SettleById(quint64 qwRequestId, Stage stage, MHD_Response* pResponse, unsigned nStatus);
    void ResumeUnlocked(std::unique_lock<std::mutex>& lock, const std::vector<MHD_Connection*>& connections);
    void Forget(Exchange* pExchange);
    void OnHangup(quint64 qwRequestId);
    void AddLink(MHD_Connection* pConnection, void** ppLink);
    void RemoveLink(void** ppLink);
    void SetAwaitingHeaders(MHD_Connection* pConnection, bool bAwaiting);
    bool UnderPrefix(const char* pszPath) const;
    void DestroyQuickAnswer();
    BOOL FailOpen(DWORD dwError, QString strReason);

    std::mutex m_mutex;
    std::condition_variable m_wake;    // receivers: a request queued, a cancel, closing
    std::condition_variable m_resumed; // Close: no resume is under way
    MHD_Daemon* m_pDaemon = nullptr;
    bool m_bClosing = false;
    bool m_bCancelPending = false;
    int m_nResuming = 0;
    quint64 m_qwNextRequestId = 1;
    std::deque<Exchange*> m_queue;                    // complete requests not handed out yet, oldest first
    std::unordered_map<quint64, Exchange*> m_waiting; // queued and handed-out requests by id
    // Handed-out requests by id with the time they were handed out, oldest first; answered ones are passed
    // over when they come to the front.
    std::deque<std::pair<quint64, Clock::time_point>> m_handedOut;
    Clock::time_point m_tNextIdleBatch; // no empty answers before this
    size_t m_nIdleAnswersUnsent = 0;    // empty answers of the last batch that the library has not sent yet
    HTTP_REQUEST m_request;             // the request last handed out
    HTTP_SERVER_GUARDS m_guards;
    DirectRoute m_directRoute;
    QuickRoute m_quickRoute;
    MHD_Response* m_pQuickAnswer = nullptr; // the quick route's answers, all alike but for their status; while open
    std::function<bool(const CAddressIP&)> m_acceptSource; // the guards' while open, read by the library's thread
    DepartureRoute m_departureRoute;
    CHangupWatch m_hangups; // the sockets of parked requests
    std::mutex m_linkLock;           // guards m_links and every link; taken alone, never with m_mutex
    std::list<Link> m_links;         // every connection
    unsigned m_nConnectionLimit = 1; // the guards' limits while open
    std::chrono::milliseconds m_headerTimeLimit{0};
    QString m_strUrl;
    QByteArray m_abPath; // "/path" in lower case, compared with the decoded request path
    WORD m_wPort = 0;
    DWORD m_dwLastOpenError = 0;
    QString m_strLastOpenErrorText;
};
