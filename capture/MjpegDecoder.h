// Decoding one MJPEG frame with libjpeg-turbo: whole for a snapshot, or scaled down in the DCT
// for the preview, which needs only a few hundred pixels across. No Qt, no GStreamer.
#pragma once

#include "capture/FrameSize.h"

#include <array>
#include <cstdint>
#include <span>

namespace capture::mjpeg {

// The frame's size at the smallest of the scales 1/8, 1/4 and 1/2 that still covers `least`
// (the full size when none does), for a frame of `full` pixels.
FrameSize previewSize(FrameSize full, FrameSize least);

// Decodes the frame at previewSize(its size, least) into 32-bit BGRx rows: a frame of another
// size than its camera's mode shows as it is. Frames without
// Huffman tables (as many webcams send them) decode with the standard tables. False unless the
// whole frame decoded: no JPEG frame at all, or one that libjpeg would have to mend (cut
// short, damaged), whose rows may then have been written in part.
bool decodePreview(std::span<const std::uint8_t> frame, FrameSize least, const RowsFor &rows);

// Decodes the whole frame into 24-bit BGR rows of its own size; false unless it decodes whole,
// as for the preview.
bool decodeWhole(std::span<const std::uint8_t> frame, const RowsFor &rows);

// How a frame's components are sampled, as the planar decoder writes them: one grey plane, R, G
// and B, or Y, Cb and Cr with the colour planes at full size, half the width, or half each way.
enum class Sampling { grey, rgb, yuv444, yuv422, yuv420 };

// The planes the planar decoder asks for: the frame's size and sampling, and the first
// component's plane rounded up to whole MCUs (`padded`), which libjpeg writes whole; each
// colour plane is that in its own samples (half the width for 4:2:2...).
struct PlanesWanted {
    FrameSize size;
    FrameSize padded;
    Sampling sampling;
};
// Each component's rows, in the frame's order (Y, Cb, Cr or R, G, B).
using PlanesFor = std::function<std::array<Rows, 3>(const PlanesWanted &)>;

// Decodes the whole frame into its components' own planes, neither upsampled nor converted to
// RGB: for a preview that reduces the frame first and converts only the small picture. Takes
// frames of grey, of RGB or YCbCr sampled 4:4:4, and of YCbCr 4:2:2 or 4:2:0, as webcams and
// encoders send them; false, with no planes asked for, for any other. False, as for the others,
// unless the frame decodes whole.
bool decodePlanes(std::span<const std::uint8_t> frame, const PlanesFor &planes);

// Every decoder refuses a frame whose header claims more than largestCameraFrame, before it
// decodes anything, whatever the caps it came under said.

} // namespace capture::mjpeg
