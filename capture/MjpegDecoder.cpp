#include "capture/MjpegDecoder.h"

#include "capture/EighthScale.h"
#include "capture/JpegDecompressor.h"

#include <optional>

namespace capture::mjpeg {
namespace {

// Reads the header. False on a fatal error: no JPEG frame at all.
bool readHeaderOf(jpeg_decompress_struct &info, ErrorJump &error, std::span<const std::uint8_t> frame)
{
    if (setjmp(error.back))
        return false;
    jpeg_mem_src(&info, frame.data(), static_cast<unsigned long>(frame.size()));
    jpeg_read_header(&info, TRUE);
    return true;
}

// Reads the header of a frame that may be a camera's: a header claiming more than any camera's
// frame (a few hundred bytes can claim 65500x65500) is refused before anything is decoded.
bool readHeader(jpeg_decompress_struct &info, ErrorJump &error, std::span<const std::uint8_t> frame)
{
    return readHeaderOf(info, error, frame) && info.image_width <= static_cast<JDIMENSION>(largestCameraFrame.width)
           && info.image_height <= static_cast<JDIMENSION>(largestCameraFrame.height);
}

// Decodes into rows made for a picture of `size`; false on a fatal error, another size, or a
// picture libjpeg had to mend.
bool readRows(jpeg_decompress_struct &info, ErrorJump &error, FrameSize size, Rows rows)
{
    if (setjmp(error.back))
        return false;
    jpeg_calc_output_dimensions(&info);
    if (static_cast<int>(info.output_width) != size.width || static_cast<int>(info.output_height) != size.height)
        return false;
    jpeg_start_decompress(&info);
    JSAMPROW row = rows.first;
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, &row, 1);
        row += rows.stride;
    }
    jpeg_finish_decompress(&info);
    return !error.damaged;
}

// The components' sampling where the planar decoder takes it.
std::optional<Sampling> samplingOf(const jpeg_decompress_struct &info)
{
    const jpeg_component_info *component = info.comp_info;
    if (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE)
        return Sampling::grey;
    const auto sampledOnce = [](const jpeg_component_info &c) { return c.h_samp_factor == 1 && c.v_samp_factor == 1; };
    if (info.num_components != 3 || !sampledOnce(component[1]) || !sampledOnce(component[2]))
        return std::nullopt;
    const int across = component[0].h_samp_factor, down = component[0].v_samp_factor;
    if (info.jpeg_color_space == JCS_RGB && across == 1 && down == 1)
        return Sampling::rgb;
    if (info.jpeg_color_space != JCS_YCbCr)
        return std::nullopt;
    if (across == 1 && down == 1)
        return Sampling::yuv444;
    if (across == 2 && down == 1)
        return Sampling::yuv422;
    if (across == 2 && down == 2)
        return Sampling::yuv420;
    return std::nullopt;
}

// The first component's plane in whole MCUs: libjpeg writes the last MCUs' rows and columns whole.
FrameSize paddedSize(const jpeg_decompress_struct &info)
{
    const auto whole = [](JDIMENSION n, int samples) {
        const int mcu = samples * DCTSIZE;
        return (static_cast<int>(n) + mcu - 1) / mcu * mcu;
    };
    return {whole(info.image_width, info.comp_info[0].h_samp_factor),
            whole(info.image_height, info.comp_info[0].v_samp_factor)};
}

// Decodes into the components' planes, an MCU row at a time; false on a fatal error or a
// picture libjpeg had to mend.
bool readPlanes(jpeg_decompress_struct &info, ErrorJump &error, const std::array<Rows, 3> &planes)
{
    if (setjmp(error.back))
        return false;
    jpeg_start_decompress(&info);
    const int mcuRows = info.max_v_samp_factor * DCTSIZE;
    std::array<std::array<JSAMPROW, 2 * DCTSIZE>, 3> rows{};
    std::array<JSAMPARRAY, 3> components{};
    while (info.output_scanline < info.output_height) {
        for (int c = 0; c < info.num_components; ++c) {
            const int down = info.comp_info[c].v_samp_factor;
            const int first = static_cast<int>(info.output_scanline) * down / info.max_v_samp_factor;
            for (int row = 0; row < down * DCTSIZE; ++row)
                rows[c][row] = planes[c].first + (first + row) * planes[c].stride;
            components[c] = rows[c].data();
        }
        jpeg_read_raw_data(&info, components.data(), static_cast<JDIMENSION>(mcuRows));
    }
    jpeg_finish_decompress(&info);
    return !error.damaged;
}

FrameSize imageSize(const jpeg_decompress_struct &info)
{
    return {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
}

// The frame's size at 1/denominator, rounded up as libjpeg rounds a scaled size.
FrameSize scaled(FrameSize full, unsigned denominator)
{
    const auto side = [&](int n) { return static_cast<int>((static_cast<unsigned>(n) + denominator - 1) / denominator); };
    return {side(full.width), side(full.height)};
}

// The largest denominator of 8, 4 and 2 whose scale still covers `least`; 1 when none does.
unsigned previewDenominator(FrameSize full, FrameSize least)
{
    for (unsigned denominator : {8u, 4u, 2u}) {
        const FrameSize size = scaled(full, denominator);
        if (size.width >= least.width && size.height >= least.height)
            return denominator;
    }
    return 1;
}

} // namespace

FrameSize previewSize(FrameSize full, FrameSize least)
{
    return scaled(full, previewDenominator(full, least));
}

bool decodePreview(std::span<const std::uint8_t> frame, FrameSize least, const RowsFor &rows)
{
    Decompressor decoder;
    jpeg_decompress_struct &info = decoder.info;
    if (!readHeader(info, decoder.error, frame))
        return false;
    const unsigned denominator = previewDenominator(imageSize(info), least);
    // At 1/8 only the DC coefficients count, at 1/4 the first AC coefficients too, and webcams'
    // frames take the shorter road, which steps over the others' codes.
    if (denominator == 8 && decodeEighthScale(info, rows))
        return true;
    if (denominator == 4 && decodeQuarterScale(info, rows))
        return true;
    info.out_color_space = JCS_EXT_BGRX;
    info.scale_num = 1;
    info.scale_denom = denominator;
    // The preview is a few hundred pixels across: the fast transform is as good there.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    const FrameSize size = scaled(imageSize(info), denominator);
    const Rows target = rows(size);
    return target.first && readRows(info, decoder.error, size, target);
}

bool decodePlanes(std::span<const std::uint8_t> frame, const PlanesFor &planes)
{
    Decompressor decoder;
    jpeg_decompress_struct &info = decoder.info;
    if (!readHeader(info, decoder.error, frame))
        return false;
    const std::optional<Sampling> sampling = samplingOf(info);
    if (!sampling)
        return false;
    info.raw_data_out = TRUE;
    // Reduced to the preview after: the fast transform is as good there.
    info.dct_method = JDCT_IFAST;
    const std::array<Rows, 3> target = planes({imageSize(info), paddedSize(info), *sampling});
    for (int c = 0; c < info.num_components; ++c) {
        if (!target[c].first)
            return false;
    }
    return readPlanes(info, decoder.error, target);
}

bool decodeWhole(std::span<const std::uint8_t> frame, const RowsFor &rows)
{
    Decompressor decoder;
    jpeg_decompress_struct &info = decoder.info;
    if (!readHeader(info, decoder.error, frame))
        return false;
    info.out_color_space = JCS_EXT_BGR;
    const FrameSize size = imageSize(info);
    const Rows target = rows(size);
    return target.first && readRows(info, decoder.error, size, target);
}

} // namespace capture::mjpeg
