// The name of the JPEG file that a bitmap file is converted into.
#include "imaging/JpegPath.h"

namespace imaging::detail {

std::string jpegPathFor(const std::string &bitmapPath)
{
    const std::size_t slash = bitmapPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t nameLength = bitmapPath.size() - nameStart;
    // Always four characters, whatever the extension was; a shorter name goes entirely.
    const std::size_t kept = nameLength > 4 ? nameLength - 4 : 0;
    return bitmapPath.substr(0, nameStart + kept) + ".jpg";
}

} // namespace imaging::detail
