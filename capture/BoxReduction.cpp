#include "capture/BoxReduction.h"

#include <algorithm>
#include <cstring>

namespace capture {
namespace {

// Whether each component is a byte of its own, read at a fixed step along its plane's rows.
bool samplesAreBytes(const GstVideoFormatInfo *format)
{
    const auto flags = GST_VIDEO_FORMAT_INFO_FLAGS(format);
    if (flags & (GST_VIDEO_FORMAT_FLAG_COMPLEX | GST_VIDEO_FORMAT_FLAG_TILED | GST_VIDEO_FORMAT_FLAG_PALETTE))
        return false;
    for (guint c = 0; c < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(format); ++c) {
        if (GST_VIDEO_FORMAT_INFO_DEPTH(format, c) != 8 || GST_VIDEO_FORMAT_INFO_SHIFT(format, c) != 0
            || GST_VIDEO_FORMAT_INFO_BITS(format) != 8 || GST_VIDEO_FORMAT_INFO_PSTRIDE(format, c) <= 0)
            return false;
    }
    return GST_VIDEO_FORMAT_INFO_N_COMPONENTS(format) > 0;
}

// The means of `count` whole boxes of `factor` samples `step` apart, each written `step` on;
// a `Factor` the compiler knows lets it unroll the box.
template <int Factor>
void sumBoxes(const std::uint16_t *from, int step, int factor, int count, std::uint64_t reciprocal, std::uint8_t *to)
{
    const int length = Factor ? Factor : factor;
    const std::ptrdiff_t boxStep = static_cast<std::ptrdiff_t>(length) * step;
    for (int x = 0; x < count; ++x, to += step, from += boxStep) {
        std::uint32_t sum = 0;
        for (int i = 0; i < length; ++i)
            sum += from[i * step];
        *to = static_cast<std::uint8_t>((sum * reciprocal + (std::uint64_t{1} << 31)) >> 32);
    }
}

void sumWholeBoxes(const std::uint16_t *from, int step, int factor, int count, std::uint64_t reciprocal,
                   std::uint8_t *to)
{
    switch (factor) {
    case 1: return sumBoxes<1>(from, step, factor, count, reciprocal, to);
    case 2: return sumBoxes<2>(from, step, factor, count, reciprocal, to);
    case 3: return sumBoxes<3>(from, step, factor, count, reciprocal, to);
    case 4: return sumBoxes<4>(from, step, factor, count, reciprocal, to);
    case 5: return sumBoxes<5>(from, step, factor, count, reciprocal, to);
    case 6: return sumBoxes<6>(from, step, factor, count, reciprocal, to);
    default: return sumBoxes<0>(from, step, factor, count, reciprocal, to);
    }
}

} // namespace

std::optional<BoxReduction> BoxReduction::forFrames(const GstVideoInfo &in, int width, int height)
{
    const int factorX = std::max(1, GST_VIDEO_INFO_WIDTH(&in) / std::max(1, width));
    const int factorY = std::max(1, GST_VIDEO_INFO_HEIGHT(&in) / std::max(1, height));
    // At factors of 2 the two taps after it alias far less, and the box's pass over every byte
    // would cost more than the picture gains. The sums of a box's rows are kept in 16 bits.
    if (std::max(factorX, factorY) < 3 || factorY > 256 || !samplesAreBytes(in.finfo))
        return std::nullopt;
    return BoxReduction(in, factorX, factorY);
}

BoxReduction::BoxReduction(const GstVideoInfo &in, int factorX, int factorY) : factorX_(factorX), factorY_(factorY)
{
    gst_video_info_set_format(&reduced_, GST_VIDEO_INFO_FORMAT(&in),
                              static_cast<guint>(GST_VIDEO_INFO_WIDTH(&in) / factorX),
                              static_cast<guint>(GST_VIDEO_INFO_HEIGHT(&in) / factorY));
    // The same colours: the size alone would choose another matrix for a smaller frame.
    reduced_.colorimetry = in.colorimetry;
    reduced_.chroma_site = in.chroma_site;
    GST_VIDEO_INFO_FPS_N(&reduced_) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&reduced_) = GST_VIDEO_INFO_FPS_D(&in);
    pixels_.resize(GST_VIDEO_INFO_SIZE(&reduced_));
    std::memset(&frame_, 0, sizeof frame_);
    frame_.info = reduced_;
    for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(&reduced_); ++p)
        frame_.data[p] = pixels_.data() + GST_VIDEO_INFO_PLANE_OFFSET(&reduced_, p);
}

const GstVideoFrame &BoxReduction::reduce(const GstVideoFrame &source)
{
    for (int p = 0; p < static_cast<int>(GST_VIDEO_INFO_N_PLANES(&reduced_)); ++p)
        reducePlane(source, p);
    return frame_;
}

// Each band of factorY_ rows is first summed down every byte column (one pass the compiler
// vectorises, whatever the layout), then each component's boxes along the band.
void BoxReduction::reducePlane(const GstVideoFrame &source, int plane)
{
    const GstVideoFormatInfo *format = reduced_.finfo;
    std::vector<int> components;
    std::size_t rowBytes = 0;
    for (int c = 0; c < static_cast<int>(GST_VIDEO_FORMAT_INFO_N_COMPONENTS(format)); ++c) {
        if (static_cast<int>(GST_VIDEO_FORMAT_INFO_PLANE(format, c)) != plane)
            continue;
        components.push_back(c);
        const int last = GST_VIDEO_FRAME_COMP_POFFSET(&source, c)
                         + (GST_VIDEO_FRAME_COMP_WIDTH(&source, c) - 1) * GST_VIDEO_FRAME_COMP_PSTRIDE(&source, c);
        rowBytes = std::max(rowBytes, static_cast<std::size_t>(last) + 1);
    }
    if (components.empty())
        return;
    columnSums_.resize(rowBytes);
    const int inRows = GST_VIDEO_FRAME_COMP_HEIGHT(&source, components.front());
    const int outRows = GST_VIDEO_INFO_COMP_HEIGHT(&reduced_, components.front());
    const auto *in = static_cast<const std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&source, plane));
    const int inStride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, plane);
    auto *out = static_cast<std::uint8_t *>(frame_.data[plane]);
    for (int row = 0; row < outRows; ++row) {
        const int first = std::min(row * factorY_, inRows - 1);
        const int rows = std::max(1, std::min(factorY_, inRows - first));
        sumDown(in + static_cast<std::ptrdiff_t>(first) * inStride, inStride, rows);
        std::uint8_t *to = out + static_cast<std::ptrdiff_t>(row) * GST_VIDEO_INFO_PLANE_STRIDE(&reduced_, plane);
        for (int c : components) {
            meansAlong(columnSums_.data() + GST_VIDEO_FRAME_COMP_POFFSET(&source, c), GST_VIDEO_FRAME_COMP_PSTRIDE(&source, c),
                       GST_VIDEO_FRAME_COMP_WIDTH(&source, c), rows,
                       {to + GST_VIDEO_INFO_COMP_POFFSET(&reduced_, c), GST_VIDEO_INFO_COMP_WIDTH(&reduced_, c)});
        }
    }
}

void BoxReduction::sumDown(const std::uint8_t *line, int stride, int rows)
{
    std::uint16_t *sums = columnSums_.data();
    const std::size_t bytes = columnSums_.size();
    for (std::size_t i = 0; i < bytes; ++i)
        sums[i] = line[i];
    for (int dy = 1; dy < rows; ++dy) {
        line += stride;
        for (std::size_t i = 0; i < bytes; ++i)
            sums[i] = static_cast<std::uint16_t>(sums[i] + line[i]);
    }
}

// One component's boxes along the band of `rows` summed rows: a whole box's mean by a
// multiplication; a box cut short by the frame's edge divides.
void BoxReduction::meansAlong(const std::uint16_t *sums, int step, int inWidth, int rows, Samples out) const
{
    const auto count = static_cast<std::uint32_t>(factorX_ * rows);
    const std::uint64_t reciprocal = ((std::uint64_t{1} << 32) + count / 2) / count;
    const int whole = std::min(out.count, inWidth / factorX_);
    sumWholeBoxes(sums, step, factorX_, whole, reciprocal, out.first);
    std::uint8_t *sample = out.first + static_cast<std::ptrdiff_t>(whole) * step;
    for (int x = whole; x < out.count; ++x, sample += step) {
        const int begin = std::min(x * factorX_, inWidth - 1);
        const int end = std::min(begin + factorX_, inWidth);
        std::uint32_t sum = 0;
        for (int i = begin; i < end; ++i)
            sum += sums[i * step];
        const auto partial = static_cast<std::uint32_t>((end - begin) * rows);
        *sample = static_cast<std::uint8_t>((sum + partial / 2) / partial);
    }
}

} // namespace capture
