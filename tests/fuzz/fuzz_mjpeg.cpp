// libFuzzer target: the 1/8 and 1/4 scale decoder on whatever a camera could send. Its rules,
// checked on each input: a frame it takes at 1/8, libjpeg also decodes at 1/8 scale, to the
// same bytes; a frame it takes at 1/4, libjpeg decodes whole at 1/4 scale, to a picture of the
// same size.
#include "support/EighthScaleReference.h"

#include <cstdio>
#include <cstdlib>

namespace {

void checkQuarter(std::span<const std::uint8_t> frame)
{
    const std::optional<reference::Picture> ours = reference::ownQuarter(frame);
    if (!ours)
        return;
    const std::optional<reference::Picture> theirs = reference::libjpegQuarter(frame);
    if (!theirs) {
        std::fprintf(stderr, "taken at 1/4 scale, but libjpeg gives it up\n");
        std::abort();
    }
    if (theirs->size != ours->size) {
        std::fprintf(stderr, "%dx%d at 1/4 scale: not libjpeg's size\n", ours->size.width, ours->size.height);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> frame(data, size);
    checkQuarter(frame);
    const std::optional<reference::Picture> ours = reference::ownEighth(frame);
    if (!ours)
        return 0;
    const std::optional<reference::Picture> theirs = reference::libjpegEighth(frame);
    if (!theirs) {
        std::fprintf(stderr, "taken at 1/8 scale, but libjpeg gives it up\n");
        std::abort();
    }
    if (theirs->size != ours->size || theirs->bytes != ours->bytes) {
        std::fprintf(stderr, "%dx%d at 1/8 scale: not libjpeg's bytes\n", ours->size.width, ours->size.height);
        std::abort();
    }
    return 0;
}
