#include "HttpTestClient.h"

#include <curl/curl.h>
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
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HttpReply reply;
    CURL* pCurl = curl_easy_init();
    curl_slist* pHeaders = nullptr;
    for (const QByteArray& abHeader : call.headers)
        pHeaders = curl_slist_append(pHeaders, abHeader.constData());
    curl_easy_setopt(pCurl, CURLOPT_URL, call.abUrl.constData());
    curl_easy_setopt(pCurl, CURLOPT_CUSTOMREQUEST, call.abMethod.constData());
    curl_easy_setopt(pCurl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(pCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(pCurl, CURLOPT_TIMEOUT_MS, call.nTimeoutMs);
    curl_easy_setopt(pCurl, CURLOPT_HTTPHEADER, pHeaders);
    const QByteArray abInterface = "host!" + call.abLocalAddress;
    if (!call.abLocalAddress.isEmpty())
        curl_easy_setopt(pCurl, CURLOPT_INTERFACE, abInterface.constData());
    if (call.abMethod == "POST") {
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
    return std::async(std::launch::async, [call = std::move(call)] { return HttpRequest(call); });
}
