// Reading and writing 24-bit uncompressed BMP files (no colour table).
// A file of length 0 stands for an empty bitmap, both ways.
#pragma once

#include "Bitmap.h"

#include <string>

namespace imaging {

// Throws ImagingError: "Cannot open file "%s". %s" or "Bitmap image is not valid".
Bitmap readBmpFile(const std::string &path);

// Creates or replaces the file. Throws ImagingError: "Cannot create file "%s". %s",
// or an error naming the file when the write fails or falls short.
void writeBmpFile(const std::string &path, const Bitmap &bitmap);

} // namespace imaging
