// The emulated webcams' description: the models' mode tables and the variable's parser.
#include "Webcams.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace webcams {
namespace {

// Turns a description string into a list of emulated webcams. parse cuts the text at ';' into
// cameras and at ',' into words; the first word picks a model, whose formats come from table,
// sizeOf and intervalOf, and option applies the later words in written order. Options overwrite
// what the model and the position set, so of two equal keys the last one wins. The first word that
// cannot be read stops the parsing with an error text. fromEnvironment runs this once for the
// process and gives no cameras at all if there was an error.
Interval intervalOf(double fps)
{
    // In thousandths, reduced: 7.5 fps is 2/15 s, as uvcvideo reports it.
    const auto rate = static_cast<std::uint32_t>(std::lround(fps * 1000));
    // 7.5 fps gives rate 7500 and divisor 500, hence 2/15; 30 fps gives 30000 and 1000, hence
    // 1/30.
    const std::uint32_t divisor = std::gcd(1000u, rate);
    return {1000 / divisor, rate / divisor};
}

// A size whose fastest rate is `fps`, with every slower rate of the ladder below it.
FrameSize sizeOf(std::uint32_t width, std::uint32_t height, double fps, const std::vector<double> &ladder)
{
    FrameSize size{width, height, {}};
    // The ladder's order is kept, so the intervals come out fastest first only because the models
    // write their ladders in falling order. A rate below the whole ladder would leave the size
    // without intervals.
    for (double rate : ladder)
        if (rate <= fps)
            size.intervals.push_back(intervalOf(rate));
    return size;
}

// One size of a model. Only the raw rate varies by row; table gives MJPEG its fixed 30.
struct Row {
    std::uint32_t width, height;
    double yuyvFps; // 0: not offered raw
};

// A table as webcams publish it: raw rates falling with the size, MJPEG at full rate throughout.
std::vector<FormatTable> table(const std::vector<Row> &rows, const std::vector<double> &ladder)
{
    FormatTable yuyv{PixelFormat::Yuyv, {}};
    FormatTable mjpeg{PixelFormat::Mjpeg, {}};
    for (const Row &row : rows) {
        // A row with 0 is left out of YUYV but still gets its MJPEG size.
        if (row.yuyvFps > 0)
            yuyv.sizes.push_back(sizeOf(row.width, row.height, row.yuyvFps, ladder));
        // In the 1080p model, 1920x1080 has the raw rate 5 and so one YUYV interval, while here it
        // gets all seven steps of the ladder.
        mjpeg.sizes.push_back(sizeOf(row.width, row.height, 30, ladder));
    }
    return {yuyv, mjpeg};
}

std::vector<FormatTable> model1080p()
{
    // Sizes are published in row order, not sorted, so 640x480 comes first. 1600x896 at 7.5 gets
    // two raw intervals, 2/15 and 1/5.
    return table({{640, 480, 30},   {160, 90, 30},   {160, 120, 30},  {176, 144, 30},  {320, 180, 30},
                  {320, 240, 30},   {352, 288, 30},  {432, 240, 30},  {640, 360, 30},  {800, 448, 30},
                  {800, 600, 24},   {864, 480, 24},  {960, 720, 15},  {1024, 576, 15}, {1280, 720, 10},
                  {1600, 896, 7.5}, {1920, 1080, 5}},
                 {30, 24, 20, 15, 10, 7.5, 5});
}

std::vector<FormatTable> model720p()
{
    // A row's rate has to be a step of this ladder to be offered itself: 752x416 needs the 25
    // here, and then gets 25, 20, 15, 10 and 5.
    return table({{640, 480, 30},  {160, 120, 30},  {176, 144, 30},  {320, 176, 30},  {320, 240, 30},
                  {352, 288, 30},  {432, 240, 30},  {544, 288, 30},  {640, 360, 30},  {752, 416, 25},
                  {800, 448, 20},  {800, 600, 20},  {864, 480, 20},  {960, 544, 15},  {960, 720, 10},
                  {1024, 576, 10}, {1184, 656, 10}, {1280, 720, 10}},
                 {30, 25, 20, 15, 10, 5});
}

std::vector<FormatTable> model4k()
{
    // Without the closing 2 in the ladder the two largest sizes would have YUYV entries with no
    // interval.
    return table({{640, 480, 30}, {1280, 720, 30}, {1920, 1080, 5}, {2560, 1440, 2}, {3840, 2160, 2}},
                 {30, 24, 20, 15, 10, 5, 2});
}

struct Colour {
    std::uint8_t red, green, blue;
};
constexpr Colour positionColours[] = {
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

// The parts are views into the text, which must outlive them. Empty parts are kept, "a,,b" giving
// three, and an empty text gives one empty part, so the result has at least one element and parse
// can call front().
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // At the last part end is npos; the length is then far too large and substr cuts it to
        // what is left.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Accepts a text only if the number fills it: "", "12x" and " 12" are refused, and so are a
// negative or too large number for an unsigned value. After "12x" the value has been written all
// the same, so callers use it only on true.
template <typename T>
bool number(std::string_view text, T &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool colour(std::string_view text, Webcam &camera)
{
    const std::vector<std::string_view> parts = split(text, ':');
    unsigned channel[3];
    if (parts.size() != 3)
        return false;
    // The range is checked before the narrowing below, which would turn 256 into 0. The camera is
    // not touched until all three channels are good.
    for (int i = 0; i < 3; ++i)
        if (!number(parts[i], channel[i]) || channel[i] > 255)
            return false;
    camera.red = static_cast<std::uint8_t>(channel[0]);
    camera.green = static_cast<std::uint8_t>(channel[1]);
    camera.blue = static_cast<std::uint8_t>(channel[2]);
    return true;
}

// "YUYV:640x480@30+MJPG:1280x720@30": each mode at that one rate.
bool modes(std::string_view text, Webcam &camera)
{
    // The model's own table is dropped, not extended.
    camera.formats.clear();
    for (std::string_view mode : split(text, '+')) {
        // In "MJPG:1280x720@30" the marks are at 4, 9 and 13, so the width is the 4 characters
        // from 5 and the height the 3 from 10. The order check keeps these lengths from wrapping
        // below zero.
        const std::size_t colon = mode.find(':'), cross = mode.find('x'), at = mode.find('@');
        if (colon == std::string_view::npos || cross == std::string_view::npos || at == std::string_view::npos
            || !(colon < cross && cross < at))
            return false;
        const std::string_view name = mode.substr(0, colon);
        PixelFormat format;
        if (name == "YUYV")
            format = PixelFormat::Yuyv;
        else if (name == "MJPG")
            format = PixelFormat::Mjpeg;
        else
            return false;
        FrameSize size;
        // strtod needs a terminated string, and a view into the description goes on into the next
        // mode or option.
        const std::string rate(mode.substr(at + 1));
        char *end = nullptr;
        const double fps = std::strtod(rate.c_str(), &end);
        // An empty rate reads as 0 and fails the range check, which is written negated so that
        // "nan" fails it too. Odd widths are refused because YUYV stores pixels in pairs.
        if (!number(mode.substr(colon + 1, cross - colon - 1), size.width)
            || !number(mode.substr(cross + 1, at - cross - 1), size.height) || size.width == 0
            || size.height == 0 || size.width % 2 != 0 || *end != '\0' || !(fps > 0 && fps <= 240))
            return false;
        size.intervals.push_back(intervalOf(fps));
        // Modes of one format share a table, in the order the formats are first named. The pointer
        // is looked up anew for each mode, as emplace_back may move the tables.
        FormatTable *table = nullptr;
        for (FormatTable &existing : camera.formats)
            if (existing.format == format)
                table = &existing;
        if (!table)
            table = &camera.formats.emplace_back(FormatTable{format, {}});
        table->sizes.push_back(size);
    }
    return !camera.formats.empty();
}

bool count(std::string_view value, unsigned &out) { return number(value, out); }

// Applies one word to the camera; false for an unknown key, a value where none belongs ("busy=1")
// or a missing or unreadable one ("stall", "stall=x").
bool option(std::string_view word, Webcam &camera)
{
    const std::size_t equals = word.find('=');
    // Without '=' the length is npos and the key is the whole word.
    const std::string_view key = word.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
    const bool hasValue = equals != std::string_view::npos;
    Faults &faults = camera.faults;
    unsigned n = 0;
    if (key == "name" && hasValue && !value.empty()) {
        camera.name = std::string(value);
    } else if (key == "colour" && hasValue) {
        return colour(value, camera);
    } else if (key == "content" && (value == "picture" || value == "solid")) {
        camera.content = value == "picture" ? Content::Picture : Content::Solid;
    } else if (key == "modes" && hasValue) {
        return modes(value, camera);
    } else if (key == "busy" && !hasValue) {
        faults.busy = true;
    } else if (key == "denied" && !hasValue) {
        faults.denied = true;
    } else if (key == "nohuffman" && !hasValue) {
        faults.noHuffman = true;
    } else if (key == "unplug" && count(value, n)) {
        // An optional keeps unplug=0 apart from no unplug at all; stall works the same way.
        faults.unplugAfter = n;
    } else if (key == "stall" && count(value, n)) {
        faults.stallAfter = n;
    } else if (key == "slow" && count(value, n)) {
        faults.slowFirstMs = n;
    } else if (key == "truncated" && count(value, n)) {
        faults.truncatedFrames = n;
    } else if (key == "empty" && count(value, n)) {
        faults.emptyFrames = n;
    } else {
        return false;
    }
    return true;
}

} // namespace

Parsed parse(std::string_view description)
{
    Parsed parsed;
    // split would give one empty entry here, which would be reported as an unknown model.
    if (description.empty())
        return parsed;
    for (std::string_view entry : split(description, ';')) {
        const std::vector<std::string_view> words = split(entry, ',');
        Webcam camera;
        const std::string_view model = words.front();
        if (model == "1080p") {
            camera.name = "USB Webcam 1080p";
            camera.formats = model1080p();
        } else if (model == "720p") {
            camera.name = "USB Webcam 720p";
            camera.formats = model720p();
        } else if (model == "4k") {
            camera.name = "USB Webcam 4K";
            camera.formats = model4k();
        } else {
            // Cameras read before the bad entry stay in the result, so a caller has to look at
            // error first.
            parsed.error = "unknown webcam model '" + std::string(model) + "' (1080p, 720p or 4k)";
            return parsed;
        }
        // The count of cameras so far is this one's position; the seventh gets red again (6 % 6 =
        // 0). It is set before the options so that colour= can replace it.
        const Colour colour = positionColours[parsed.cameras.size() % std::size(positionColours)];
        camera.red = colour.red;
        camera.green = colour.green;
        camera.blue = colour.blue;
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (!option(words[i], camera)) {
                parsed.error = "cannot read '" + std::string(words[i]) + "' of webcam " + std::string(model);
                return parsed;
            }
        }
        parsed.cameras.push_back(std::move(camera));
    }
    return parsed;
}

// The variable is read at the first call only; later changes to it have no effect. The static's
// initialisation is thread-safe, so concurrent first callers get the same list.
const std::vector<Webcam> &fromEnvironment()
{
    // Never destroyed: streaming clocks may still read it while the process exits.
    static const std::vector<Webcam> *const cameras = [] {
        const char *text = std::getenv("EMULATED_WEBCAMS");
        Parsed parsed = parse(text ? text : "");
        if (!parsed.error.empty()) {
            std::fprintf(stderr, "EMULATED_WEBCAMS: %s\n", parsed.error.c_str());
            return new std::vector<Webcam>();
        }
        return new std::vector<Webcam>(std::move(parsed.cameras));
    }();
    return *cameras;
}

} // namespace webcams
