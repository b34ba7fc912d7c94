// Times ConvertBmpToJpeg against the cjpeg tool run as a whole process on the same bitmaps.
//   bench_convert CJPEG [REPETITIONS]
// Prints one ROW line per size on stdout (milliseconds, median of the repetitions).
#include "bench/common/Measure.h"
#include "imaging/BmpFile.h"
#include "imaging/ConvertBmpToJpeg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using bench::Clock;
using bench::median;
using bench::millisecondsSince;

// Smooth shading, a few hard-edged shapes and sensor-like noise, the same on every run.
imaging::Bitmap makePhoto(int width, int height)
{
    imaging::Bitmap bitmap(width, height);
    // Fixed so that every run draws the same noise, and not zero, since the xorshift below would
    // then give zero for ever.
    std::uint32_t state = 2463534242u;
    // Shifts and xors on 32 bits, the overflow dropped; the remainder 0 to 16 less 8 gives noise
    // from -8 to 8.
    const auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % 17) - 8;
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = bitmap.scanLine(y);
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            double r = 120 + 90 * std::sin(3.1 * u + 1.3 * v), g = 110 + 70 * std::cos(2.3 * v - u),
                   b = 90 + 80 * u * v;
            const double dx = u - 0.62, dy = v - 0.45;
            // Distances are fractions of each side, so the disc is stretched with the picture: a
            // radius of about 0.173 is some 111 pixels across and 83 down at 640x480.
            if (dx * dx + dy * dy < 0.03) { r = 230; g = 200 - 80 * v; b = 40; } // a bright disc
            if (u > 0.1 && u < 0.3 && v > 0.55 && v < 0.9) { r *= 0.3; g *= 0.35; b *= 0.5; } // a dark box
            // Clamped before the cast, as a double outside a byte's range has no defined
            // conversion.
            const auto clamp = [](double c) { return static_cast<std::uint8_t>(std::clamp(c, 0.0, 255.0)); };
            // Blue, green, red in memory. Each channel draws its own noise, so the order of these
            // three calls is part of the picture.
            row[3 * x] = clamp(b + noise());
            row[3 * x + 1] = clamp(g + noise());
            row[3 * x + 2] = clamp(r + noise());
        }
    }
    return bitmap;
}

// Ends the whole benchmark on a failed run, so that the helper's -1 never enters a median.
double timeCjpeg(const std::string &cjpeg, const std::string &in, const std::string &out)
{
    const double milliseconds = bench::cjpegMilliseconds(cjpeg, in, out);
    if (milliseconds < 0) {
        std::fprintf(stderr, "cjpeg failed\n");
        std::exit(1);
    }
    return milliseconds;
}

std::string contents(const std::filesystem::path &path)
{
    // Stream buffer iterators take the bytes as they are; formatted reading would skip those that
    // look like white space.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CJPEG [REPETITIONS]\n", argv[0]);
        return 2;
    }
    const std::string cjpeg = argv[1];
    // At least one repetition, even for text that atoi reads as 0: the median needs a value to
    // pick.
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    // The process id keeps runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("bench-convert-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string reference = dir / "reference.bmp", ours = dir / "ours.bmp";
    bool identical = true;
    for (const auto &[width, height] : {std::pair{640, 480}, {1280, 720}, {1920, 1080}}) {
        const imaging::Bitmap photo = makePhoto(width, height);
        imaging::writeBmpFile(reference, photo);
        std::vector<double> oursMs, cjpegMs;
        // With 15 repetitions, i runs from -1 to 14: 16 rounds, 15 of them kept.
        for (int i = -1; i < repetitions; ++i) { // the first round warms the caches up
            imaging::writeBmpFile(ours, photo); // the routine deletes it; not timed
            const auto start = Clock::now();
            ConvertBmpToJpeg(ours);
            const double ourTime = millisecondsSince(start);
            const double theirTime = timeCjpeg(cjpeg, reference, dir / "reference.jpg");
            if (i >= 0) {
                oursMs.push_back(ourTime);
                cjpegMs.push_back(theirTime);
            }
        }
        // Compared before the next size overwrites both files; these are the last round's. One
        // difference at any size settles the result.
        identical = identical && contents(dir / "ours.jpg") == contents(dir / "reference.jpg");
        std::fprintf(stderr, "%dx%d: ours %.2f ms, cjpeg %.2f ms (median of %d)\n", width, height,
                     median(oursMs), median(cjpegMs), repetitions);
        std::printf("ROW\tconvert %dx%d\t%.2f\t%.2f\tms\t1.0\n", width, height, median(oursMs),
                    median(cjpegMs));
    }
    std::filesystem::remove_all(dir);
    if (!identical)
        std::fprintf(stderr, "the JPEG files differ from cjpeg's\n");
    // The rows are printed by now, so differing files show only in the message and the exit code.
    return identical ? 0 : 1;
}
