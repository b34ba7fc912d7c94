// A BMP file opened and its headers checked, before any of its pixels is read.
#include "imaging/OpenBmpFile.h"

#include "imaging/ImagingError.h"

namespace imaging::detail {

OpenedBmpFile openBmpFile(const std::string &path)
{
    OpenedBmpFile opened{openForReading(path), {}};
    const std::uint64_t size = fileSize(opened.file);
    if (size == 0)
        return opened;
    std::array<std::uint8_t, bmpHeaderSize> header{};
    if (size < header.size() || !readExactly(opened.file, 0, header))
        throwBitmapNotValid();
    const auto layout = parseBmpHeader(header, size);
    if (!layout)
        throwBitmapNotValid();
    opened.layout = *layout;
    return opened;
}

void throwBitmapNotValid()
{
    throw ImagingError("Bitmap image is not valid");
}

} // namespace imaging::detail
