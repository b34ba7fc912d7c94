#include "imaging/ConvertBmpToJpeg.h"

#include "imaging/BmpFile.h"
#include "imaging/JpegEncoder.h"

#include <string_view>

#include <unistd.h>

namespace imaging::detail {

namespace {

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence text starts with; 0 when it starts with none
// (overlong forms, surrogates and code points past U+10FFFF are not well-formed).
std::size_t sequenceLength(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // what the second byte may be
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(text[i]))
            return 0;
    }
    return length;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text.substr(at));
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// How many bytes of the name are left when its last `count` characters go; none when it
// has no more than that.
std::size_t keptBytes(std::string_view name, std::size_t count)
{
    if (!isValidUtf8(name))
        return name.size() > count ? name.size() - count : 0;
    std::size_t end = name.size();
    for (std::size_t i = 0; i < count && end > 0; ++i) {
        do
            --end;
        while (end > 0 && isContinuation(name[end]));
    }
    return end;
}

} // namespace

std::string jpegPathFor(const std::string &bitmapPath)
{
    const std::size_t slash = bitmapPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Always four characters, whatever the extension was; a shorter name goes entirely.
    const std::size_t kept = keptBytes(std::string_view(bitmapPath).substr(nameStart), 4);
    return bitmapPath.substr(0, nameStart + kept) + ".jpg";
}

} // namespace imaging::detail

void ConvertBmpToJpeg(const std::string &Path)
{
    ConvertBmpToJpeg(imaging::files::Place::of(Path));
}

void ConvertBmpToJpeg(const imaging::files::Place &Bitmap)
{
    using namespace imaging;
    using namespace imaging::detail;
    // Headers checked here; the pixels are read while encoding, a strip at a time, from the
    // open file, which keeps them after the name is gone.
    OpenedBmpFile bmp = openBmpFile(Bitmap);
    files::removeFile(Bitmap); // whether the bitmap file went is not examined
    // The rule applies to the name; the shown path follows it.
    const files::Place jpeg{Bitmap.folder, jpegPathFor(Bitmap.name), jpegPathFor(Bitmap.shown)};
    if (bmp.layout.width == 0) {
        files::replaceFile(jpeg, {});
        return;
    }
    BmpRows rows(std::move(bmp));
    // Encoded before the file is touched, so a compressor error leaves an earlier JPEG whole.
    const JpegBuffer encoded = encodeJpeg(rows);
    const std::span<const std::uint8_t> pieces[] = {encoded.bytes()};
    files::replaceFile(jpeg, pieces);
}
