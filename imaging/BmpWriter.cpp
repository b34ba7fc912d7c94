// Writing a bitmap as a 24-bit uncompressed BMP file, headers and pixels in one write.
#include "imaging/BmpFile.h"

#include "imaging/BmpHeader.h"
#include "imaging/FileIo.h"

namespace imaging {

void writeBmpFile(const std::string &path, const Bitmap &bitmap)
{
    detail::FileHandle file = detail::createFile(path);
    if (bitmap.isEmpty()) {
        detail::writeAndClose(std::move(file), path, {});
        return;
    }
    const auto header = detail::makeBmpHeader(bitmap.width(), bitmap.height());
    const std::span<const std::uint8_t> pieces[] = {header, bitmap.pixels()};
    detail::writeAndClose(std::move(file), path, pieces);
}

} // namespace imaging
