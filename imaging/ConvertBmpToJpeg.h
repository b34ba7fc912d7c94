// Turns a bitmap file into a JPEG file of quality 90 beside it and deletes the bitmap file.
#pragma once

#include <string>

// Path ".../name.bmp" gives ".../name.jpg": the last four characters of the file name
// are replaced by ".jpg". Throws imaging::ImagingError.
void ConvertBmpToJpeg(const std::string &Path);
