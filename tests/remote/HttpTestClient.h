#pragma once
// A real HTTP client (libcurl) for tests of the web server: one fresh connection per request.
#include <QByteArray>
#include <QList>
#include <future>

struct HttpReply {
    int nCurlCode = -1; // 0 when a response arrived
    long nStatus = 0;   // 0 when none arrived
    QByteArray abBody;
    QList<QByteArray> headerLines; // "Name: value" lines as received

    // Values of a header, in order; matched without regard to case.
    QList<QByteArray> Header(const QByteArray& abName) const;
};

struct HttpCall {
    HttpCall(QByteArray abMethod_, QByteArray abUrl_, QList<QByteArray> headers_ = {}, QByteArray abBody_ = {})
        : abMethod(std::move(abMethod_)), abUrl(std::move(abUrl_)), headers(std::move(headers_)),
          abBody(std::move(abBody_))
    {
    }

    QByteArray abMethod;
    QByteArray abUrl;
    QList<QByteArray> headers; // "Name: value"
    QByteArray abBody;
    long nTimeoutMs = 30000;
    QByteArray abLocalAddress; // the address to send from (another loopback address); empty: the system's choice
};

HttpReply HttpRequest(const HttpCall& call);
std::future<HttpReply> HttpRequestAsync(HttpCall call);
