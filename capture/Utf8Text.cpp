// Cutting text to a number of Unicode characters without splitting a UTF-8 sequence.
#include "capture/Utf8Text.h"

#include "capture/GstHandle.h"

namespace capture {

std::string utf8Prefix(const char *text, std::size_t maxChars)
{
    if (!text)
        return {};
    const GCharPtr valid(g_utf8_make_valid(text, -1));
    const glong length = g_utf8_strlen(valid.get(), -1);
    if (static_cast<std::size_t>(length) <= maxChars)
        return valid.get();
    const GCharPtr cut(g_utf8_substring(valid.get(), 0, static_cast<glong>(maxChars)));
    return cut.get();
}

} // namespace capture
