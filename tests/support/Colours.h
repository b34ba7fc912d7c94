// Comparing colours as the tests read them from pictures: each channel within a tolerance, and
// whether a picture was drawn at half the screen's pixels.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdlib>

inline bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The share of the picture's aligned 2 x 2 squares that are one colour: 1 for a picture drawn
// at half the screen's pixels and doubled.
inline double shareOfDoubledPixels(const QImage &image)
{
    int same = 0, squares = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2, ++squares) {
            const QRgb p = image.pixel(x, y);
            same += image.pixel(x + 1, y) == p && image.pixel(x, y + 1) == p && image.pixel(x + 1, y + 1) == p;
        }
    }
    return squares ? double(same) / squares : 1.0;
}
