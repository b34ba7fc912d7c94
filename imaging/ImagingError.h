// The error raised by the bitmap and JPEG file code; its what() is the text shown to the user.
#pragma once

#include <stdexcept>

namespace imaging {

class ImagingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace imaging
