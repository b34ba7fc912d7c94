// A frame at 1/8 scale two ways: as the program's own 1/8 decoder gives it, and as libjpeg itself
// decodes it at that scale with the preview's settings, for comparing the two byte for byte.
#pragma once

#include "capture/EighthScale.h"
#include "capture/JpegDecompressor.h"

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

inline bool readEighth(capture::mjpeg::Decompressor &decoder, Picture &picture)
{
    jpeg_decompress_struct &info = decoder.info;
    if (setjmp(decoder.error.back))
        return false;
    info.scale_num = 1;
    info.scale_denom = 8;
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

// libjpeg's picture; none when libjpeg gives the frame up, or has to mend it.
inline std::optional<Picture> libjpegEighth(std::span<const std::uint8_t> frame)
{
    capture::mjpeg::Decompressor decoder;
    Picture picture;
    if (!readHeader(decoder, frame) || !readEighth(decoder, picture))
        return std::nullopt;
    return picture;
}

// The program's 1/8 decoder's picture; none when it leaves the frame to libjpeg.
inline std::optional<Picture> ownEighth(std::span<const std::uint8_t> frame)
{
    capture::mjpeg::Decompressor decoder;
    Picture picture;
    if (!readHeader(decoder, frame))
        return std::nullopt;
    const bool taken = capture::mjpeg::decodeEighthScale(decoder.info, [&](capture::FrameSize size) {
        picture.allocate(size);
        return picture.rows();
    });
    return taken ? std::optional(picture) : std::nullopt;
}

} // namespace reference
