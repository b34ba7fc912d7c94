// JPEG frames as cameras' encoders make them: libjpeg with a camera's choices (sampling, restart
// intervals, its own tables), and the same frame without its Huffman tables, as many webcams
// send MJPEG. Header-only: the emulated webcams' preloaded library uses it too.
#pragma once

#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <span>
#include <vector>

#include <jpeglib.h>

namespace jpegframes {

struct Encoding {
    int quality = 90;
    int h = 2; // the luma's sampling against the chroma's: 2 x 1 is 4:2:2, as webcams code MJPEG
    int v = 1;
    bool grey = false;
    bool cmyk = false; // four components, as some encoders write: no decoder converts them to BGR
    unsigned restartInterval = 0; // in MCUs
    bool optimisedTables = false; // tables of the frame's own, with longer codes
};

// Rows of RGB (grey, CMYK) pixels, one after another, encoded. libjpeg's default error handler
// exits: only running out of memory gets there.
inline std::vector<std::uint8_t> encoded(std::span<const std::uint8_t> pixels, int width, int height,
                                         const Encoding &encoding)
{
    const int channels = encoding.grey ? 1 : encoding.cmyk ? 4 : 3;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = channels;
    info.in_color_space = encoding.grey ? JCS_GRAYSCALE : encoding.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, encoding.quality, TRUE);
    if (!encoding.grey && !encoding.cmyk) {
        info.comp_info[0].h_samp_factor = encoding.h;
        info.comp_info[0].v_samp_factor = encoding.v;
    }
    info.restart_interval = encoding.restartInterval;
    info.optimize_coding = encoding.optimisedTables;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto *row = const_cast<JSAMPROW>(pixels.data() + std::size_t(info.next_scanline) * width * channels);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> jpeg(data, data + size);
    jpeg_destroy_compress(&info);
    std::free(data);
    return jpeg;
}

// The same frame without its DHT segments: decoders fall back on the standard tables, which the
// encoder used anyway unless it made its own.
inline std::vector<std::uint8_t> withoutHuffmanTables(const std::vector<std::uint8_t> &jpeg)
{
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2); // SOI
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff) {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker == 0xda) // start of scan: the entropy-coded data follows to the end
            break;
        if (marker != 0xc4)
            out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
    return out;
}

} // namespace jpegframes
