#pragma once
// A real HTTP client (libcurl) for tests of the web server: one fresh connection per request.
#include <QByteArray>
#include <QList>
#include <future>
#include <sys/resource.h>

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

// A plain loopback socket, for what curl will not send (a NUL in a header, a coding it does not know) and for
// many connections from addresses of their own. Closed with the object.
class RawHttpConnection
{
public:
    // To 127.0.0.1:wPort from the loopback address nFrom (host order, 0x7F000001 is 127.0.0.1; 0: the
    // system's choice).
    explicit RawHttpConnection(quint16 wPort, quint32 nFrom = 0);
    ~RawHttpConnection();
    RawHttpConnection(const RawHttpConnection&) = delete;
    RawHttpConnection& operator=(const RawHttpConnection&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Send(const QByteArray& abBytes);
    // The answer's head up to its blank line, within the wait; empty when the connection ended or the wait
    // ran out first.
    QByteArray ReadHead(int nWaitMs);
    // Whether the server has closed the connection, within the wait.
    bool ClosedByServer(int nWaitMs);

private:
    int m_fd = -1;
};

// Room for this many open files in the test's process; false when the system allows fewer.
bool RaiseFileLimit(rlim_t nNeeded);
