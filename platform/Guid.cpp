/*
 * Makes random GUIDs and converts them between 16 memory-order bytes and braced text. Both
 * conversions use one byte-order table, so they undo each other apart from letter case. The output
 * argument is assigned only after the checks have passed, which leaves the caller's value alone on
 * failure.
 */
#include "platform/Guid.h"

#include <cctype>
#include <cerrno>
#include <sys/random.h>

BOOL CoCreateGuid(QByteArray& guid)
{
    unsigned char bytes[kGuidSize];
    ssize_t got;
    do {
        got = getrandom(bytes, sizeof bytes, 0);
    } while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof bytes))
        return 0;
    // Version 4 in the top nibble of Data3 (its high byte comes second), the RFC 4122 variant in Data4[0].
    bytes[7] = (bytes[7] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    guid = QByteArray(reinterpret_cast<const char*>(bytes), kGuidSize);
    return 1;
}

namespace
{

// Data1, Data2 and Data3 are little-endian in memory and written most significant digit first.
constexpr int kTextOrder[kGuidSize] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
// 32 digits, 4 dashes and 2 braces.
constexpr qsizetype kGuidTextSize = 38;

bool IsDashAt(qsizetype i)
{
    // Indexes count the opening brace: 1 + 8 digits puts the first dash at 9.
    return i == 9 || i == 14 || i == 19 || i == 24;
}

} // namespace

QString GuidToText(const QByteArray& guid)
{
    if (guid.size() != kGuidSize)
        return {};
    QByteArray hex;
    for (int i = 0; i < kGuidSize; ++i)
        hex.append(guid.mid(kTextOrder[i], 1).toHex().toUpper());
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(QLatin1String(hex.mid(0, 8)), QLatin1String(hex.mid(8, 4)), QLatin1String(hex.mid(12, 4)),
             QLatin1String(hex.mid(16, 4)), QLatin1String(hex.mid(20, 12)));
}

BOOL GuidFromText(const QString& text, QByteArray& guid)
{
    if (text.size() != kGuidTextSize || !text.startsWith(u'{') || !text.endsWith(u'}'))
        return 0;
    QByteArray hex;
    for (qsizetype i = 1; i < kGuidTextSize - 1; ++i) {
        const QChar c = text[i];
        // Refuses both a missing dash and a stray one.
        if (IsDashAt(i) != (c == u'-'))
            return 0;
        if (IsDashAt(i))
            continue;
        // A non-ASCII character becomes 0, which is no hex digit and stays within the range
        // isxdigit accepts.
        if (!std::isxdigit(c.unicode() < 0x80 ? int(c.unicode()) : 0))
            return 0;
        hex.append(char(c.unicode()));
    }
    const QByteArray bytes = QByteArray::fromHex(hex);
    QByteArray result(kGuidSize, '\0');
    // The reverse of GuidToText: the first two digits, Data1's highest byte, go to result[3].
    for (int i = 0; i < kGuidSize; ++i)
        result[kTextOrder[i]] = bytes[i];
    guid = result;
    return 1;
}
