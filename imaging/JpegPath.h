// The name of the JPEG file that a bitmap file is converted into.
#pragma once

#include <string>

namespace imaging::detail {

// The directory part of the path (up to and including the last "/"), then the file name
// with exactly its last four characters removed, then ".jpg".
std::string jpegPathFor(const std::string &bitmapPath);

} // namespace imaging::detail
