/*
 * Prints Qt points, sizes and rectangles through global PrintTo overloads, which GoogleTest finds
 * by argument-dependent lookup; a rectangle reads 30x20 at (5, 6).
 */
#pragma once
// Readable failure output for window geometry in GoogleTest.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <ostream>

inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << 'x' << s.height();
}

inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << 'x' << r.height() << " at (" << r.x() << ", " << r.y() << ')';
}
