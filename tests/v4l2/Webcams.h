// The emulated USB webcams: their mode tables, picture and faults, read from EMULATED_WEBCAMS.
//
//   EMULATED_WEBCAMS="MODEL[,OPTION...][;MODEL[,OPTION...]...]"
//
// One camera an entry; the Nth entry (from 0) is /dev/videoN. MODEL is a published mode table:
//   1080p  a common 1080p webcam: YUYV 640x480 at 30 up to 1920x1080 at 5, MJPG up to 1920x1080 at 30
//   720p   a common 720p webcam: YUYV 640x480 at 30 up to 1280x720 at 10, MJPG up to 1280x720 at 30
//   4k     a 4K webcam: YUYV up to 3840x2160 at 2, MJPG up to 3840x2160 at 30
// OPTIONs:
//   name=TEXT            the card name (VIDIOC_QUERYCAP, sysfs, udev); a model's own otherwise
//   colour=R:G:B         the solid colour of every frame (red, green, blue, ... by position)
//   content=picture      frames of picture content (shapes, gradients, fine texture) instead
//   modes=F:WxH@R+...    a table of one's own instead of the model's (F: YUYV or MJPG; R: fps)
//   busy                 another program streams: open works, S_FMT, REQBUFS, STREAMON: EBUSY
//   denied               open fails with EACCES
//   unplug=N             unplugged after N frames: POLLERR and POLLHUP, then ENODEV, and the
//                        device gone from /dev, sysfs and udev
//   stall=N              no frame after the Nth, and no error
//   slow=MS              the first frame comes MS milliseconds after STREAMON
//   nohuffman            MJPEG frames without their Huffman tables (DHT)
//   truncated=N          the first N frames cut short
//   empty=N              the first N buffers come back with bytesused 0
// Shared by the preloaded library and the runner's layout tool; no GStreamer, no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webcams {

enum class PixelFormat { Yuyv, Mjpeg };

// A frame interval in seconds, as a fraction (1/30, 2/15 for 7.5 fps).
struct Interval {
    std::uint32_t numerator = 1;
    std::uint32_t denominator = 30;
};

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Interval> intervals; // fastest first, as uvcvideo lists them
};

struct FormatTable {
    PixelFormat format = PixelFormat::Yuyv;
    std::vector<FrameSize> sizes;
};

enum class Content { Solid, Picture };

struct Faults {
    bool busy = false;
    bool denied = false;
    bool noHuffman = false;
    std::optional<unsigned> unplugAfter;
    std::optional<unsigned> stallAfter;
    unsigned slowFirstMs = 0;
    unsigned truncatedFrames = 0;
    unsigned emptyFrames = 0;
};

struct Webcam {
    std::string name;
    std::uint8_t red = 0, green = 0, blue = 0;
    Content content = Content::Solid;
    std::vector<FormatTable> formats;
    Faults faults;
};

// The cameras EMULATED_WEBCAMS describes, or an error text for a description it cannot read.
struct Parsed {
    std::vector<Webcam> cameras;
    std::string error;
};
Parsed parse(std::string_view description);

// The cameras of the environment, parsed once; none when the variable is unset or wrong (the
// error is written to stderr once).
const std::vector<Webcam> &fromEnvironment();

} // namespace webcams
