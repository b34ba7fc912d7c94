// Turns a bitmap file into a JPEG file of quality 90 beside it and deletes the bitmap file.
#pragma once

#include "imaging/FileAccess.h"

#include <string>

// Path ".../name.bmp" gives ".../name.jpg": the last four characters of the file name
// are replaced by ".jpg". The JPEG replaces an earlier one as a whole (files::replaceFile);
// no link at either name is followed. Throws imaging::ImagingError.
void ConvertBmpToJpeg(const std::string &Path);
// The same for a bitmap file in a folder already opened, with the JPEG in that same folder.
void ConvertBmpToJpeg(const imaging::files::Place &Bitmap);

namespace imaging::detail {

// The JPEG file's name: the directory part of the bitmap's path (up to and including the
// last "/"), then the file name with exactly its last four characters removed, then ".jpg".
// Characters are UTF-8 code points; in a name that is not valid UTF-8 they are bytes.
std::string jpegPathFor(const std::string &bitmapPath);

} // namespace imaging::detail
