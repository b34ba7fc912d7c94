// Shrinking a raw frame in its own format, each sample the mean of its box: the preview's first
// step, so that the converter's few taps after it meet no detail finer than the picture's
// pixels, which would beat against them (moiré on a shirt, a screen, a zone plate). Down the
// columns the boxes are the picture's own rows, of any ratio; along the rows, whole factors.
#pragma once

#include <gst/video/video.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace capture {

class BoxReduction {
public:
    // For frames of `in` shown at width x height: none where the frame is less than twice the
    // width and less than 1.5 times the height (the converter's two taps alias little there),
    // or where the format's samples are not bytes of their own (10-bit, tiled...).
    static std::optional<BoxReduction> forFrames(const GstVideoInfo &in, int width, int height);

    // The reduced frames' format: the camera's, its width divided by the factor, at the
    // picture's height (or the frame's, where that is less).
    const GstVideoInfo &reducedInfo() const { return reduced_; }
    // The reduced frame, held here until the next.
    const GstVideoFrame &reduce(const GstVideoFrame &source);

private:
    // Where one component's reduced samples go: the first, and how many along the row.
    struct Samples {
        std::uint8_t *first;
        int count;
    };
    // The source rows of one reduced row: the first, how many, and where their weights begin.
    struct Band {
        int first;
        int rows;
        std::size_t weights;
    };
    // A plane's bands, and their rows' weights in 256ths, which add up to 256 in each band.
    struct PlaneBands {
        std::vector<Band> bands;
        std::vector<std::uint16_t> weights;
    };

    BoxReduction(const GstVideoInfo &in, int factorX, int height);
    void reducePlane(const GstVideoFrame &source, int plane);
    void weighDown(const std::uint8_t *line, int stride, const Band &band, const std::uint16_t *weights);
    void meansAlong(const std::uint16_t *sums, int step, int inWidth, Samples out) const;

    GstVideoInfo reduced_;
    int factorX_;
    std::vector<PlaneBands> planeBands_;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint16_t> columnSums_; // one band's rows weighed down each byte column
    GstVideoFrame frame_;
};

} // namespace capture
