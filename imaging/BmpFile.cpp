#include "imaging/BmpFile.h"

#include "imaging/ImagingError.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>

namespace imaging {

namespace {

// The 54 bytes before the pixels: the 14-byte file header and the 40-byte information header.
constexpr std::size_t fileHeaderSize = 14;
constexpr std::uint32_t infoHeaderSize = 40;
constexpr std::size_t headerSize = fileHeaderSize + infoHeaderSize;
constexpr std::uint32_t uncompressed = 0; // BI_RGB

void put16(std::uint8_t *at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t *at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t get16(const std::uint8_t *at)
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint32_t get32(const std::uint8_t *at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8
        | static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The header the writer puts in front of a bitmap of this size (resolution fields 0).
std::array<std::uint8_t, headerSize> makeHeader(int width, int height)
{
    const auto imageSize = Bitmap::strideFor(width) * static_cast<std::size_t>(height);
    std::array<std::uint8_t, headerSize> header{};
    std::uint8_t *at = header.data();
    at[0] = 'B';
    at[1] = 'M';
    put32(at + 2, static_cast<std::uint32_t>(headerSize + imageSize));
    put32(at + 10, headerSize);
    at += fileHeaderSize;
    put32(at, infoHeaderSize);
    put32(at + 4, static_cast<std::uint32_t>(width));
    put32(at + 8, static_cast<std::uint32_t>(height));
    put16(at + 12, 1);  // planes
    put16(at + 14, 24); // bits per pixel
    put32(at + 16, uncompressed);
    put32(at + 20, static_cast<std::uint32_t>(imageSize));
    // Resolution and colour counts stay 0.
    return header;
}

// The layout of a 24-bit uncompressed bitmap whose pixels lie inside a file of fileSize
// bytes; nothing for anything else, so that no later step reads or allocates past what the
// file holds.
std::optional<detail::BmpLayout> parseHeader(std::span<const std::uint8_t, headerSize> header,
                                             std::uint64_t fileSize)
{
    const std::uint8_t *info = header.data() + fileHeaderSize;
    const std::uint64_t pixelOffset = get32(header.data() + 10);
    const std::uint64_t infoSize = get32(info);
    const auto width = static_cast<std::int32_t>(get32(info + 4));
    const auto height = static_cast<std::int32_t>(get32(info + 8));
    if (header[0] != 'B' || header[1] != 'M')
        return std::nullopt;
    // Longer information headers (V4, V5) keep the same first 40 bytes.
    if (infoSize < infoHeaderSize || pixelOffset < fileHeaderSize + infoSize
        || pixelOffset > fileSize)
        return std::nullopt;
    if (get16(info + 12) != 1 || get16(info + 14) != 24 || get32(info + 16) != uncompressed)
        return std::nullopt;
    if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    const int rows = height < 0 ? -height : height;
    // The pixels must lie inside the file, which also bounds what the reader allocates.
    if (static_cast<std::uint64_t>(rows) > (fileSize - pixelOffset) / Bitmap::strideFor(width))
        return std::nullopt;
    return detail::BmpLayout{width, rows, height < 0, pixelOffset};
}

} // namespace

namespace detail {

void throwBitmapNotValid()
{
    throw ImagingError("Bitmap image is not valid");
}

OpenedBmpFile openBmpFile(const files::Place &place)
{
    OpenedBmpFile opened{files::openForReading(place), {}};
    const std::uint64_t size = files::fileSize(opened.file);
    if (size == 0)
        return opened;
    std::array<std::uint8_t, headerSize> header{};
    if (size < header.size() || !files::readExactly(opened.file, 0, header))
        throwBitmapNotValid();
    const auto layout = parseHeader(header, size);
    if (!layout)
        throwBitmapNotValid();
    opened.layout = *layout;
    return opened;
}

BmpRows::BmpRows(OpenedBmpFile bmp)
    : file_(std::move(bmp.file)),
      layout_(bmp.layout),
      stride_(Bitmap::strideFor(layout_.width)),
      strip_(stride_ * stripHeight)
{
}

bool BmpRows::fetch(int top, int count, std::uint8_t **rows) noexcept
{
    if (top < 0 || count <= 0 || count > stripHeight || top + count > layout_.height)
        return false;
    // In a bottom-up file the strip's rows lie in the file in reverse order.
    const int firstStored = layout_.topDown ? top : layout_.height - top - count;
    const std::uint64_t offset = layout_.pixelOffset + static_cast<std::uint64_t>(firstStored) * stride_;
    if (!files::readExactly(file_, offset, std::span(strip_.data(), stride_ * static_cast<std::size_t>(count))))
        return false;
    for (int i = 0; i < count; ++i) {
        const int stored = layout_.topDown ? i : count - 1 - i;
        rows[i] = strip_.data() + static_cast<std::size_t>(stored) * stride_;
    }
    return true;
}

} // namespace detail

// Headers and pixels in one write.
void writeBmpFile(const files::Place &place, const Bitmap &bitmap)
{
    if (bitmap.isEmpty()) {
        files::writeNewFile(place, {});
        return;
    }
    const auto header = makeHeader(bitmap.width(), bitmap.height());
    const std::span<const std::uint8_t> pieces[] = {header, bitmap.pixels()};
    files::writeNewFile(place, pieces);
}

void writeBmpFile(const std::string &path, const Bitmap &bitmap)
{
    writeBmpFile(files::Place::of(path), bitmap);
}

} // namespace imaging
