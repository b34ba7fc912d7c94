// Turns a bitmap file into a JPEG file of quality 90 beside it and deletes the bitmap file.
#pragma once

#include <string>

// Path ".../name.bmp" gives ".../name.jpg": the last four characters of the file name
// are replaced by ".jpg". Throws imaging::ImagingError.
void ConvertBmpToJpeg(const std::string &Path);

namespace imaging::detail {

// The JPEG file's name: the directory part of the bitmap's path (up to and including the
// last "/"), then the file name with exactly its last four characters removed, then ".jpg".
// Characters are UTF-8 code points; in a name that is not valid UTF-8 they are bytes.
std::string jpegPathFor(const std::string &bitmapPath);

} // namespace imaging::detail
