/*
 * Decides from a request's Host and Origin headers and its source whether the web server takes it.
 * IsAcceptedHost parts the header into name and port, then tries address literals before names.
 * The functions keep no state and need no order of calls; the source check is handed to the server
 * as a callback.
 */
#include "remote/WebAccess.h"

#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace
{

// The limit of five digits keeps toUInt from overflowing before the range test: "65535" passes,
// "65536" does not. Empty text is no port, so a header ending in a bare colon is refused.
bool IsPort(const QByteArray& abPort)
{
    if (abPort.isEmpty() || abPort.size() > 5)
        return false;
    for (const char c : abPort) {
        if (c < '0' || c > '9')
            return false;
    }
    return abPort.toUInt() <= 0xFFFF;
}

bool IsIPv6Literal(const QByteArray& abAddress)
{
    in6_addr address;
    return inet_pton(AF_INET6, abAddress.constData(), &address) == 1;
}

bool IsIPv4Literal(const QByteArray& abAddress)
{
    in_addr address;
    return inet_pton(AF_INET, abAddress.constData(), &address) == 1;
}

bool IsAcceptedName(const QString& strName, const QString& strMachineName, const QStringList& extraNames)
{
    const auto same = [&strName](const QString& strOther) {
        return !strOther.isEmpty() && strName.compare(strOther, Qt::CaseInsensitive) == 0;
    };
    return same(QStringLiteral("localhost")) || same(strMachineName) ||
           same(strMachineName + QStringLiteral(".local")) || std::any_of(extraNames.begin(), extraNames.end(), same);
}

} // namespace

QStringList SplitHostNames(const QString& strNames)
{
    QStringList names;
    for (const QString& strName : strNames.split(QRegularExpression(QStringLiteral("[,;]")))) {
        if (!strName.trimmed().isEmpty())
            names.append(strName.trimmed());
    }
    return names;
}

bool IsAcceptedHost(const QByteArray& abHost, const QString& strMachineName, const QStringList& extraNames)
{
    // "[::1]:8080" has its bracket closing at 4: "::1" is tested as the address and ":8080" as the
    // rest.
    if (abHost.startsWith('[')) {
        const qsizetype iClose = abHost.indexOf(']');
        if (iClose < 0)
            return false;
        const QByteArray abRest = abHost.mid(iClose + 1);
        return IsIPv6Literal(abHost.mid(1, iClose - 1)) &&
               (abRest.isEmpty() || (abRest.startsWith(':') && IsPort(abRest.mid(1))));
    }
    QByteArray abName = abHost;
    // The first colon counts, so an unbracketed "::1" fails here, its rest ":1" being no port.
    if (const qsizetype iColon = abHost.indexOf(':'); iColon >= 0) {
        if (!IsPort(abHost.mid(iColon + 1)))
            return false;
        abName = abHost.left(iColon);
    }
    if (abName.isEmpty())
        return false;
    return IsIPv4Literal(abName) || IsAcceptedName(QString::fromLatin1(abName), strMachineName, extraNames);
}

// Every POST passes here, clicks among them: compared in place.
bool IsAcceptedOrigin(const QList<QByteArray>& origins, const QByteArray& abHost)
{
    // The sizes are compared first because first() and sliced() need a value at least as long as
    // the scheme. An empty list passes.
    constexpr QByteArrayView kScheme = "http://";
    return std::all_of(origins.begin(), origins.end(), [&](QByteArrayView value) {
        return value.size() == kScheme.size() + abHost.size() &&
               value.first(kScheme.size()).compare(kScheme, Qt::CaseInsensitive) == 0 &&
               value.sliced(kScheme.size()).compare(abHost, Qt::CaseInsensitive) == 0;
    });
}

HTTP_SERVER_GUARDS WebServerGuards(BOOL bAnySource)
{
    HTTP_SERVER_GUARDS guards;
    guards.acceptSource = bAnySource ? nullptr : IsLocalSource;
    return guards;
}
