#pragma once

#include <cstdint>

// a * b / c with a 64-bit intermediate, rounding halves away from zero.
// A zero divisor or a result outside 32 bits gives -1 and never traps.
int MulDiv(int a, int b, int c);
// The same with the whole 64-bit result, for callers that hold it to a range of their own. |a| up to 2^32
// keeps a * b inside 64 bits. A zero divisor gives -1.
std::int64_t MulDivWide(std::int64_t a, int b, int c);
