#include "remote/HttpMessage.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <strings.h>

namespace
{

// Header names by id, in the Windows numbering of known request headers.
constexpr const char* kKnownHeaders[HttpHeaderRequestMaximum] = {
    "Cache-Control",
    "Connection",
    "Date",
    "Keep-Alive",
    "Pragma",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "Via",
    "Warning",
    "Allow",
    "Content-Length",
    "Content-Type",
    "Content-Encoding",
    "Content-Language",
    "Content-Location",
    "Content-MD5",
    "Content-Range",
    "Expires",
    "Last-Modified",
    "Accept",
    "Accept-Charset",
    "Accept-Encoding",
    "Accept-Language",
    "Authorization",
    "Cookie",
    "Expect",
    "From",
    "Host",
    "If-Match",
    "If-Modified-Since",
    "If-None-Match",
    "If-Range",
    "If-Unmodified-Since",
    "Max-Forwards",
    "Proxy-Authorization",
    "Referer",
    "Range",
    "TE",
    "Translate",
    "User-Agent",
};

HTTP_VERB VerbOf(const char* pszMethod)
{
    static constexpr struct {
        const char* pszName;
        HTTP_VERB verb;
    } kVerbs[] = {
        {"OPTIONS", HttpVerbOPTIONS}, {"GET", HttpVerbGET},         {"HEAD", HttpVerbHEAD},
        {"POST", HttpVerbPOST},       {"PUT", HttpVerbPUT},         {"DELETE", HttpVerbDELETE},
        {"TRACE", HttpVerbTRACE},     {"CONNECT", HttpVerbCONNECT},
    };
    for (const auto& entry : kVerbs) {
        if (std::strcmp(pszMethod, entry.pszName) == 0)
            return entry.verb;
    }
    return HttpVerbUnknown;
}

// The id of a known header name, or -1; names are told apart by length first, which leaves one or two to
// compare.
int KnownHeaderId(const char* pszName, size_t cchName)
{
    static const std::array<size_t, HttpHeaderRequestMaximum> kLengths = [] {
        std::array<size_t, HttpHeaderRequestMaximum> lengths{};
        for (size_t id = 0; id < lengths.size(); ++id)
            lengths[id] = std::strlen(kKnownHeaders[id]);
        return lengths;
    }();
    for (size_t id = 0; id < kLengths.size(); ++id) {
        if (kLengths[id] == cchName && strncasecmp(pszName, kKnownHeaders[id], cchName) == 0)
            return int(id);
    }
    return -1;
}

struct HeaderReader {
    HTTP_REQUEST* pRequest;
    HTTP_HEAD head;
    std::uintptr_t nLineEnd;         // where the line read last ends in the library's buffer, as far as it read it
    const char* pszLength = nullptr; // the first Content-Length value
    bool bCoded = false;             // a Transfer-Encoding was sent
};

// The library reads a head in place and ends a line's text at a NUL byte without a word, leaving the rest of
// the line in its buffer unread. So only the line end, one or two bytes, may lie between the end of a line's
// text and the start of the next; more means that a NUL hid part of the line (or that a folded line was moved
// elsewhere, which the protocol lets a server refuse as well).
bool HidesBytes(std::uintptr_t nLineEnd, std::uintptr_t nNext, std::uintptr_t nLineEndBytes)
{
    return nNext < nLineEnd || nNext - nLineEnd > nLineEndBytes;
}

// Status 400 or 501 for a header that no request may carry or that this server cannot take.
unsigned HeaderFault(HeaderReader& reader, int id, const char* pszValue)
{
    if (id == HttpHeaderTransferEncoding) {
        reader.bCoded = true;
        if (strcasecmp(pszValue, "chunked") != 0)
            return MHD_HTTP_NOT_IMPLEMENTED;
    }
    if (id == HttpHeaderContentLength) {
        if (reader.pszLength && std::strcmp(reader.pszLength, pszValue) != 0)
            return MHD_HTTP_BAD_REQUEST;
        reader.pszLength = pszValue;
    }
    // A body framed both ways could be read either way, here and by anything between the browser and here.
    return reader.bCoded && reader.pszLength ? MHD_HTTP_BAD_REQUEST : 0;
}

MHD_Result ReadHeader(void* pContext, MHD_ValueKind, const char* pszName, size_t cchName, const char* pszValue,
                      size_t cchValue)
{
    auto* pReader = static_cast<HeaderReader*>(pContext);
    if (!pszValue)
        pszValue = "";
    pReader->head.cbHead += DWORD(cchName + cchValue + 4);
    const int id = KnownHeaderId(pszName, cchName);
    unsigned nFault = HeaderFault(*pReader, id, pszValue);
    if (HidesBytes(pReader->nLineEnd, std::uintptr_t(pszName), 2))
        nFault = MHD_HTTP_BAD_REQUEST;
    pReader->nLineEnd = std::uintptr_t(pszValue) + cchValue;
    if (nFault && !pReader->head.nRefusal)
        pReader->head.nRefusal = nFault;
    if (id < 0) {
        if (cchName == 6 && strncasecmp(pszName, "Origin", 6) == 0)
            pReader->pRequest->Origins.append(QByteArray(pszValue, qsizetype(cchValue)));
        return MHD_YES;
    }
    QByteArray& abValue = pReader->pRequest->KnownHeaders[size_t(id)];
    if (!abValue.isEmpty())
        abValue += ", ";
    abValue.append(pszValue, qsizetype(cchValue));
    return MHD_YES;
}

void AddHeader(MHD_Response* pResponse, const char* pszName, const char* pszValue)
{
    if (pszValue)
        MHD_add_response_header(pResponse, pszName, pszValue);
}

QByteArray BodyOf(const HTTP_RESPONSE_OPTIONS* pOptions)
{
    QByteArray abBody;
    if (pOptions && pOptions->pBody)
        abBody.append(reinterpret_cast<const char*>(pOptions->pBody), qsizetype(pOptions->cbBody));
    if (pOptions && pOptions->pBody2)
        abBody.append(reinterpret_cast<const char*>(pOptions->pBody2), qsizetype(pOptions->cbBody2));
    return abBody;
}

} // namespace

HTTP_HEAD ReadHttpRequest(MHD_Connection* pConnection, const char* pszMethod, const char* pszVersion, DWORD nMaxHead,
                          HTTP_REQUEST* pRequest)
{
    pRequest->Verb = VerbOf(pszMethod);
    const qsizetype iQuery = pRequest->RawUrl.indexOf('?');
    pRequest->QueryString = iQuery < 0 ? QString() : QString::fromUtf8(QByteArrayView(pRequest->RawUrl).sliced(iQuery));

    const auto* pInfo = MHD_get_connection_info(pConnection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const sockaddr* pAddress = pInfo ? pInfo->client_addr : nullptr;
    pRequest->RemoteAddress = CAddressIP::FromSockAddr(pAddress);
    if (pAddress && pAddress->sa_family == AF_INET)
        pRequest->RemotePort = ntohs(reinterpret_cast<const sockaddr_in*>(pAddress)->sin_port);
    else if (pAddress && pAddress->sa_family == AF_INET6)
        pRequest->RemotePort = ntohs(reinterpret_cast<const sockaddr_in6*>(pAddress)->sin6_port);

    HeaderReader reader{pRequest, {}, std::uintptr_t(pszVersion) + std::strlen(pszVersion)};
    reader.head.cbHead = DWORD(std::strlen(pszMethod) + pRequest->RawUrl.size() + std::strlen(pszVersion) + 6);
    MHD_get_connection_values_n(pConnection, MHD_HEADER_KIND, &ReadHeader, &reader);
    // The head, from its request line, ends with the last line's end and the empty line's.
    const auto* pSize = MHD_get_connection_info(pConnection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (!pSize || HidesBytes(reader.nLineEnd, std::uintptr_t(pszMethod) + pSize->header_size, 4))
        reader.head.nRefusal = MHD_HTTP_BAD_REQUEST;
    if (reader.head.cbHead > nMaxHead)
        reader.head.nRefusal = MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE;
    return reader.head;
}

MHD_Response* BuildHttpResponse(const HTTP_RESPONSE_OPTIONS* pOptions)
{
    QByteArray abBody = BodyOf(pOptions);
    MHD_Response* pResponse =
        MHD_create_response_from_buffer(size_t(abBody.size()), abBody.data(), MHD_RESPMEM_MUST_COPY);
    if (!pResponse)
        return nullptr;
    AddHeader(pResponse, MHD_HTTP_HEADER_CONNECTION, pOptions && pOptions->bCloseConnection ? "close" : "keep-alive");
    const char* pszContentType = pOptions ? pOptions->pszContentType : nullptr;
    AddHeader(pResponse, MHD_HTTP_HEADER_CONTENT_TYPE, pszContentType ? pszContentType : "text/html");
    if (pOptions) {
        AddHeader(pResponse, MHD_HTTP_HEADER_LOCATION,
                  pOptions->pszRedirect ? pOptions->pszRedirect : pOptions->pszLocation);
        AddHeader(pResponse, MHD_HTTP_HEADER_SET_COOKIE, pOptions->pszSetCookie);
        AddHeader(pResponse, MHD_HTTP_HEADER_CACHE_CONTROL, pOptions->pszCacheControl);
        AddHeader(pResponse, MHD_HTTP_HEADER_CONTENT_ENCODING, pOptions->pszContentEncoding);
        AddHeader(pResponse, MHD_HTTP_HEADER_VARY, pOptions->pszVary);
    }
    return pResponse;
}

bool ParseHttpHost(const QString& strHost, WORD wPort, sockaddr_storage* pAddress, bool* pbAnyAddress)
{
    static const QString kScheme = QStringLiteral("http://");
    if (!strHost.startsWith(kScheme, Qt::CaseInsensitive))
        return false;
    QString strName = strHost.mid(kScheme.size());
    std::memset(pAddress, 0, sizeof(*pAddress));
    *pbAnyAddress = strName == QLatin1String("+") || strName == QLatin1String("*");
    if (*pbAnyAddress || (strName.startsWith(u'[') && strName.endsWith(u']'))) {
        auto* p6 = reinterpret_cast<sockaddr_in6*>(pAddress);
        p6->sin6_family = AF_INET6;
        p6->sin6_port = htons(wPort);
        p6->sin6_addr = in6addr_any;
        return *pbAnyAddress ||
               inet_pton(AF_INET6, strName.mid(1, strName.size() - 2).toLatin1().constData(), &p6->sin6_addr) == 1;
    }
    auto* p4 = reinterpret_cast<sockaddr_in*>(pAddress);
    p4->sin_family = AF_INET;
    p4->sin_port = htons(wPort);
    return inet_pton(AF_INET, strName.toLatin1().constData(), &p4->sin_addr) == 1;
}
