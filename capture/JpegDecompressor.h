// A libjpeg decompressor whose fatal errors jump back to the step that began, and whose
// warnings are noted, not printed: a warning of damage (data cut short, a bad code, a marker
// out of place) means libjpeg mended the picture, so it is not the whole frame.
#pragma once

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>
#include <jerror.h>

namespace capture::mjpeg {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the setjmp of the call that began the step. Only plain data lives in the frames it jumps over.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    bool damaged = false; // libjpeg filled in part of the picture
};

[[noreturn]] inline void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->back, 1);
}

// The warnings by which libjpeg says it made up part of the picture. Others leave every pixel
// decoded: extraneous bytes before a marker (many webcams pad their frames), a frame that ends
// without its end marker once all of its data is read (were data missing, the scan would have
// hit the end first, which is damage), an unknown JFIF revision.
inline bool isDamage(int code)
{
    switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

// Level -1 is a warning; the others are traces.
inline void noteWarning(j_common_ptr info, int level)
{
    if (level < 0 && isDamage(info->err->msg_code))
        reinterpret_cast<ErrorJump *>(info->err)->damaged = true;
}

struct Decompressor {
    Decompressor()
    {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = &jumpBack;
        error.manager.emit_message = &noteWarning;
        jpeg_create_decompress(&info);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    ErrorJump error{};
    jpeg_decompress_struct info{};
};

} // namespace capture::mjpeg
