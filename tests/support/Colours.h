// Comparing colours as the tests read them from pictures: each channel within a tolerance.
#pragma once

#include <QColor>

#include <cstdlib>

inline bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}
