// The error the capture layer raises, and the rules its text follows: the platform's
// description, at most 255 characters, then its code as " ($<hex>).".
#pragma once

#include <glib.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace capture {

class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Longest description kept from the platform's text, in characters.
inline constexpr std::size_t maxErrorDescription = 255;

// The text made valid UTF-8 (invalid bytes replaced), then cut to at most maxChars code points.
std::string utf8Prefix(const char *text, std::size_t maxChars);

// "<description, at most 255 characters> ($<code in hex>)."
CaptureError platformError(const char *description, unsigned code);
CaptureError platformError(const GError &error);
// GStreamer's own text for one of its error codes, e.g. GST_CORE_ERROR_STATE_CHANGE.
CaptureError platformError(GQuark domain, int code);
// For a state change that failed without the pipeline saying why.
CaptureError stateChangeError();

} // namespace capture
