/*
 * Drives an HTTP server from the test side in two ways. One runs a whole request through libcurl
 * and collects status, header lines and body in an HttpReply, either blocking or on its own
 * thread. The other holds a bare TCP connection to loopback, over which a caller sends arbitrary
 * bytes, reads the response head and checks whether the peer has closed. A last helper raises the
 * process's open file limit.
 */
#include "HttpTestClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace
{

size_t CollectBody(char* pData, size_t, size_t cb, void* pReply)
{
    static_cast<HttpReply*>(pReply)->abBody.append(pData, qsizetype(cb));
    return cb;
}

size_t CollectHeader(char* pData, size_t, size_t cb, void* pReply)
{
    // The status line and the closing blank line also arrive here; having no colon, they are left
    // out.
    const QByteArray abLine = QByteArray(pData, qsizetype(cb)).trimmed();
    if (abLine.contains(':'))
        static_cast<HttpReply*>(pReply)->headerLines.append(abLine);
    return cb;
}

} // namespace

QList<QByteArray> HttpReply::Header(const QByteArray& abName) const
{
    QList<QByteArray> values;
    for (const QByteArray& abLine : headerLines) {
        const qsizetype iColon = abLine.indexOf(':');
        if (abLine.left(iColon).trimmed().compare(abName, Qt::CaseInsensitive) == 0)
            values.append(abLine.mid(iColon + 1).trimmed());
    }
    return values;
}

HttpReply HttpRequest(const HttpCall& call)
{
    static std::once_flag once;
    // Requests may run on several threads at once, so the global setup must happen exactly once
    // before any handle exists.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HttpReply reply;
    CURL* pCurl = curl_easy_init();
    curl_slist* pHeaders = nullptr;
    for (const QByteArray& abHeader : call.headers)
        pHeaders = curl_slist_append(pHeaders, abHeader.constData());
    curl_easy_setopt(pCurl, CURLOPT_URL, call.abUrl.constData());
    curl_easy_setopt(pCurl, CURLOPT_CUSTOMREQUEST, call.abMethod.constData());
    // Keeps proxy settings in the environment from diverting the request.
    curl_easy_setopt(pCurl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(pCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(pCurl, CURLOPT_TIMEOUT_MS, call.nTimeoutMs);
    curl_easy_setopt(pCurl, CURLOPT_HTTPHEADER, pHeaders);
    // The prefix makes curl take the value as an address or host name, not as a network interface
    // name.
    const QByteArray abInterface = "host!" + call.abLocalAddress;
    if (!call.abLocalAddress.isEmpty())
        curl_easy_setopt(pCurl, CURLOPT_INTERFACE, abInterface.constData());
    if (call.abMethod == "HEAD")
        curl_easy_setopt(pCurl, CURLOPT_NOBODY, 1L); // else it waits for the body the length announces
    if (call.abMethod == "POST") {
        // curl doesn't copy this buffer, so the body must outlive the perform call; the explicit
        // size lets it contain zero bytes.
        curl_easy_setopt(pCurl, CURLOPT_POSTFIELDS, call.abBody.constData());
        curl_easy_setopt(pCurl, CURLOPT_POSTFIELDSIZE, long(call.abBody.size()));
    }
    curl_easy_setopt(pCurl, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(pCurl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(pCurl, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(pCurl, CURLOPT_HEADERDATA, &reply);
    reply.nCurlCode = curl_easy_perform(pCurl);
    curl_easy_getinfo(pCurl, CURLINFO_RESPONSE_CODE, &reply.nStatus);
    curl_slist_free_all(pHeaders);
    curl_easy_cleanup(pCurl);
    return reply;
}

std::future<HttpReply> HttpRequestAsync(HttpCall call)
{
    // The returned future waits in its destructor, so a caller that drops it blocks until the
    // request ends.
    return std::async(std::launch::async, [call = std::move(call)] { return HttpRequest(call); });
}

RawHttpConnection::RawHttpConnection(quint16 wPort, quint32 nFrom) : m_fd(socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(nFrom);
    const bool bBound = nFrom == 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    // Set only after the bind, which needs port 0 to get a free source port.
    address.sin_port = htons(wPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd >= 0 && (!bBound || ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawHttpConnection::~RawHttpConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawHttpConnection::Send(const QByteArray& abBytes)
{
    // A partial send counts as failure, and a closed peer gives false instead of SIGPIPE.
    return m_fd >= 0 && ::send(m_fd, abBytes.constData(), size_t(abBytes.size()), MSG_NOSIGNAL) == abBytes.size();
}

QByteArray RawHttpConnection::ReadHead(int nWaitMs)
{
    // One deadline covers all reads, so a trickling server can't extend the wait.
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWaitMs);
    QByteArray abAnswer;
    char ach[1024];
    while (m_fd >= 0 && !abAnswer.contains("\r\n\r\n")) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
        pollfd entry{m_fd, POLLIN, 0};
        // Clamped because a negative timeout would make poll wait forever.
        if (::poll(&entry, 1, std::max(0, int(left.count()))) != 1)
            return {};
        const ssize_t cb = ::recv(m_fd, ach, sizeof(ach), 0);
        if (cb <= 0)
            return {};
        abAnswer.append(ach, cb);
    }
    return abAnswer.left(abAnswer.indexOf("\r\n\r\n") + 4);
}

bool RawHttpConnection::ClosedByServer(int nWaitMs)
{
    pollfd entry{m_fd, POLLIN, 0};
    char ch = 0;
    // A close makes the socket readable with no data; a pending byte is consumed and yields false.
    return m_fd >= 0 && ::poll(&entry, 1, nWaitMs) == 1 && ::recv(m_fd, &ch, 1, MSG_DONTWAIT) <= 0;
}

bool RaiseFileLimit(rlim_t nNeeded)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= nNeeded)
        return true;
    if (limit.rlim_max < nNeeded)
        return false;
    // Only the soft limit moves: with soft 1024 and hard 4096, 2000 is set but 5000 was refused
    // above.
    limit.rlim_cur = nNeeded;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}
