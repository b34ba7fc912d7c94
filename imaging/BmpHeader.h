// The 54 bytes before the pixels of a 24-bit BMP file: the 14-byte file header and the
// 40-byte information header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace imaging::detail {

inline constexpr std::size_t bmpHeaderSize = 54;

// The header the writer puts in front of a bitmap of this size (resolution fields 0).
std::array<std::uint8_t, bmpHeaderSize> makeBmpHeader(int width, int height);

// Where a readable bitmap's pixels are, as a file's headers give it.
struct BmpLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    std::uint64_t pixelOffset = 0;
};

// The layout of a 24-bit uncompressed bitmap whose pixels lie inside a file of fileSize
// bytes; nothing for anything else.
std::optional<BmpLayout> parseBmpHeader(std::span<const std::uint8_t, bmpHeaderSize> header,
                                        std::uint64_t fileSize);

} // namespace imaging::detail
