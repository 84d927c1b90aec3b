#pragma once

// a * b / c with a 64-bit intermediate, rounding halves away from zero.
// A zero divisor or a result outside 32 bits gives -1 and never traps.
int MulDiv(int a, int b, int c);
