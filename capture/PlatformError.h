// The errors of the media platform as the user sees them: its description, then the code.
#pragma once

#include "capture/CaptureError.h"

#include <glib.h>

namespace capture {

// Longest description kept from the platform's text, in characters.
inline constexpr std::size_t maxErrorDescription = 255;

// "<description, at most 255 characters> ($<code in hex>)."
CaptureError platformError(const char *description, unsigned code);
CaptureError platformError(const GError &error);
// For a state change that failed without the pipeline saying why.
CaptureError stateChangeError();

} // namespace capture
