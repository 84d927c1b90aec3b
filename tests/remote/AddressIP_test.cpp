/*
 * Checks how socket addresses become address keys and how those keys are classified as loopback,
 * private, link-local or other. Text goes through Parse into a sockaddr and from there through
 * FromSockAddr, so the tests take the path a real peer address would. The table covers the edges
 * of the ranges; the remaining tests pin the byte layout, the hash and equality.
 */
#include "remote/AddressIP.h"

#include <QHash>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace
{

CAddressIP Parse(const char* pszAddress)
{
    sockaddr_in6 a6{};
    if (inet_pton(AF_INET6, pszAddress, &a6.sin6_addr) == 1) {
        a6.sin6_family = AF_INET6;
        return CAddressIP::FromSockAddr(reinterpret_cast<sockaddr*>(&a6));
    }
    sockaddr_in a4{};
    // Text that is neither kind fails the test here, and the function goes on with an all-zero
    // IPv4 address.
    EXPECT_EQ(inet_pton(AF_INET, pszAddress, &a4.sin_addr), 1) << pszAddress;
    a4.sin_family = AF_INET;
    return CAddressIP::FromSockAddr(reinterpret_cast<sockaddr*>(&a4));
}

struct ScopeCase {
    const char* pszAddress;
    AddressScope scope;
};

// GoogleTest finds this by argument lookup and prints the address instead of the structure's raw
// bytes.
void PrintTo(const ScopeCase& c, std::ostream* pOut)
{
    *pOut << c.pszAddress;
}

class AddressScopeTest : public ::testing::TestWithParam<ScopeCase>
{
};

TEST_P(AddressScopeTest, ClassifiesSourceAndDecidesWhetherItIsServed)
{
    const ScopeCase& c = GetParam();
    const CAddressIP address = Parse(c.pszAddress);
    EXPECT_EQ(ClassifyAddress(address), c.scope) << c.pszAddress;
    // An address is served exactly when its scope is anything but Other.
    EXPECT_EQ(IsLocalSource(address), c.scope != AddressScope::Other) << c.pszAddress;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressScopeTest,
    ::testing::Values(ScopeCase{"127.0.0.1", AddressScope::Loopback}, ScopeCase{"127.255.0.9", AddressScope::Loopback},
                      ScopeCase{"::1", AddressScope::Loopback}, ScopeCase{"::ffff:127.0.0.1", AddressScope::Loopback},
                      ScopeCase{"10.0.0.1", AddressScope::Private}, ScopeCase{"10.255.255.255", AddressScope::Private},
                      ScopeCase{"172.16.0.1", AddressScope::Private}, ScopeCase{"172.31.255.1", AddressScope::Private},
                      ScopeCase{"172.15.0.1", AddressScope::Other}, ScopeCase{"172.32.0.1", AddressScope::Other},
                      ScopeCase{"192.168.1.20", AddressScope::Private}, ScopeCase{"192.169.1.20", AddressScope::Other},
                      ScopeCase{"::ffff:192.168.1.20", AddressScope::Private},
                      ScopeCase{"fd00::2", AddressScope::Private}, ScopeCase{"fc12::1", AddressScope::Private},
                      ScopeCase{"169.254.3.4", AddressScope::LinkLocal}, ScopeCase{"fe80::1", AddressScope::LinkLocal},
                      ScopeCase{"febf::1", AddressScope::LinkLocal}, ScopeCase{"fec0::1", AddressScope::Other},
                      ScopeCase{"8.8.8.8", AddressScope::Other}, ScopeCase{"100.64.0.1", AddressScope::Other},
                      ScopeCase{"11.0.0.1", AddressScope::Other}, ScopeCase{"0.0.0.0", AddressScope::Other},
                      ScopeCase{"::", AddressScope::Other}, ScopeCase{"2001:db8::1", AddressScope::Other},
                      ScopeCase{"::ffff:8.8.8.8", AddressScope::Other}));

TEST(AddressIPTest, UnknownFamilyIsNotServed)
{
    sockaddr unknown{};
    unknown.sa_family = AF_UNIX;
    EXPECT_EQ(CAddressIP::FromSockAddr(&unknown), CAddressIP{});
    EXPECT_EQ(ClassifyAddress(CAddressIP::FromSockAddr(nullptr)), AddressScope::Other);
}

TEST(AddressIPTest, IPv4KeepsItsBytesFollowedByZeros)
{
    const CAddressIP address = Parse("192.168.1.20");
    EXPECT_EQ(address.m_wFamily, AF_INET);
    // The twelve elements not listed are zero-initialised, which is the padding the test expects.
    const std::array<BYTE, 16> expected{192, 168, 1, 20};
    EXPECT_EQ(address.m_abAddress, expected);
}

TEST(AddressIPTest, MappedIPv4IsTheSameKeyAsPlainIPv4)
{
    EXPECT_EQ(Parse("::ffff:10.1.2.3"), Parse("10.1.2.3"));
    EXPECT_EQ(qHash(Parse("::ffff:10.1.2.3")), qHash(Parse("10.1.2.3")));
}

TEST(AddressIPTest, HashIsTimes33PlusByte)
{
    // ((192 * 33 + 168) * 33 + 1) * 33 + 20, then twelve zero bytes each multiply by 33.
    DWORD h = ((192u * 33 + 168) * 33 + 1) * 33 + 20;
    // The arithmetic is unsigned and wraps, as the expected hash must.
    for (int i = 0; i < 12; ++i)
        h *= 33;
    EXPECT_EQ(Parse("192.168.1.20").Hash(), h);
}

TEST(AddressIPTest, AddressesWithTheSameHashStayApart)
{
    // 0 * 33 + 33 == 1 * 33 + 0: the first two bytes collide, so the hashes are equal.
    const CAddressIP a = CAddressIP::FromIPv4(0, 33, 7, 7);
    const CAddressIP b = CAddressIP::FromIPv4(1, 0, 7, 7);
    ASSERT_EQ(a.Hash(), b.Hash());
    EXPECT_FALSE(a == b);

    // With equal hashes the container can tell the two keys apart only by operator==.
    QHash<CAddressIP, int> clients;
    clients.insert(a, 1);
    clients.insert(b, 2);
    EXPECT_EQ(clients.size(), 2);
    EXPECT_EQ(clients.value(a), 1);
    EXPECT_EQ(clients.value(b), 2);
}

TEST(AddressIPTest, FamilyIsPartOfTheAddress)
{
    std::array<BYTE, 16> ab{10, 0, 0, 1};
    EXPECT_FALSE(CAddressIP::FromIPv6(ab) == CAddressIP::FromIPv4(10, 0, 0, 1));
}

} // namespace
