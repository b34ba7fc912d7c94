/*
 * Turns GLib and GStreamer errors into CaptureError, each overload ending in the one that trims
 * the description and appends the code in hex.
 */
#include "capture/CaptureError.h"

#include "capture/GstHandle.h"

#include <cstdio>

namespace capture {

std::string utf8Prefix(const char *text, std::size_t maxChars)
{
    // No text gives an empty prefix, so code 10 alone reads " ($a).".
    if (!text)
        return {};
    const GCharPtr valid(g_utf8_make_valid(text, -1));
    const glong length = g_utf8_strlen(valid.get(), -1);
    if (static_cast<std::size_t>(length) <= maxChars)
        return valid.get();
    // Cuts by code points, not bytes, so a multibyte character is never split.
    const GCharPtr cut(g_utf8_substring(valid.get(), 0, static_cast<glong>(maxChars)));
    return cut.get();
}

CaptureError platformError(const char *description, unsigned code)
{
    // Ample: eight hex digits at most, five other characters and the terminator take 14.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " ($%x).", code);
    return CaptureError(utf8Prefix(description, maxErrorDescription) + suffix);
}

CaptureError platformError(const GError &error)
{
    return platformError(error.message, static_cast<unsigned>(error.code));
}

CaptureError platformError(GQuark domain, int code)
{
    const GCharPtr text(gst_error_get_message(domain, code));
    return platformError(text.get(), static_cast<unsigned>(code));
}

CaptureError stateChangeError()
{
    return platformError(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE);
}

} // namespace capture
