// A baseline JPEG frame decoded at 1/8 scale from its DC coefficients alone. At that scale
// libjpeg still walks every coefficient's code through its general decoder, and on a 4K webcam
// frame that walk is nearly all of the preview's cost; this one skips the AC codes whole, with a
// table that gives each code's length and its value bits' together. No Qt, no GStreamer.
#pragma once

#include "capture/FrameSize.h"

#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

namespace capture::mjpeg {

// For a frame whose header libjpeg has read (jpeg_read_header from memory, nothing more): decodes
// the scan that follows into 32-bit BGRx rows at 1/8 scale, byte for byte as libjpeg does at
// that scale with plain upsampling. Takes one-scan baseline frames of 8-bit grey, or of YCbCr
// sampled 4:4:4 or 4:2:2, as webcams send them; false, with no row asked for, for any other, or
// for data libjpeg would have to mend (a code no table has, a frame cut short, a restart
// marker out of place), which libjpeg then decodes as it does.
bool decodeEighthScale(const jpeg_decompress_struct &header, const RowsFor &rows);

} // namespace capture::mjpeg
