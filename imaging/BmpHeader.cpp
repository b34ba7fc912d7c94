// The 54 bytes before the pixels of a 24-bit BMP file: writing them, and checking them
// so that no later step reads or allocates past what the file holds.
#include "imaging/BmpHeader.h"

#include "imaging/Bitmap.h"

#include <limits>

namespace imaging::detail {

namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::uint32_t infoHeaderSize = 40;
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

} // namespace

std::array<std::uint8_t, bmpHeaderSize> makeBmpHeader(int width, int height)
{
    const auto imageSize = Bitmap::strideFor(width) * static_cast<std::size_t>(height);
    std::array<std::uint8_t, bmpHeaderSize> header{};
    std::uint8_t *at = header.data();
    at[0] = 'B';
    at[1] = 'M';
    put32(at + 2, static_cast<std::uint32_t>(bmpHeaderSize + imageSize));
    put32(at + 10, bmpHeaderSize);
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

std::optional<BmpLayout> parseBmpHeader(std::span<const std::uint8_t, bmpHeaderSize> header,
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
    return BmpLayout{width, rows, height < 0, pixelOffset};
}

} // namespace imaging::detail
