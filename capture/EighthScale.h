// A baseline JPEG frame decoded at 1/8 scale from its DC coefficients alone, or at 1/4 from
// those and the first AC coefficients. At those scales libjpeg still walks every coefficient's
// code through its general decoder, and on a 4K webcam frame that walk is nearly all of the
// preview's cost; this one skips the other AC codes whole, with a table that gives the bits and
// the steps of every code lying whole in the next 12 bits, with its value bits. No Qt, no GStreamer.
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

// The same frames at 1/4 scale, into rows of libjpeg's size at that scale: each block's four
// samples the means of its quarters, from its DC and lowest AC coefficients, the other codes
// stepped over as at 1/8. Not libjpeg's bytes (its 2x2 transform reads 25 coefficients a
// block, and all 64 are decoded on the way), but its picture within the rounding of the
// coefficients left out; refuses what the 1/8 decoder refuses.
bool decodeQuarterScale(const jpeg_decompress_struct &header, const RowsFor &rows);

} // namespace capture::mjpeg
