// Walking and taking apart the elements of a bin.
#pragma once

#include "capture/GstHandle.h"

#include <vector>

namespace capture {

std::vector<GstElementHandle> childrenOf(GstBin *bin);
// Unlinks every linked pad of the element. Throws CaptureError when a link will not come apart.
void unlinkAllPads(GstElement *element);
// Brings the element to NULL and takes it out of the bin. Throws CaptureError on failure.
void removeElement(GstBin *bin, GstElement *element);
// The element's first source pad, or null.
GstPadHandle firstSourcePad(GstElement *element);

} // namespace capture
