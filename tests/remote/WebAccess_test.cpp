// Which Host and Origin headers and which sources the web server takes.
#include "remote/WebAccess.h"

#include <gtest/gtest.h>

namespace
{

// A Host passes when it is a full IP address, localhost, the machine's name (bare or with .local)
// or one of the extra names, in any letter case, with at most one port that is in range. An IPv6
// address needs its brackets, so "::1" fails where "[::1]" passes.
TEST(WebAccess, HostMustNameThisMachine)
{
    // The text has both separators, blanks around the first name and empty pieces after the
    // second; just the two trimmed names may remain, since the table below relies on them.
    const QStringList extra = SplitHostNames(QStringLiteral(" tv.lan ;remote.lan,,"));
    ASSERT_EQ(extra, (QStringList{"tv.lan", "remote.lan"}));
    const struct {
        const char* host;
        bool accepted;
    } cases[] = {
        {"192.168.1.5", true},
        {"192.168.1.5:8080", true},
        {"[fe80::1]:80", true},
        {"[::1]", true},
        {"LOCALHOST", true},
        {"localhost:80", true},
        {"box", true},
        {"Box.Local:80", true},
        {"TV.lan", true},
        {"", false},
        {":80", false},
        {"evil.example", false},
        {"localhost.evil.example", false},
        {"box.evil", false},
        {"tv.lan.evil", false},
        {"192.168.1.5:", false},
        {"192.168.1.5:99999", false},
        {"192.168.1.5:80:80", false},
        {"1.2.3", false},
        {"[::1", false},
        {"[::1]80", false},
        {"[zz::1]", false},
        {"::1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAcceptedHost(c.host, QStringLiteral("box"), extra), c.accepted) << c.host;
    EXPECT_FALSE(IsAcceptedHost("", QString(), {})) << "an unknown machine name accepts no empty name";
}

TEST(WebAccess, OriginMustBeThePagesOwn)
{
    EXPECT_TRUE(IsAcceptedOrigin({}, "box:8080")) << "no Origin: not from a page of another site";
    EXPECT_TRUE(IsAcceptedOrigin({"http://box:8080"}, "box:8080"));
    EXPECT_TRUE(IsAcceptedOrigin({"http://BOX:8080"}, "box:8080"));
    EXPECT_TRUE(IsAcceptedOrigin({"http://box:8080", "http://box:8080"}, "box:8080"));
    // Port and scheme count as well: leaving out :8080 or using https makes it another origin.
    EXPECT_FALSE(IsAcceptedOrigin({"http://box"}, "box:8080"));
    EXPECT_FALSE(IsAcceptedOrigin({"https://box:8080"}, "box:8080"));
    EXPECT_FALSE(IsAcceptedOrigin({"null"}, "box:8080"));
    EXPECT_FALSE(IsAcceptedOrigin({""}, "box:8080"));
    EXPECT_FALSE(IsAcceptedOrigin({"http://evil.example"}, "box:8080"));
    EXPECT_FALSE(IsAcceptedOrigin({"http://evil.example", "http://box:8080"}, "box:8080")) << "a bad one first";
    EXPECT_FALSE(IsAcceptedOrigin({"http://box:8080", "http://evil.example"}, "box:8080")) << "a bad one last";
}

TEST(WebAccess, GuardsAnswerLocalSourcesUnlessEveryOneIsAllowed)
{
    const HTTP_SERVER_GUARDS local = WebServerGuards(false);
    // Asserted first because the next lines call this guard, and the other setting leaves it
    // empty.
    ASSERT_TRUE(local.acceptSource);
    EXPECT_TRUE(local.acceptSource(CAddressIP::FromIPv4(127, 0, 0, 1)));
    EXPECT_TRUE(local.acceptSource(CAddressIP::FromIPv4(192, 168, 1, 20)));
    EXPECT_TRUE(local.acceptSource(CAddressIP::FromIPv4(169, 254, 3, 4)));
    EXPECT_FALSE(local.acceptSource(CAddressIP::FromIPv4(8, 8, 8, 8)));
    EXPECT_FALSE(WebServerGuards(true).acceptSource) << "no guard: every source";
}

} // namespace
