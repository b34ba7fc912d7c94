// Cutting text to a number of Unicode characters without splitting a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <string>

namespace capture {

// The text made valid UTF-8 (invalid bytes replaced), then cut to at most maxChars code points.
std::string utf8Prefix(const char *text, std::size_t maxChars);

} // namespace capture
