#pragma once
// The address a web request came from, as the key of per-browser records, and the scope test that decides
// which sources the web server answers.
#include "platform/WinTypes.h"

#include <QHashFunctions>
#include <array>

struct sockaddr;

struct CAddressIP {
    WORD m_wFamily = 0;                 // AF_INET or AF_INET6
    std::array<BYTE, 16> m_abAddress{}; // IPv4: its 4 bytes then 12 zero bytes; IPv6: the 16 bytes

    // An IPv4 client of a dual-stack socket arrives as ::ffff:a.b.c.d and is kept as plain IPv4, so one
    // browser has one key whichever socket it reached. An unknown family gives the empty address.
    static CAddressIP FromSockAddr(const sockaddr* pAddress);
    static CAddressIP FromIPv4(BYTE a, BYTE b, BYTE c, BYTE d);
    static CAddressIP FromIPv6(const std::array<BYTE, 16>& abAddress);

    // h = h * 33 + b over the 16 bytes. Only a bucket choice: two addresses are the same only when every
    // byte and the family are.
    DWORD Hash() const;

    friend bool operator==(const CAddressIP&, const CAddressIP&) = default;
};

inline size_t qHash(const CAddressIP& address, size_t seed = 0)
{
    return qHash(address.Hash(), seed);
}

enum class AddressScope {
    Loopback,  // 127.0.0.0/8, ::1
    Private,   // 10/8, 172.16/12, 192.168/16, fc00::/7
    LinkLocal, // 169.254/16, fe80::/10
    Other,
};

AddressScope ClassifyAddress(const CAddressIP& address);

// True for the sources the web server answers unless told to answer any: loopback, private, link-local.
bool IsLocalSource(const CAddressIP& address);
