// Prints the emulated webcams of EMULATED_WEBCAMS for the runner that lays out their device
// nodes, sysfs folders and udev records: one line a camera, "INDEX<TAB>NAME".
#include "Webcams.h"

#include <cstdio>
#include <cstdlib>

int main()
{
    const char *text = std::getenv("EMULATED_WEBCAMS");
    const webcams::Parsed parsed = webcams::parse(text ? text : "");
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "EMULATED_WEBCAMS: %s\n", parsed.error.c_str());
        return 1;
    }
    for (std::size_t i = 0; i < parsed.cameras.size(); ++i)
        std::printf("%zu\t%s\n", i, parsed.cameras[i].name.c_str());
    return 0;
}
