// A frame at 1/8 or 1/4 scale two ways: as the program's own decoder gives it, and as libjpeg
// itself decodes it at that scale with the preview's settings, for comparing the two (byte for
// byte at 1/8).
#pragma once

#include "capture/EighthScale.h"
#include "capture/JpegDecompressor.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace reference {

struct Picture {
    capture::FrameSize size;
    std::vector<std::uint8_t> bytes; // 32-bit BGRx rows, one after another

    void allocate(capture::FrameSize of)
    {
        size = of;
        bytes.assign(static_cast<std::size_t>(of.width) * of.height * 4, 0);
    }
    capture::Rows rows() { return {bytes.data(), size.width * 4}; }
};

// Each step libjpeg may abandon with a jump runs in a function of its own, holding no object the
// jump would skip.
inline bool readHeader(capture::mjpeg::Decompressor &decoder, std::span<const std::uint8_t> frame)
{
    if (setjmp(decoder.error.back))
        return false;
    jpeg_mem_src(&decoder.info, frame.data(), static_cast<unsigned long>(frame.size()));
    return jpeg_read_header(&decoder.info, TRUE) == JPEG_HEADER_OK;
}

inline bool readScaled(capture::mjpeg::Decompressor &decoder, unsigned denominator, Picture &picture)
{
    jpeg_decompress_struct &info = decoder.info;
    if (setjmp(decoder.error.back))
        return false;
    info.scale_num = 1;
    info.scale_denom = denominator;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    picture.allocate({static_cast<int>(info.output_width), static_cast<int>(info.output_height)});
    std::uint8_t *row = picture.bytes.data();
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, &row, 1);
        row += picture.size.width * 4;
    }
    jpeg_finish_decompress(&info);
    return !decoder.error.damaged;
}

// libjpeg's picture at 1/denominator; none when libjpeg gives the frame up, or has to mend it.
inline std::optional<Picture> libjpegScaled(std::span<const std::uint8_t> frame, unsigned denominator)
{
    capture::mjpeg::Decompressor decoder;
    Picture picture;
    if (!readHeader(decoder, frame) || !readScaled(decoder, denominator, picture))
        return std::nullopt;
    return picture;
}

inline std::optional<Picture> libjpegEighth(std::span<const std::uint8_t> frame)
{
    return libjpegScaled(frame, 8);
}

inline std::optional<Picture> libjpegQuarter(std::span<const std::uint8_t> frame)
{
    return libjpegScaled(frame, 4);
}

// The program's own decoder's picture (decodeEighthScale or decodeQuarterScale); none when it
// leaves the frame to libjpeg.
template <auto decode>
std::optional<Picture> ownScaled(std::span<const std::uint8_t> frame)
{
    capture::mjpeg::Decompressor decoder;
    Picture picture;
    if (!readHeader(decoder, frame))
        return std::nullopt;
    const bool taken = decode(decoder.info, [&](capture::FrameSize size) {
        picture.allocate(size);
        return picture.rows();
    });
    return taken ? std::optional(picture) : std::nullopt;
}

inline std::optional<Picture> ownEighth(std::span<const std::uint8_t> frame)
{
    return ownScaled<&capture::mjpeg::decodeEighthScale>(frame);
}

inline std::optional<Picture> ownQuarter(std::span<const std::uint8_t> frame)
{
    return ownScaled<&capture::mjpeg::decodeQuarterScale>(frame);
}

// The peak signal-to-noise ratio of one picture's colours against another's of the same size,
// in dB.
inline double psnr(const Picture &picture, const Picture &reference)
{
    double squares = 0;
    std::size_t samples = 0;
    for (std::size_t i = 0; i < picture.bytes.size(); ++i) {
        if (i % 4 == 3)
            continue; // the padding byte
        const double difference = double(picture.bytes[i]) - double(reference.bytes[i]);
        squares += difference * difference;
        ++samples;
    }
    return squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(samples) / squares);
}

} // namespace reference
