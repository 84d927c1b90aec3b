#pragma once
// Which requests the web server takes at all: a page served to the local network must not be reachable
// through a foreign name that a hostile site points at this machine, nor be posted to from a hostile page.
#include "remote/HttpApiServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The names of the setting's list, separated by ',' or ';', without blanks or empty entries.
QStringList SplitHostNames(const QString& strNames);

// A Host header (name or literal, optional ":port") that names this server: an IPv4 literal or a bracketed
// IPv6 literal, "localhost", the machine's name with or without ".local", or one of the extra names; names
// compared without regard to case.
bool IsAcceptedHost(const QByteArray& abHost, const QString& strMachineName, const QStringList& extraNames);

// A POST's Origin headers: none, or each one "http://" followed by the request's Host header. "null" and
// every other origin are refused, also beside a good one.
bool IsAcceptedOrigin(const QList<QByteArray>& origins, const QByteArray& abHost);

// The server's guards: only loopback, private and link-local sources unless every source is allowed.
HTTP_SERVER_GUARDS WebServerGuards(BOOL bAnySource);
