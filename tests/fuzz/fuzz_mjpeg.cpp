// libFuzzer target: the 1/8 scale decoder on whatever a camera could send. Its rule, checked on
// each input: a frame it takes, libjpeg also decodes at 1/8 scale, to the same bytes.
#include "capture/EighthScale.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using capture::mjpeg::Rows;
using capture::mjpeg::Size;

namespace {

struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->back, 1);
}

void ignoreMessage(j_common_ptr, int) {}

// One libjpeg decoder with its error handling, over the input.
struct Decoder {
    Decoder(const std::uint8_t *data, std::size_t size) : data(data), size(size)
    {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = &jumpBack;
        error.manager.emit_message = &ignoreMessage;
        jpeg_create_decompress(&info);
    }
    ~Decoder() { jpeg_destroy_decompress(&info); }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    const std::uint8_t *data;
    std::size_t size;
    ErrorJump error{};
    jpeg_decompress_struct info{};
};

struct Picture {
    Size size;
    std::vector<std::uint8_t> bytes;
};

// Each step that libjpeg may abandon with a jump runs in a function of its own, holding no object
// that a jump would skip.
bool readHeader(Decoder &decoder)
{
    if (setjmp(decoder.error.back))
        return false;
    jpeg_mem_src(&decoder.info, decoder.data, static_cast<unsigned long>(decoder.size));
    return jpeg_read_header(&decoder.info, TRUE) == JPEG_HEADER_OK;
}

bool readEighth(Decoder &decoder, Picture &picture)
{
    jpeg_decompress_struct &info = decoder.info;
    if (setjmp(decoder.error.back))
        return false;
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_calc_output_dimensions(&info);
    if (static_cast<int>(info.output_width) != picture.size.width
        || static_cast<int>(info.output_height) != picture.size.height)
        return false;
    jpeg_start_decompress(&info);
    std::uint8_t *row = picture.bytes.data();
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, &row, 1);
        row += picture.size.width * 4;
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Picture ours;
    {
        Decoder decoder(data, size);
        if (!readHeader(decoder))
            return 0;
        const bool taken = capture::mjpeg::decodeEighthScale(decoder.info, [&](Size picture) {
            ours.size = picture;
            ours.bytes.assign(static_cast<std::size_t>(picture.width) * picture.height * 4, 0);
            return Rows{ours.bytes.data(), picture.width * 4};
        });
        if (!taken)
            return 0;
    }
    Picture theirs{ours.size, std::vector<std::uint8_t>(ours.bytes.size(), 0)};
    Decoder decoder(data, size);
    if (!readHeader(decoder) || !readEighth(decoder, theirs)) {
        std::fprintf(stderr, "taken at 1/8 scale, but libjpeg does not decode it so\n");
        std::abort();
    }
    if (theirs.bytes != ours.bytes) {
        std::fprintf(stderr, "%dx%d at 1/8 scale: not libjpeg's bytes\n", ours.size.width, ours.size.height);
        std::abort();
    }
    return 0;
}
