// Linking the preview chain: camera -> [decoder] -> grabber -> scaler -> video widget's sink.
#pragma once

#include "capture/GstHandle.h"

namespace capture {

// Adds the decoders and converters needed to the bin and links the chain, the picture
// scaled to width x height for the sink. Returns false when something will not link.
bool linkPreviewChain(GstBin *bin, GstElement *source, GstElement *grabber, GstElement *sink,
                      int width, int height);

} // namespace capture
