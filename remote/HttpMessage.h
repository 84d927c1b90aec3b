#pragma once
// How the HTTP server reads requests out of the library and gives responses to it.
#include "remote/HttpApiServer.h"

#include <sys/socket.h>

// What the head of a request (its request line and headers) shows before any body is read.
struct HTTP_HEAD {
    DWORD cbHead = 0;     // size in bytes of the request line and headers
    unsigned nRefusal = 0; // the status it is refused with at once; 0 when it is sound
};

// Fills verb, query, source and headers of a request whose RawUrl is set, from the head that the library has
// read into its buffer, before it has read any body. A head the server must not take is refused: 431 when
// larger than nMaxHead bytes, 501 for a transfer coding other than chunked, 400 for a NUL byte in a header,
// a folded header line, Content-Length headers that differ, or both a Content-Length and a
// Transfer-Encoding.
HTTP_HEAD ReadHttpRequest(MHD_Connection* pConnection, const char* pszMethod, const char* pszVersion,
                          DWORD nMaxHead, HTTP_REQUEST* pRequest);

// The response with the header set and body of the options (NULL: no body, "text/html"); NULL when the
// library refuses it.
MHD_Response* BuildHttpResponse(const HTTP_RESPONSE_OPTIONS* pOptions);

// The address to bind for the host part of a prefix: "http://+" and "http://*" every address (IPv6 with
// IPv4 mapped in), else a literal IPv4 or bracketed IPv6 address. False for anything else.
bool ParseHttpHost(const QString& strHost, WORD wPort, sockaddr_storage* pAddress, bool* pbAnyAddress);
