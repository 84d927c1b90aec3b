/*
 * Runs blocking HTTP requests on one libcurl easy handle and turns curl's result into a
 * Win32-style code. Request resets the handle and sets its options anew; while the transfer runs,
 * curl calls back into AppendTo with the received data and into AbortWhenSet to poll the abort
 * flag. Successive requests share the handle, so two must not overlap on one client.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <mutex>

namespace
{

// Takes headers and body alike, piece by piece. Curl treats a returned count other than the one
// offered as a write error and ends the transfer.
size_t AppendTo(char* data, size_t size, size_t count, void* pTarget)
{
    static_cast<QByteArray*>(pTarget)->append(data, qsizetype(size * count));
    return size * count;
}

DWORD ErrorOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return ERROR_SUCCESS;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return ERROR_HTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_HTTP_TIMEOUT;
    // A transfer ended by AbortWhenSet comes here too, as CURLE_ABORTED_BY_CALLBACK.
    default:
        return ERROR_HTTP_CONNECTION_ERROR;
    }
}

int AbortWhenSet(void* pAbort, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(pAbort)->load() ? 1 : 0;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

struct CHttpClient::Impl {
    CURL* curl = nullptr;
    QByteArray base;
    QByteArray agent;
    long connectTimeoutMs = 0;
    // Borrowed: the flag must outlive the requests that poll it. Null means no polling.
    const std::atomic<bool>* pAbort = nullptr;
};

CHttpClient::CHttpClient(const QString& baseUrl, const QByteArray& agent, int connectTimeoutMs)
    : m_p(std::make_unique<Impl>())
{
    InitCurlOnce();
    m_p->curl = curl_easy_init();
    m_p->base = baseUrl.toUtf8();
    m_p->agent = agent;
    m_p->connectTimeoutMs = connectTimeoutMs;
}

CHttpClient::~CHttpClient()
{
    if (m_p->curl)
        curl_easy_cleanup(m_p->curl);
}

bool CHttpClient::IsValid() const
{
    return m_p->curl != nullptr;
}

void CHttpClient::SetAbortFlag(const std::atomic<bool>* pAbort)
{
    m_p->pAbort = pAbort;
}

HTTP_ANSWER CHttpClient::Request(const QByteArray& verb, const QByteArray& path, const QByteArray& contentType,
                                 const QByteArray& body, int timeoutMs)
{
    HTTP_ANSWER answer;
    CURL* curl = m_p->curl;
    if (!curl) {
        answer.error = ERROR_HTTP_CANNOT_CONNECT;
        return answer;
    }
    // Drops the last request's options, among them the pointers to its body and to its freed
    // header list.
    curl_easy_reset(curl);
    const QByteArray url = m_p->base + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_p->agent.constData());
    // Keeps curl from using signals for its time-outs, which does not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // A request is never made twice: on a kept connection that the server closed, the client would send it
    // again on its own.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_p->connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendTo);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendTo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    // Replaces only the verb's text; whether a body goes out depends on POSTFIELDS below.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.constData());
    if (m_p->pAbort) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenSet);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, m_p->pAbort);
    }
    curl_slist* headers = nullptr;
    if (!contentType.isEmpty()) {
        headers = curl_slist_append(headers, QByteArray("Content-Type: " + contentType).constData());
        // The body goes at once; waiting for a "100 Continue" would only add a delay.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        // The explicit size lets a body that contains zero bytes go out whole.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    answer.error = ErrorOf(curl_easy_perform(curl));
    curl_slist_free_all(headers);
    // A body cut short is dropped, while the headers received so far stay in the answer.
    if (answer.error != ERROR_SUCCESS)
        answer.body.clear();
    return answer;
}
