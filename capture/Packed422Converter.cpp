/*
 * Scales each frame in a fixed order: two rows are blended as raw bytes, the result goes through
 * the colour matrix once, and the pixels are then blended across. The layout, matrix and taps are
 * worked out once, when the converter is made, so each output row only looks them up. A conversion
 * takes its size from that setup and only the plane and its stride from the frame, which must
 * therefore match the format given then. Two scratch rows are reused throughout, so one converter
 * cannot run two conversions at once.
 */
#include "capture/Packed422Converter.h"

#include "capture/EveryCpu.h"

#include <algorithm>
#include <cmath>

namespace capture {
namespace {

constexpr int matrixBits = 14;
// pixelsAlong shifts and masks by eight bits on the strength of this value, so the two change
// together.
constexpr int wholeWeight = 256;

// Where each sample of a pair's four bytes lies. From a table of our own: GStreamer 1.22's
// format table gives VYUY the offsets of UYVY, whose colours are the other way round.
struct Layout {
    GstVideoFormat format;
    // The pair's first luma; its second lies two bytes further on in all four layouts.
    int luma;
    int u;
    int v;
};

constexpr Layout layouts[] = {{GST_VIDEO_FORMAT_YUY2, 0, 1, 3},
                              {GST_VIDEO_FORMAT_UYVY, 1, 0, 2},
                              {GST_VIDEO_FORMAT_YVYU, 0, 3, 1},
                              {GST_VIDEO_FORMAT_VYUY, 1, 2, 0}};

std::optional<Layout> layoutOf(GstVideoFormat format)
{
    for (const Layout &layout : layouts) {
        if (layout.format == format)
            return layout;
    }
    return std::nullopt;
}

// The frames' own matrix and range, as GStreamer's converter applies them.
std::optional<Packed422Converter::Matrix> matrixFor(const GstVideoInfo &in)
{
    gdouble kr = 0, kb = 0;
    if (!gst_video_color_matrix_get_Kr_Kb(in.colorimetry.matrix, &kr, &kb))
        return std::nullopt;
    gint offsets[GST_VIDEO_MAX_COMPONENTS] = {};
    gint scales[GST_VIDEO_MAX_COMPONENTS] = {};
    gst_video_color_range_offsets(in.colorimetry.range, in.finfo, offsets, scales);
    // Both scales divide below.
    if (scales[0] <= 0 || scales[1] <= 0)
        return std::nullopt;
    const double one = 1 << matrixBits;
    const double luma = 255.0 / scales[0], chroma = 255.0 / scales[1];
    const double kg = 1 - kr - kb;
    const auto fixed = [&](double value) { return static_cast<std::int32_t>(std::lround(value * one)); };
    // Green's factors come from solving Y = kr R + kg G + kb B for G. With kr 0.299 and a luma
    // scale of 219, luma is 255 / 219 x 16384 = 19077.
    return Packed422Converter::Matrix{fixed(luma),
                                      offsets[0],
                                      fixed(2 * (1 - kr) * chroma),
                                      fixed(-2 * kb * (1 - kb) / kg * chroma),
                                      fixed(-2 * kr * (1 - kr) / kg * chroma),
                                      fixed(2 * (1 - kb) * chroma)};
}

// Each output sample at its centre's place among the input's, GStreamer's linear taps: between
// the two input samples nearest it, the edge sample alone beyond the edges.
void tapsFor(int in, int out, std::vector<std::int32_t> &first, std::vector<std::uint32_t> &weight)
{
    first.resize(static_cast<std::size_t>(out));
    weight.resize(static_cast<std::size_t>(out));
    for (int x = 0; x < out; ++x) {
        // From 640 samples to 1280, output 1 lies at 1.5 / 2 - 0.5 = 0.25: sample 0, with weight
        // 64 for sample 1. Output 0 would lie at -0.25 and is held at 0.
        const double at = std::clamp((x + 0.5) * in / out - 0.5, 0.0, double(in - 1));
        auto left = static_cast<int>(at);
        auto second = static_cast<std::uint32_t>(std::lround((at - left) * wholeWeight));
        // A fraction such as 0.999 rounds to 256, which is the next sample alone. Weights thus
        // stay within 0 to 255, and the last sample always has weight 0, since the clamp leaves it
        // no fraction.
        if (second == wholeWeight && left + 1 < in) {
            ++left;
            second = 0;
        }
        first[static_cast<std::size_t>(x)] = left;
        weight[static_cast<std::size_t>(x)] = second;
    }
}

[[gnu::always_inline]] inline std::uint32_t bgrx(std::int32_t blue, std::int32_t green, std::int32_t red)
{
    const auto byte = [](std::int32_t value) {
        // The shift comes before the clamp, as sums below black are negative and those above white
        // pass 255.
        return static_cast<std::uint32_t>(std::clamp(value >> matrixBits, 0, 255));
    };
    return 0xff000000u | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

// Both pixels of each pair from its two lumas and its colours, in one pass the compiler vectorises.
CAPTURAR_EVERY_CPU void pairsToBgrx(const std::uint8_t *__restrict luma, const std::uint8_t *__restrict u,
                                    const std::uint8_t *__restrict v, int pairs, Packed422Converter::Matrix matrix,
                                    std::uint32_t *__restrict out)
{
    // Half a unit, added once to each colour's share, rounds both pixels' sums to nearest when
    // they are shifted down.
    constexpr std::int32_t half = 1 << (matrixBits - 1);
    for (int i = 0; i < pairs; ++i) {
        const std::int32_t cu = u[4 * i] - 128, cv = v[4 * i] - 128;
        const std::int32_t red = matrix.redFromV * cv + half;
        const std::int32_t green = matrix.greenFromU * cu + matrix.greenFromV * cv + half;
        const std::int32_t blue = matrix.blueFromU * cu + half;
        const std::int32_t first = (luma[4 * i] - matrix.lumaOffset) * matrix.luma;
        const std::int32_t second = (luma[4 * i + 2] - matrix.lumaOffset) * matrix.luma;
        out[2 * i] = bgrx(first + blue, first + green, first + red);
        out[2 * i + 1] = bgrx(second + blue, second + green, second + red);
    }
}

// Each output pixel between two of the row's, its four bytes weighed two at a time in the
// halves of one word (255 x 256 fits a half).
CAPTURAR_EVERY_CPU void pixelsAlong(const std::uint32_t *__restrict row, const std::int32_t *__restrict first,
                                    const std::uint32_t *__restrict weight, int count, std::uint32_t *__restrict out)
{
    for (int x = 0; x < count; ++x) {
        const std::uint32_t a = row[first[x]], b = row[first[x] + 1];
        const std::uint32_t second = weight[x], firstWeight = wholeWeight - second;
        // Red and blue sit 16 bits apart, and even 255 x 256 + 128 = 65408 carries nothing from
        // blue into red.
        const std::uint32_t redBlue =
            (((a & 0xff00ffu) * firstWeight + (b & 0xff00ffu) * second + 0x800080u) >> 8) & 0xff00ffu;
        // Alpha and green are moved down before weighing, so their results end up in the high byte
        // of each half, already in place. Alpha stays 255.
        const std::uint32_t alphaGreen =
            (((a >> 8) & 0xff00ffu) * firstWeight + ((b >> 8) & 0xff00ffu) * second + 0x800080u) & 0xff00ff00u;
        out[x] = redBlue | alphaGreen;
    }
}

// A row between two rows of bytes.
CAPTURAR_EVERY_CPU void bytesBetween(const std::uint8_t *__restrict upper, const std::uint8_t *__restrict lower,
                                     std::uint32_t second, std::size_t bytes, std::uint8_t *__restrict out)
{
    const std::uint32_t first = wholeWeight - second;
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>((upper[i] * first + lower[i] * second + wholeWeight / 2) / wholeWeight);
}

} // namespace

std::optional<Packed422Converter> Packed422Converter::forFrames(const GstVideoInfo &in, int width, int height)
{
    const int inWidth = GST_VIDEO_INFO_WIDTH(&in), inHeight = GST_VIDEO_INFO_HEIGHT(&in);
    const std::optional<Layout> layout = layoutOf(GST_VIDEO_INFO_FORMAT(&in));
    // The size limit lets 640 columns into 427 (1.5 x 427 = 640.5) but not into 426 (639). Sizes
    // below 1 would leave the taps a division by zero or no sample to clamp to.
    if (!layout || GST_VIDEO_INFO_IS_INTERLACED(&in) || width < 1 || height < 1 || inWidth < 1
        || inHeight < 1 || inWidth >= 1.5 * width || inHeight >= 1.5 * height)
        return std::nullopt;
    const std::optional<Matrix> matrix = matrixFor(in);
    if (!matrix)
        return std::nullopt;
    Packed422Converter converter(in, width, height);
    converter.matrix_ = *matrix;
    converter.lumaOffset_ = layout->luma;
    converter.uOffset_ = layout->u;
    converter.vOffset_ = layout->v;
    return converter;
}

Packed422Converter::Packed422Converter(const GstVideoInfo &in, int width, int height)
    : inWidth_(GST_VIDEO_INFO_WIDTH(&in)), inHeight_(GST_VIDEO_INFO_HEIGHT(&in)), width_(width), height_(height)
{
    tapsFor(inWidth_, width_, along_.first, along_.weight);
    tapsFor(inHeight_, height_, down_.first, down_.weight);
    // An odd width still has a whole last pair of four bytes, so both scratch rows are sized in
    // pairs.
    const int pairs = (inWidth_ + 1) / 2;
    blended_.resize(static_cast<std::size_t>(pairs) * 4);
    // One entry more than the pairs fill, because pixelsAlong reads the pixel after the first even
    // where its weight is 0.
    pixels_.resize(static_cast<std::size_t>(pairs) * 2 + 1);
}

const std::uint8_t *Packed422Converter::rowAt(const GstVideoFrame &source, int y)
{
    const auto *plane = static_cast<const std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&source, 0));
    const std::ptrdiff_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, 0);
    const int first = down_.first[static_cast<std::size_t>(y)];
    const std::uint8_t *upper = plane + first * stride;
    const std::uint32_t second = down_.weight[static_cast<std::size_t>(y)];
    // Besides saving a copy, this keeps the last row from being blended with one below the frame.
    if (second == 0)
        return upper;
    // Like bytes lie under like, so lumas blend with lumas and colours with colours in any layout.
    // The returned row lasts until the next blend.
    bytesBetween(upper, upper + stride, second, blended_.size(), blended_.data());
    return blended_.data();
}

void Packed422Converter::convert(const GstVideoFrame &source, std::uint8_t *picture, std::ptrdiff_t stride)
{
    const int pairs = (inWidth_ + 1) / 2;
    // Where the widths match, straight into the picture, unless a half pair would write past it.
    const bool direct = inWidth_ == width_ && inWidth_ % 2 == 0;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t *row = rowAt(source, y);
        auto *out = reinterpret_cast<std::uint32_t *>(picture + y * stride);
        if (direct) {
            pairsToBgrx(row + lumaOffset_, row + uOffset_, row + vOffset_, pairs, matrix_, out);
            continue;
        }
        pairsToBgrx(row + lumaOffset_, row + uOffset_, row + vOffset_, pairs, matrix_, pixels_.data());
        // For an odd width this replaces the half pair's surplus pixel; for an even one it fills
        // the spare entry.
        pixels_[static_cast<std::size_t>(inWidth_)] = pixels_[static_cast<std::size_t>(inWidth_ - 1)];
        pixelsAlong(pixels_.data(), along_.first.data(), along_.weight.data(), width_, out);
    }
}

} // namespace capture
