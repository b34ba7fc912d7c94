// Shrinking a raw frame by whole factors in its own format, each sample the mean of its box:
// the preview's first step, so that the converter's few taps after it meet no detail finer than
// the picture's pixels, which would beat against them (moiré on a shirt, a screen, a zone plate).
#pragma once

#include <gst/video/video.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace capture {

class BoxReduction {
public:
    // For frames of `in` shown at width x height: none when no whole factor of 3 or more fits
    // either way, or when the format's samples are not bytes of their own (10-bit, tiled...).
    static std::optional<BoxReduction> forFrames(const GstVideoInfo &in, int width, int height);

    // The reduced frames' format: the camera's, at its size divided by the factors.
    const GstVideoInfo &reducedInfo() const { return reduced_; }
    // The reduced frame, held here until the next.
    const GstVideoFrame &reduce(const GstVideoFrame &source);

private:
    // Where one component's reduced samples go: the first, and how many along the row.
    struct Samples {
        std::uint8_t *first;
        int count;
    };

    BoxReduction(const GstVideoInfo &in, int factorX, int factorY);
    void reducePlane(const GstVideoFrame &source, int plane);
    void sumDown(const std::uint8_t *line, int stride, int rows);
    void meansAlong(const std::uint16_t *sums, int step, int inWidth, int rows, Samples out) const;

    GstVideoInfo reduced_;
    int factorX_;
    int factorY_;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint16_t> columnSums_; // one band of rows summed down each byte column
    GstVideoFrame frame_;
};

} // namespace capture
