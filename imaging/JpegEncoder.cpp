#include "imaging/JpegEncoder.h"

#include "imaging/ImagingError.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <string>

#include <jpeglib.h>

namespace imaging::detail {

namespace {

// libjpeg's error manager with the place its error exit jumps back to.
struct ErrorManager {
    jpeg_error_mgr base; // first, so that libjpeg's pointer to it is one to this
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

// Warnings are not shown: the program logs nothing.
void ignoreMessage(j_common_ptr) {}

// The compressor; destroying it is safe in whatever state an error left it.
struct Compressor {
    Compressor()
    {
        cinfo.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = jumpOut;
        errors.base.output_message = ignoreMessage;
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
};

struct Output {
    unsigned char *data;
    unsigned long size;
};

enum class Outcome { done, jpegError, rowsUnreadable };

// All the calls into libjpeg, from creating the compressor to its last marker. It holds no
// object with a destructor, so libjpeg's error exit may jump out of it.
Outcome compress(Compressor &compressor, BmpRows &source, Output &output)
{
    jpeg_compress_struct *cinfo = &compressor.cinfo;
    JSAMPROW rows[BmpRows::stripHeight];
    if (setjmp(compressor.errors.jump) != 0)
        return Outcome::jpegError;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, &output.data, &output.size);
    cinfo->image_width = static_cast<JDIMENSION>(source.width());
    cinfo->image_height = static_cast<JDIMENSION>(source.height());
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR; // the bitmap's byte order, so rows go in unconverted
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, 90, TRUE);
    cinfo->dct_method = JDCT_FLOAT;
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        const int top = static_cast<int>(cinfo->next_scanline);
        const int count = std::min(BmpRows::stripHeight, source.height() - top);
        if (!source.fetch(top, count, rows))
            return Outcome::rowsUnreadable;
        // The memory destination never suspends, so every row given is taken.
        jpeg_write_scanlines(cinfo, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(cinfo);
    return Outcome::done;
}

// A buffer no baseline 4:2:0 JPEG of this size outgrows, so libjpeg never reallocates;
// pages the encoder does not reach are never touched.
std::size_t worstCaseSize(int width, int height)
{
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return 4096; // libjpeg refuses the size before writing anything
    const auto pad = [](int side) { return (static_cast<std::size_t>(side) + 15) & ~std::size_t{15}; };
    return pad(width) * pad(height) * 3 + 2048;
}

} // namespace

JpegBuffer encodeJpeg(BmpRows &rows)
{
    const std::size_t capacity = worstCaseSize(rows.width(), rows.height());
    MallocBytes preallocated(static_cast<unsigned char *>(std::malloc(capacity)));
    if (!preallocated)
        throw std::bad_alloc();
    Output output{preallocated.get(), capacity};

    Compressor compressor;
    const Outcome outcome = compress(compressor, rows, output);
    if (outcome == Outcome::jpegError)
        throw ImagingError("JPEG error #" + std::to_string(compressor.errors.base.msg_code));
    if (outcome == Outcome::rowsUnreadable)
        throwBitmapNotValid();
    if (output.data == preallocated.get())
        return JpegBuffer(std::move(preallocated), output.size);
    // libjpeg outgrew the buffer after all and allocated its own, now ours to free.
    return JpegBuffer(MallocBytes(output.data), output.size);
}

} // namespace imaging::detail
