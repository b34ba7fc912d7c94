// The errors of the media platform as the user sees them: its description, then the code.
#include "capture/PlatformError.h"

#include "capture/GstHandle.h"
#include "capture/Utf8Text.h"

#include <cstdio>

namespace capture {

CaptureError platformError(const char *description, unsigned code)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " ($%x).", code);
    return CaptureError(utf8Prefix(description, maxErrorDescription) + suffix);
}

CaptureError platformError(const GError &error)
{
    return platformError(error.message, static_cast<unsigned>(error.code));
}

CaptureError stateChangeError()
{
    const GCharPtr text(gst_error_get_message(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE));
    return platformError(text.get(), GST_CORE_ERROR_STATE_CHANGE);
}

} // namespace capture
