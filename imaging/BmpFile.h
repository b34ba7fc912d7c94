// Writing 24-bit uncompressed BMP files (no colour table), and reading one a strip of rows
// at a time for the JPEG encoder. A file of length 0 stands for an empty bitmap, both ways.
#pragma once

#include "imaging/Bitmap.h"
#include "imaging/FileAccess.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// A new file at the name, whatever it held (see files::writeNewFile); nothing of it is left
// when it cannot be written whole. Throws ImagingError: "Cannot create file "%s". %s", or
// "Cannot write file "%s". %s".
void writeBmpFile(const files::Place &place, const Bitmap &bitmap);
void writeBmpFile(const std::string &path, const Bitmap &bitmap);

namespace detail {

// Where a readable bitmap's pixels are, as a file's headers give it.
struct BmpLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    std::uint64_t pixelOffset = 0;
};

// A BMP file opened and its headers checked, before any of its pixels is read.
struct OpenedBmpFile {
    files::FileHandle file;
    BmpLayout layout; // width and height 0 for a file of length 0, the empty bitmap
};

// Throws "Cannot open file "%s". %s" (also for a link at the name), or "Bitmap image is not
// valid" for anything but a 24-bit uncompressed bitmap whose pixels all lie inside the file.
OpenedBmpFile openBmpFile(const files::Place &place);

[[noreturn]] void throwBitmapNotValid();

// The pixels of an opened BMP file, read a strip at a time, top row first, as the JPEG
// encoder takes them: the whole picture never needs to be in memory.
class BmpRows {
public:
    // One row of JPEG blocks at 2 x 2 sampling.
    static constexpr int stripHeight = 16;

    explicit BmpRows(OpenedBmpFile bmp);

    int width() const { return layout_.width; }
    int height() const { return layout_.height; }

    // Points rows[0..count) at picture rows top..top+count-1 (blue, green, red bytes), valid
    // until the next call; count is at most stripHeight. False when the file no longer
    // holds them.
    bool fetch(int top, int count, std::uint8_t **rows) noexcept;

private:
    files::FileHandle file_;
    BmpLayout layout_;
    std::size_t stride_;
    std::vector<std::uint8_t> strip_;
};

} // namespace detail

} // namespace imaging
