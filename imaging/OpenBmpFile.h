// A BMP file opened and its headers checked, before any of its pixels is read.
#pragma once

#include "imaging/BmpHeader.h"
#include "imaging/FileIo.h"

#include <string>

namespace imaging::detail {

struct OpenedBmpFile {
    FileHandle file;
    BmpLayout layout; // width and height 0 for a file of length 0, the empty bitmap
};

// Throws "Cannot open file "%s". %s", or "Bitmap image is not valid" for anything but a
// 24-bit uncompressed bitmap whose pixels all lie inside the file.
OpenedBmpFile openBmpFile(const std::string &path);

[[noreturn]] void throwBitmapNotValid();

} // namespace imaging::detail
