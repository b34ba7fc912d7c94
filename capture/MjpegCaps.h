// Whether a sample's caps are MJPEG: the grabber and the video area keep such frames as the
// camera sent them and decode them with the MJPEG decoder.
#pragma once

#include <gst/gst.h>

namespace capture {

inline bool isJpeg(GstCaps *caps)
{
    return gst_caps_get_size(caps) > 0 && gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg");
}

} // namespace capture
