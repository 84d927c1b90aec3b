#pragma once
// How the HTTP server reads requests out of the library and gives responses to it.
#include "remote/HttpApiServer.h"

#include <sys/socket.h>

// Fills verb, query, source and headers of a request whose RawUrl is set; returns the size in bytes of its
// request line and headers.
DWORD ReadHttpRequest(MHD_Connection* pConnection, const char* pszMethod, const char* pszVersion,
                      HTTP_REQUEST* pRequest);

// The response with the header set and body of the options (NULL: no body, "text/html"); NULL when the
// library refuses it.
MHD_Response* BuildHttpResponse(const HTTP_RESPONSE_OPTIONS* pOptions);

// The address to bind for the host part of a prefix: "http://+" and "http://*" every address (IPv6 with
// IPv4 mapped in), else a literal IPv4 or bracketed IPv6 address. False for anything else.
bool ParseHttpHost(const QString& strHost, WORD wPort, sockaddr_storage* pAddress, bool* pbAnyAddress);
