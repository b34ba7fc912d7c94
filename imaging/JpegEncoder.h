// Encoding a bitmap as a baseline JPEG of quality 90 in memory, with libjpeg.
#pragma once

#include "imaging/BmpFile.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>

namespace imaging::detail {

struct FreeBytes {
    void operator()(unsigned char *data) const { std::free(data); }
};
// Bytes allocated with malloc, the way libjpeg's memory destination works with them.
using MallocBytes = std::unique_ptr<unsigned char, FreeBytes>;

// The encoded file.
class JpegBuffer {
public:
    JpegBuffer(MallocBytes data, std::size_t size) : data_(std::move(data)), size_(size) {}

    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }

private:
    MallocBytes data_;
    std::size_t size_;
};

// The JPEG file's bytes for a non-empty bitmap; the same bytes as
// "cjpeg -quality 90 -baseline -dct float" gives. Throws ImagingError: "JPEG error #%d", or
// "Bitmap image is not valid" when the rows cannot be read after all.
JpegBuffer encodeJpeg(BmpRows &rows);

} // namespace imaging::detail
