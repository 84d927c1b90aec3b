/*
 * Brings IPv4, IPv6 and socket addresses into one 16-byte form with a family, and sorts them by
 * reach. FromSockAddr takes the raw bytes out by family and hands them to FromIPv4 or FromIPv6, so
 * mapped addresses are unfolded in a single place. ClassifyAddress uses the family to choose how
 * the bytes are read, and IsLocalSource reduces its answer to yes or no.
 */
#include "remote/AddressIP.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace
{

constexpr std::array<BYTE, 12> kMappedIPv4Prefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

AddressScope ClassifyIPv4(const std::array<BYTE, 16>& b)
{
    if (b[0] == 127)
        return AddressScope::Loopback;
    // The /12 range fixes the top four bits of the second byte: for 172.31.x.x, 31 & 0xF0 is 16
    // and matches; for 172.32.x.x it is 32 and does not.
    if (b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168))
        return AddressScope::Private;
    if (b[0] == 169 && b[1] == 254)
        return AddressScope::LinkLocal;
    return AddressScope::Other;
}

AddressScope ClassifyIPv6(const std::array<BYTE, 16>& b)
{
    constexpr std::array<BYTE, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (b == kLoopback)
        return AddressScope::Loopback;
    if ((b[0] & 0xFE) == 0xFC)
        return AddressScope::Private;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)
        return AddressScope::LinkLocal;
    return AddressScope::Other;
}

} // namespace

CAddressIP CAddressIP::FromIPv4(BYTE a, BYTE b, BYTE c, BYTE d)
{
    CAddressIP address;
    address.m_wFamily = AF_INET;
    // The twelve bytes not named become zero, which matters because equality and Hash read all
    // sixteen.
    address.m_abAddress = {a, b, c, d};
    return address;
}

CAddressIP CAddressIP::FromIPv6(const std::array<BYTE, 16>& abAddress)
{
    if (std::equal(kMappedIPv4Prefix.begin(), kMappedIPv4Prefix.end(), abAddress.begin()))
        return FromIPv4(abAddress[12], abAddress[13], abAddress[14], abAddress[15]);
    CAddressIP address;
    address.m_wFamily = AF_INET6;
    address.m_abAddress = abAddress;
    return address;
}

CAddressIP CAddressIP::FromSockAddr(const sockaddr* pAddress)
{
    if (pAddress && pAddress->sa_family == AF_INET) {
        // sin_addr is kept in network byte order, so its bytes in memory are already a, b, c, d on
        // any host.
        const auto* p = reinterpret_cast<const BYTE*>(&reinterpret_cast<const sockaddr_in*>(pAddress)->sin_addr);
        return FromIPv4(p[0], p[1], p[2], p[3]);
    }
    if (pAddress && pAddress->sa_family == AF_INET6) {
        std::array<BYTE, 16> ab;
        std::memcpy(ab.data(), &reinterpret_cast<const sockaddr_in6*>(pAddress)->sin6_addr, ab.size());
        return FromIPv6(ab);
    }
    return {};
}

DWORD CAddressIP::Hash() const
{
    DWORD h = 0;
    for (BYTE b : m_abAddress)
        h = h * 33 + b;
    return h;
}

AddressScope ClassifyAddress(const CAddressIP& address)
{
    if (address.m_wFamily == AF_INET)
        return ClassifyIPv4(address.m_abAddress);
    if (address.m_wFamily == AF_INET6)
        return ClassifyIPv6(address.m_abAddress);
    return AddressScope::Other;
}

bool IsLocalSource(const CAddressIP& address)
{
    // The empty address has family 0, is classed as Other and so is not local.
    return ClassifyAddress(address) != AddressScope::Other;
}
