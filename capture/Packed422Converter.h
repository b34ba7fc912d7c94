// Packed 4:2:2 frames (YUY2, UYVY, YVYU, VYUY) made into BGRx pictures on two taps each way, the
// colour matrix in fixed point: GStreamer's converter takes a pass over each line for each step
// (unpacking, each direction's taps, the matrix, packing), three times the work of the preview's
// box filter before it.
#pragma once

#include <gst/video/video.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace capture {

class Packed422Converter {
public:
    // For frames of `in` shown at width x height: none where they are not packed 4:2:2 of bytes,
    // or are interlaced, or are 1.5 times the picture's size or more either way (two taps would
    // skip samples there: the box filter and GStreamer's wider taps are for that).
    static std::optional<Packed422Converter> forFrames(const GstVideoInfo &in, int width, int height);

    // Writes the picture's rows, `stride` bytes apart: each colour sample of a pair shared by
    // its two pixels, as GStreamer's converter does where the colour planes cover the picture.
    void convert(const GstVideoFrame &source, std::uint8_t *picture, std::ptrdiff_t stride);

    // The fixed-point YUV to RGB matrix, in 2^14ths.
    struct Matrix {
        std::int32_t luma;
        std::int32_t lumaOffset;
        std::int32_t redFromV;
        std::int32_t greenFromU;
        std::int32_t greenFromV;
        std::int32_t blueFromU;
    };

private:
    // Where one output sample lies between two input samples: the first, and the second's
    // weight in 256ths.
    struct Taps {
        std::vector<std::int32_t> first;
        std::vector<std::uint32_t> weight;
    };

    Packed422Converter(const GstVideoInfo &in, int width, int height);
    const std::uint8_t *rowAt(const GstVideoFrame &source, int y);

    int inWidth_;
    int inHeight_;
    int width_;
    int height_;
    int lumaOffset_ = 0;
    int uOffset_ = 0;
    int vOffset_ = 0;
    Matrix matrix_{};
    Taps along_;
    Taps down_;
    std::vector<std::uint8_t> blended_; // a row between two of the frame's
    std::vector<std::uint32_t> pixels_; // a row in BGRx at the frame's width, and its last again
};

} // namespace capture
