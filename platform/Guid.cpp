#include "platform/Guid.h"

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
