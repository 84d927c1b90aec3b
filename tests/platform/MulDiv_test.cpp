/*
 * Checks multiplication followed by division with a table for each of two functions: MulDiv, whose
 * result is an int, and MulDivWide, which returns 64 bits. Both round halves away from zero and
 * answer -1 for a zero divisor. MulDiv also answers -1 when the result does not fit, so its
 * callers cannot tell that from a true -1.
 */
#include "platform/MulDiv.h"

#include <gtest/gtest.h>

struct MulDivCase {
    int a, b, c, expected;
    // GoogleTest finds this by argument type and shows a failing case as a*b/c.
    friend void PrintTo(const MulDivCase& t, std::ostream* os) { *os << t.a << "*" << t.b << "/" << t.c; }
};

class MulDivTable : public ::testing::TestWithParam<MulDivCase>
{
};

// -5*1/2 is -2.5 and becomes -3, while -7*1/3 is about -2.33 and becomes -2.
TEST_P(MulDivTable, RoundsHalvesAwayFromZero)
{
    const auto& t = GetParam();
    EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MulDivTable,
                         ::testing::Values(MulDivCase{10, 10, 4, 25}, MulDivCase{5, 1, 2, 3}, MulDivCase{-5, 1, 2, -3},
                                           MulDivCase{5, -1, 2, -3}, MulDivCase{5, 1, -2, -3},
                                           MulDivCase{-5, -1, -2, -3}, MulDivCase{7, 1, 3, 2}, MulDivCase{8, 1, 3, 3},
                                           MulDivCase{-7, 1, 3, -2}, MulDivCase{-8, 1, 3, -3}, MulDivCase{0, 99, 7, 0},
                                           // the 64-bit intermediate
                                           MulDivCase{2000000000, 3, 4, 1500000000},
                                           MulDivCase{46080, 1000000, 46080, 1000000},
                                           // results that do not fit in 32 bits
                                           MulDivCase{2000000000, 2, 1, -1}, MulDivCase{-2147483647 - 1, -1, 1, -1},
                                           // a zero divisor never traps
                                           MulDivCase{1, 1, 0, -1}, MulDivCase{0, 0, 0, -1}));

struct MulDivWideCase {
    std::int64_t a;
    int b, c;
    std::int64_t expected;
};

// The whole result, however far past 32 bits, with the same rounding.
TEST(MulDivWide, GivesTheWholeResult)
{
    // The products of the sixth and seventh cases lie 2^32 and 2^31 below 2^63, close to the limit
    // of a signed 64-bit intermediate.
    const MulDivWideCase cases[] = {
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {-7, 1, -3, 2},
        {2000000000, 2, 1, 4000000000},
        {2147483647, 80000, 1, 171798691760000},
        {4294967296, 2147483647, 40000, 230584300813995},
        {-4294967295, -2147483647 - 1, 80000, 115292150433841},
        {1, 1, 0, -1},
    };
    for (const MulDivWideCase& t : cases)
        EXPECT_EQ(MulDivWide(t.a, t.b, t.c), t.expected) << t.a << "*" << t.b << "/" << t.c;
}
