#pragma once
// A synchronous HTTP client of one server: one request at a time on a connection of its own, the whole answer
// read before it returns. Failures are Win32-style error codes.
#include "platform/WinError.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

// The server could not be reached (refused, no such host).
constexpr DWORD ERROR_HTTP_CANNOT_CONNECT = 12029;
// No complete answer within the request's time-out.
constexpr DWORD ERROR_HTTP_TIMEOUT = 12002;
// The connection failed in another way, or the answer could not be read.
constexpr DWORD ERROR_HTTP_CONNECTION_ERROR = 12030;

struct HTTP_ANSWER {
    DWORD error = ERROR_SUCCESS;
    QByteArray headers; // the status line and headers as received, CR LF between lines
    QByteArray body;
};

class CHttpClient
{
public:
    // baseUrl is the scheme and authority every path is appended to, e.g. "http://localhost:3001".
    CHttpClient(const QString& baseUrl, const QByteArray& agent, int connectTimeoutMs);
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // False when the client could not be made (no request will succeed).
    bool IsValid() const;
    // While *pAbort holds, a request in progress ends at once with ERROR_HTTP_CONNECTION_ERROR.
    void SetAbortFlag(const std::atomic<bool>* pAbort);
    // Sends verb on path with body (none when contentType is empty) and reads the answer, all within
    // timeoutMs. Status codes are not interpreted: any answer read is a success.
    HTTP_ANSWER Request(const QByteArray& verb, const QByteArray& path, const QByteArray& contentType,
                        const QByteArray& body, int timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> m_p;
};
