// What screen readers are told the window's two pictures are.
#pragma once

namespace accessibility {

// The live picture and the still are pictures (AT-SPI's "image"), not the bare "filler" Qt
// reports for a widget of its own; once for the run, before they are first asked about.
void presentPicturesAsGraphics();

} // namespace accessibility
