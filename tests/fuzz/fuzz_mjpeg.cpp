// libFuzzer target: the 1/8 scale decoder on whatever a camera could send. Its rule, checked on
// each input: a frame it takes, libjpeg also decodes at 1/8 scale, to the same bytes.
#include "support/EighthScaleReference.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> frame(data, size);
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
