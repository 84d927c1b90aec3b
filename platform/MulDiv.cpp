/*
 * Scales an integer by a fraction, working on unsigned magnitudes and putting the sign back last;
 * MulDiv narrows the result of MulDivWide.
 */
#include "platform/MulDiv.h"

#include <limits>

std::int64_t MulDivWide(std::int64_t a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = a * b;
    const std::int64_t divisor = c;
    const bool negative = (product < 0) != (divisor < 0);
    const std::uint64_t num = product < 0 ? std::uint64_t(0) - std::uint64_t(product) : std::uint64_t(product);
    const std::uint64_t den = divisor < 0 ? std::uint64_t(-divisor) : std::uint64_t(divisor);
    // Adding half the divisor rounds halves up in magnitude: -7 * 1 / 2 gives (7 + 1) / 2 = 4,
    // returned as -4.
    const std::uint64_t rounded = (num + den / 2) / den;
    return negative ? -std::int64_t(rounded) : std::int64_t(rounded);
}

int MulDiv(int a, int b, int c)
{
    // Magnitudes fit: |a*b| <= 2^62, |c| <= 2^31.
    const std::int64_t result = MulDivWide(a, b, c);
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return int(result);
}
