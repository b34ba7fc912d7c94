// The error raised by the capture layer; what() is the text shown to the user.
#pragma once

#include <stdexcept>

namespace capture {

class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace capture
