// Frames of the emulated webcams: a solid colour or a picture, raw YUYV or JPEG, cached.
#include "Frames.h"

#include "support/JpegFrames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace webcams {
namespace {

struct Rgb {
    double r, g, b;
};

// A picture with what makes real ones cost to code: smooth sky, hard edges, stripes, and a
// fine sensor-like grain; drawn in relative coordinates so each size shows the same scene.
Rgb pictureAt(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height)
{
    const double u = (x + 0.5) / width, v = (y + 0.5) / height;
    Rgb c{60 + 120 * v, 110 + 90 * v, 220 - 60 * v}; // sky
    if (v > 0.62) // ground, with diagonal furrows
        c = {90 + 40 * std::sin((u + v) * 60), 120 + 30 * v, 50 + 20 * std::sin(u * 90)};
    struct Disc {
        double cu, cv, radius;
        Rgb colour;
    };
    constexpr Disc discs[] = {{0.22, 0.30, 0.12, {240, 200, 40}}, {0.62, 0.48, 0.18, {200, 40, 60}},
                              {0.84, 0.76, 0.10, {40, 160, 90}}};
    for (const Disc &d : discs) {
        const double du = (u - d.cu) * width / height, dv = v - d.cv;
        const double r = std::sqrt(du * du + dv * dv);
        if (r < d.radius) {
            const double shade = 1.0 - 0.5 * r / d.radius;
            c = {d.colour.r * shade, d.colour.g * shade, d.colour.b * shade};
        }
    }
    // Grain: a hash of the pixel's place, a few levels either way.
    std::uint32_t h = x * 0x9E3779B1u ^ (y * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    const double grain = static_cast<double>(h % 17) - 8;
    return {c.r + grain, c.g + grain, c.b + grain};
}

std::uint8_t clampByte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l)); }

std::vector<std::uint8_t> rgbPicture(const Webcam &camera, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    std::uint8_t *p = rgb.data();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            if (camera.content == Content::Solid) {
                *p++ = camera.red;
                *p++ = camera.green;
                *p++ = camera.blue;
            } else {
                const Rgb c = pictureAt(x, y, width, height);
                *p++ = clampByte(c.r);
                *p++ = clampByte(c.g);
                *p++ = clampByte(c.b);
            }
        }
    return rgb;
}

// BT.601, limited range: what uvcvideo's sRGB colorspace means to GStreamer for YUYV.
std::vector<std::uint8_t> yuyvOf(const std::vector<std::uint8_t> &rgb, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> yuyv(std::size_t(width) * height * 2);
    auto luma = [](const std::uint8_t *p) { return 16 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255; };
    for (std::size_t i = 0, pixels = std::size_t(width) * height; i < pixels; i += 2) {
        const std::uint8_t *a = &rgb[i * 3], *b = &rgb[i * 3 + 3];
        const double r = (a[0] + b[0]) / 2.0, g = (a[1] + b[1]) / 2.0, bl = (a[2] + b[2]) / 2.0;
        std::uint8_t *out = &yuyv[i * 2];
        out[0] = clampByte(luma(a));
        out[1] = clampByte(128 + (-37.797 * r - 74.203 * g + 112.0 * bl) / 255);
        out[2] = clampByte(luma(b));
        out[3] = clampByte(128 + (112.0 * r - 93.786 * g - 18.214 * bl) / 255);
    }
    return yuyv;
}

// A baseline JPEG of the picture as webcams code MJPEG: 4:2:2, the standard tables.
std::vector<std::uint8_t> jpegOf(const std::vector<std::uint8_t> &rgb, std::uint32_t width, std::uint32_t height)
{
    return jpegframes::encoded(rgb, static_cast<int>(width), static_cast<int>(height), {.quality = 85});
}

using Key = std::tuple<const Webcam *, PixelFormat, std::uint32_t, std::uint32_t>;

} // namespace

std::shared_ptr<const std::vector<std::uint8_t>> frameFor(const Webcam &camera, PixelFormat format,
                                                          std::uint32_t width, std::uint32_t height)
{
    static std::mutex lock;
    static std::map<Key, std::shared_ptr<const std::vector<std::uint8_t>>> made;
    const std::lock_guard guard(lock);
    auto &frame = made[Key(&camera, format, width, height)];
    if (!frame) {
        const std::vector<std::uint8_t> rgb = rgbPicture(camera, width, height);
        if (format == PixelFormat::Yuyv)
            frame = std::make_shared<const std::vector<std::uint8_t>>(yuyvOf(rgb, width, height));
        else if (camera.faults.noHuffman)
            frame = std::make_shared<const std::vector<std::uint8_t>>(
                jpegframes::withoutHuffmanTables(jpegOf(rgb, width, height)));
        else
            frame = std::make_shared<const std::vector<std::uint8_t>>(jpegOf(rgb, width, height));
    }
    return frame;
}

} // namespace webcams
