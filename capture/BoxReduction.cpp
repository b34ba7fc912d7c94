#include "capture/BoxReduction.h"

#include "capture/EveryCpu.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

// A band's rows weigh 256 in all, so a weighed sum of bytes fits 16 bits.
constexpr int wholeWeight = 256;

// The bands that reduce `inRows` source rows to `outRows` (no more than `inRows`): each reduced
// row the mean of the source rows it covers, a row at a band's edge weighing what it covers.
std::vector<std::uint16_t> bandWeights(int inRows, int outRows, int row, int &first, int &rows)
{
    // Row r covers [r * outRows, (r + 1) * outRows), reduced row `row` [row * inRows, (row + 1) * inRows).
    const long begin = static_cast<long>(row) * inRows;
    const long end = begin + inRows;
    first = static_cast<int>(begin / outRows);
    const int last = static_cast<int>((end - 1) / outRows);
    rows = last - first + 1;
    std::vector<std::uint16_t> weights(static_cast<std::size_t>(rows));
    int total = 0;
    std::size_t largest = 0;
    for (int r = first; r <= last; ++r) {
        const long covered = std::min(end, static_cast<long>(r + 1) * outRows) - std::max(begin, static_cast<long>(r) * outRows);
        auto &weight = weights[static_cast<std::size_t>(r - first)];
        weight = static_cast<std::uint16_t>((covered * wholeWeight + inRows / 2) / inRows);
        total += weight;
        if (weight > weights[largest])
            largest = static_cast<std::size_t>(r - first);
    }
    weights[largest] = static_cast<std::uint16_t>(weights[largest] + wholeWeight - total);
    return weights;
}

// Where the two samples of each output byte's pair lie along a row of one plane, as a pattern
// of `length` output bytes over `inLength` input bytes: the compiler, knowing it, turns the
// loop into a few vector shuffles.
struct PairPattern {
    int length;
    int inLength;
    int first[4];
    int second[4];
};

// One component to a sample, `n` bytes each (grey, planar, NV12's colour pairs, RGB, BGRx).
constexpr PairPattern samplesOf(int n)
{
    PairPattern pattern{n, 2 * n, {}, {}};
    for (int k = 0; k < n; ++k) {
        pattern.first[k] = k;
        pattern.second[k] = k + n;
    }
    return pattern;
}

constexpr PairPattern lumaFirst422{4, 8, {0, 1, 4, 3}, {2, 5, 6, 7}};  // YUY2, YVYU
constexpr PairPattern lumaSecond422{4, 8, {0, 1, 2, 5}, {4, 3, 6, 7}}; // UYVY, VYUY

// The means of `count` patterns' pairs of weighed sums.
template <PairPattern P>
[[gnu::always_inline]] inline void meansOfPairs(const std::uint16_t *__restrict sums, int count, std::uint8_t *__restrict to)
{
    for (int m = 0; m < count; ++m) {
        const int in = m * P.inLength;
        for (int k = 0; k < P.length; ++k) {
            // Halved first, so that the pair's sum stays in 16 bits (a 512th of a level lost).
            const auto sum = static_cast<std::uint16_t>((sums[in + P.first[k]] >> 1) + (sums[in + P.second[k]] >> 1)
                                                        + wholeWeight / 2);
            to[m * P.length + k] = static_cast<std::uint8_t>(sum / wholeWeight);
        }
    }
}

// The means of weighed sums taken one by one: a factor of 1 along the rows.
CAPTURAR_EVERY_CPU void meansOfEach(const std::uint16_t *__restrict sums, int count, std::uint8_t *__restrict to)
{
    for (int i = 0; i < count; ++i)
        to[i] = static_cast<std::uint8_t>((sums[i] + wholeWeight / 2) / wholeWeight);
}

using PairMeans = void (*)(const std::uint16_t *sums, int count, std::uint8_t *to);

struct Pairs {
    PairMeans means;
    int length; // output bytes a pattern writes
};

CAPTURAR_EVERY_CPU void meansOfSamples1(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfPairs<samplesOf(1)>(sums, count, to);
}
CAPTURAR_EVERY_CPU void meansOfSamples2(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfPairs<samplesOf(2)>(sums, count, to);
}
CAPTURAR_EVERY_CPU void meansOfSamples3(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfPairs<samplesOf(3)>(sums, count, to);
}
CAPTURAR_EVERY_CPU void meansOfSamples4(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfPairs<samplesOf(4)>(sums, count, to);
}
CAPTURAR_EVERY_CPU void meansOfLumaFirst422(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfPairs<lumaFirst422>(sums, count, to);
}
CAPTURAR_EVERY_CPU void meansOfLumaSecond422(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfPairs<lumaSecond422>(sums, count, to);
}

// Packed 4:2:2 along its rows at a whole factor F above 2, as 640x480 at a scale of 2 (1920x1080
// at 3), 306x229 (1280x720 at 4, 1920x1080 at 6): each output pair of pixels from F input pairs,
// its first luma from the first F lumas, its second from the next F, each colour from all F.
template <int F>
struct Boxes422 {
    int taps[4][F]; // the input bytes each output byte is the mean of
};

template <int F>
constexpr Boxes422<F> boxes422(int luma, int u, int v)
{
    Boxes422<F> boxes{};
    for (int i = 0; i < F; ++i) {
        boxes.taps[luma][i] = 2 * i + luma;
        boxes.taps[luma + 2][i] = 2 * (F + i) + luma;
        boxes.taps[u][i] = 4 * i + u;
        boxes.taps[v][i] = 4 * i + v;
    }
    return boxes;
}

// The means of `count` patterns' boxes, in 32-bit sums: 2^22 / (256 F) in fixed point rounds
// a mean by less than a 50th of a level.
template <int F, Boxes422<F> B>
[[gnu::always_inline]] inline void meansOfBoxes(const std::uint16_t *__restrict sums, int count,
                                                std::uint8_t *__restrict to)
{
    constexpr std::uint32_t reciprocal = ((1u << 14) + F / 2) / F;
    for (int m = 0; m < count; ++m) {
        const std::uint16_t *in = sums + m * 4 * F;
        for (int k = 0; k < 4; ++k) {
            std::uint32_t sum = 0;
            for (int i = 0; i < F; ++i)
                sum += in[B.taps[k][i]];
            to[m * 4 + k] = static_cast<std::uint8_t>((sum * reciprocal + (1u << 21)) >> 22);
        }
    }
}

CAPTURAR_EVERY_CPU void meansOfLumaFirst422By3(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfBoxes<3, boxes422<3>(0, 1, 3)>(sums, count, to);
}
CAPTURAR_EVERY_CPU void meansOfLumaFirst422By4(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfBoxes<4, boxes422<4>(0, 1, 3)>(sums, count, to);
}
CAPTURAR_EVERY_CPU void meansOfLumaFirst422By6(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfBoxes<6, boxes422<6>(0, 1, 3)>(sums, count, to);
}
CAPTURAR_EVERY_CPU void meansOfLumaSecond422By3(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfBoxes<3, boxes422<3>(1, 0, 2)>(sums, count, to);
}
CAPTURAR_EVERY_CPU void meansOfLumaSecond422By4(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfBoxes<4, boxes422<4>(1, 0, 2)>(sums, count, to);
}
CAPTURAR_EVERY_CPU void meansOfLumaSecond422By6(const std::uint16_t *sums, int count, std::uint8_t *to)
{
    meansOfBoxes<6, boxes422<6>(1, 0, 2)>(sums, count, to);
}

// Weighs a band's rows down every byte column into `sums`, two rows a pass, so that the sums
// are read and written half as often.
CAPTURAR_EVERY_CPU [[gnu::noinline]] void weighRows(const std::uint8_t *line, std::ptrdiff_t stride, int rows,
                                                    const std::uint16_t *weights, std::uint16_t *__restrict sums,
                                                    std::size_t bytes)
{
    int dy = 0;
    if (rows == 1) {
        const std::uint16_t weight = weights[0];
        for (std::size_t i = 0; i < bytes; ++i)
            sums[i] = static_cast<std::uint16_t>(weight * line[i]);
        return;
    }
    for (; dy + 1 < rows; dy += 2) {
        const std::uint8_t *__restrict upper = line + dy * stride;
        const std::uint8_t *__restrict lower = upper + stride;
        const std::uint16_t upperWeight = weights[dy], lowerWeight = weights[dy + 1];
        if (dy == 0) {
            for (std::size_t i = 0; i < bytes; ++i)
                sums[i] = static_cast<std::uint16_t>(upperWeight * upper[i] + lowerWeight * lower[i]);
        } else {
            for (std::size_t i = 0; i < bytes; ++i)
                sums[i] = static_cast<std::uint16_t>(sums[i] + upperWeight * upper[i] + lowerWeight * lower[i]);
        }
    }
    if (dy < rows) {
        const std::uint8_t *__restrict last = line + dy * stride;
        const std::uint16_t weight = weights[dy];
        for (std::size_t i = 0; i < bytes; ++i)
            sums[i] = static_cast<std::uint16_t>(sums[i] + weight * last[i]);
    }
}


// Which of packed 4:2:2's layouts a plane's components have: luma first (YUY2, YVYU) or second
// (UYVY, VYUY); none for any other.
std::optional<bool> lumaFirstIn422(const GstVideoFrame &source, const std::vector<int> &components)
{
    if (components.size() != 3 || GST_VIDEO_FRAME_COMP_PSTRIDE(&source, components[0]) != 2
        || GST_VIDEO_FRAME_COMP_PSTRIDE(&source, components[1]) != 4
        || GST_VIDEO_FRAME_COMP_PSTRIDE(&source, components[2]) != 4)
        return std::nullopt;
    // Luma every other byte, the two colours each once in four.
    const int luma = GST_VIDEO_FRAME_COMP_POFFSET(&source, components[0]);
    const int colours =
        GST_VIDEO_FRAME_COMP_POFFSET(&source, components[1]) + GST_VIDEO_FRAME_COMP_POFFSET(&source, components[2]);
    if (luma == 0 && colours == 1 + 3)
        return true;
    if (luma == 1 && colours == 0 + 2)
        return false;
    return std::nullopt;
}

// The pattern along a plane's rows at a factor above 2: packed 4:2:2's, at 3, 4 or 6.
std::optional<Pairs> boxesAlong(const GstVideoFrame &source, const std::vector<int> &components, int factor)
{
    const std::optional<bool> lumaFirst = lumaFirstIn422(source, components);
    if (!lumaFirst)
        return std::nullopt;
    switch (factor) {
    case 3: return Pairs{*lumaFirst ? meansOfLumaFirst422By3 : meansOfLumaSecond422By3, 4};
    case 4: return Pairs{*lumaFirst ? meansOfLumaFirst422By4 : meansOfLumaSecond422By4, 4};
    case 6: return Pairs{*lumaFirst ? meansOfLumaFirst422By6 : meansOfLumaSecond422By6, 4};
    default: return std::nullopt;
    }
}

// The pattern along a plane's rows at a factor of 2, where it is one of the above.
std::optional<Pairs> pairsAlong(const GstVideoFrame &source, const std::vector<int> &components)
{
    int length = 0;
    bool sameStep = true;
    for (int c : components) {
        const int step = GST_VIDEO_FRAME_COMP_PSTRIDE(&source, c);
        sameStep = sameStep && (length == 0 || step == length);
        length = std::max(length, step);
    }
    if (sameStep) {
        switch (length) {
        case 1: return Pairs{meansOfSamples1, 1};
        case 2: return Pairs{meansOfSamples2, 2};
        case 3: return Pairs{meansOfSamples3, 3};
        case 4: return Pairs{meansOfSamples4, 4};
        default: return std::nullopt;
        }
    }
    const std::optional<bool> lumaFirst = lumaFirstIn422(source, components);
    if (!lumaFirst)
        return std::nullopt;
    return *lumaFirst ? Pairs{meansOfLumaFirst422, lumaFirst422.length}
                      : Pairs{meansOfLumaSecond422, lumaSecond422.length};
}

// At a factor of 1 or 2 along the rows (and of 3, 4 or 6 for packed 4:2:2), the pass that takes
// a plane's reduced row from its weighed sums, and how many times it runs; none where the
// plane's layout is none of the above, or where a box at the row's end would be cut short (odd
// sizes): the general path.
std::optional<std::pair<PairMeans, int>> passAlong(const GstVideoFrame &source, const GstVideoInfo &reduced,
                                                   int factorX, const std::vector<int> &components, int rowBytes)
{
    if (factorX == 1)
        return std::pair{PairMeans{meansOfEach}, rowBytes};
    for (int c : components) {
        if (GST_VIDEO_FRAME_COMP_WIDTH(&source, c) < factorX * GST_VIDEO_INFO_COMP_WIDTH(&reduced, c))
            return std::nullopt;
    }
    const std::optional<Pairs> along =
        factorX == 2 ? pairsAlong(source, components) : boxesAlong(source, components, factorX);
    if (!along)
        return std::nullopt;
    const int count = GST_VIDEO_INFO_COMP_WIDTH(&reduced, components.front())
                      * GST_VIDEO_FRAME_COMP_PSTRIDE(&source, components.front()) / along->length;
    for (int c : components) {
        if (GST_VIDEO_INFO_COMP_WIDTH(&reduced, c) * GST_VIDEO_FRAME_COMP_PSTRIDE(&source, c) != count * along->length)
            return std::nullopt;
    }
    // The boxes read `factorX` times the bytes they write.
    if (factorX * count * along->length > rowBytes)
        return std::nullopt;
    return std::pair{along->means, count};
}

} // namespace

std::optional<BoxReduction> BoxReduction::forFrames(const GstVideoInfo &in, int width, int height)
{
    const int factorX = std::max(1, GST_VIDEO_INFO_WIDTH(&in) / std::max(1, width));
    const double ratioY = double(GST_VIDEO_INFO_HEIGHT(&in)) / std::max(1, height);
    // Past 64 rows to one the weights in 256ths would round too coarsely; no window is that small.
    if ((factorX < 2 && ratioY < 1.5) || ratioY > 64 || factorX > 256 || !samplesAreBytes(in.finfo))
        return std::nullopt;
    return BoxReduction(in, factorX, std::min(GST_VIDEO_INFO_HEIGHT(&in), std::max(1, height)));
}

BoxReduction::BoxReduction(const GstVideoInfo &in, int factorX, int height) : factorX_(factorX)
{
    gst_video_info_set_format(&reduced_, GST_VIDEO_INFO_FORMAT(&in),
                              static_cast<guint>(GST_VIDEO_INFO_WIDTH(&in) / factorX), static_cast<guint>(height));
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
    // Each plane's rows (colour planes of 4:2:0 have half as many), from the first component in it.
    planeBands_.resize(GST_VIDEO_INFO_N_PLANES(&reduced_));
    for (int c = static_cast<int>(GST_VIDEO_INFO_N_COMPONENTS(&reduced_)) - 1; c >= 0; --c) {
        PlaneBands &plane = planeBands_[GST_VIDEO_INFO_COMP_PLANE(&reduced_, c)];
        const int inRows = GST_VIDEO_INFO_COMP_HEIGHT(&in, c);
        const int outRows = std::min(inRows, GST_VIDEO_INFO_COMP_HEIGHT(&reduced_, c));
        plane.bands.clear();
        plane.weights.clear();
        for (int row = 0; row < outRows; ++row) {
            Band band{0, 0, plane.weights.size()};
            const std::vector<std::uint16_t> weights = bandWeights(inRows, outRows, row, band.first, band.rows);
            plane.weights.insert(plane.weights.end(), weights.begin(), weights.end());
            plane.bands.push_back(band);
        }
    }
}

const GstVideoFrame &BoxReduction::reduce(const GstVideoFrame &source)
{
    for (int p = 0; p < static_cast<int>(GST_VIDEO_INFO_N_PLANES(&reduced_)); ++p)
        reducePlane(source, p);
    return frame_;
}

// Each reduced row's source rows are first weighed down every byte column (one pass the
// compiler vectorises, whatever the layout), then each component's boxes along them: at a
// factor of 1 or 2, the commonest (640x480 in the window, 1280x720 at a scale of 2), in one
// pass over the whole row the compiler vectorises too.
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
    // Whole pixels: a pattern of pairs reads the padding byte of BGRx's last pixel too.
    int pixelBytes = 1;
    for (int c : components)
        pixelBytes = std::max(pixelBytes, GST_VIDEO_FRAME_COMP_PSTRIDE(&source, c));
    rowBytes = std::min((rowBytes + pixelBytes - 1) / pixelBytes * pixelBytes,
                        static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&source, plane)));
    columnSums_.resize(rowBytes);
    const PlaneBands &bands = planeBands_[static_cast<std::size_t>(plane)];
    const auto *in = static_cast<const std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&source, plane));
    const int inStride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, plane);
    auto *out = static_cast<std::uint8_t *>(frame_.data[plane]);
    const int outStride = GST_VIDEO_INFO_PLANE_STRIDE(&reduced_, plane);
    const auto along = passAlong(source, reduced_, factorX_, components, static_cast<int>(rowBytes));
    for (std::size_t row = 0; row < bands.bands.size(); ++row) {
        const Band &band = bands.bands[row];
        weighDown(in + static_cast<std::ptrdiff_t>(band.first) * inStride, inStride, band, &bands.weights[band.weights]);
        std::uint8_t *to = out + static_cast<std::ptrdiff_t>(row) * outStride;
        if (along) {
            along->first(columnSums_.data(), along->second, to);
            continue;
        }
        for (int c : components) {
            meansAlong(columnSums_.data() + GST_VIDEO_FRAME_COMP_POFFSET(&source, c), GST_VIDEO_FRAME_COMP_PSTRIDE(&source, c),
                       GST_VIDEO_FRAME_COMP_WIDTH(&source, c),
                       {to + GST_VIDEO_INFO_COMP_POFFSET(&reduced_, c), GST_VIDEO_INFO_COMP_WIDTH(&reduced_, c)});
        }
    }
}

void BoxReduction::weighDown(const std::uint8_t *line, int stride, const Band &band, const std::uint16_t *weights)
{
    weighRows(line, stride, band.rows, weights, columnSums_.data(), columnSums_.size());
}

// One component's boxes along the weighed rows: a whole box's mean by a multiplication; a box
// cut short by the frame's edge divides.
void BoxReduction::meansAlong(const std::uint16_t *sums, int step, int inWidth, Samples out) const
{
    const auto count = static_cast<std::uint32_t>(factorX_ * wholeWeight);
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
        const auto partial = static_cast<std::uint32_t>((end - begin) * wholeWeight);
        *sample = static_cast<std::uint8_t>((sum + partial / 2) / partial);
    }
}

} // namespace capture
