// A libjpeg decompressor whose fatal errors jump back to the step that began, and whose
// warnings are ignored: webcams' quirks (a frame cut short, bytes after its end) are warnings,
// and the frame still shows.
#pragma once

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

namespace capture::mjpeg {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the setjmp of the call that began the step. Only plain data lives in the frames it jumps over.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] inline void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->back, 1);
}

inline void ignoreMessage(j_common_ptr, int) {}

struct Decompressor {
    Decompressor()
    {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = &jumpBack;
        error.manager.emit_message = &ignoreMessage;
        jpeg_create_decompress(&info);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    ErrorJump error{};
    jpeg_decompress_struct info{};
};

} // namespace capture::mjpeg
