// Decoding one MJPEG frame with libjpeg-turbo: whole for a snapshot, or scaled down in the DCT
// for the preview, which needs only a few hundred pixels across. No Qt, no GStreamer.
#pragma once

#include "capture/FrameSize.h"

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

// Either decoder refuses a frame whose header claims more than largestCameraFrame, before it
// decodes anything, whatever the caps it came under said.

} // namespace capture::mjpeg
