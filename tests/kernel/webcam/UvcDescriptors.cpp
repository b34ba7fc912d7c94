// The webcam's USB and UVC descriptors, laid out from the cameras' mode tables.
#include "UvcDescriptors.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace uvcgadget {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Descriptor fields are little-endian, so the low byte goes first: 0x0110 is laid out as 10 01.
// Bits above the sixteenth are dropped without notice.
void put16(Bytes &out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, which keeps all four bytes little-endian: 48,000,000 (0x02dc6c00) becomes 00 6c
// dc 02.
void put32(Bytes &out, std::uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

constexpr std::uint8_t csInterface = 0x24;
constexpr std::uint8_t videoClass = 0x0e;
constexpr unsigned uvcVersion = 0x0110;
constexpr std::uint32_t clockHz = 48'000'000;
constexpr std::uint8_t cameraTerminal = 1;
constexpr std::uint8_t streamingTerminal = 2;

// dummy_hcd's device side: bulk IN endpoints by the number in their name.
struct Endpoint {
    std::string_view file;
    std::uint8_t address;
};
// deviceFor gives camera i entry i, so the size of this table is also the limit on cameras. In an
// address, 0x80 marks the IN direction and the low bits are the endpoint's number: 0x8b is
// endpoint 11.
constexpr std::array<Endpoint, 3> bulkInEndpoints{{{"ep1in-bulk", 0x81}, {"ep6in-bulk", 0x86}, {"ep11in-bulk", 0x8b}}};

// YUY2's GUID, as the uncompressed format descriptor names it.
constexpr std::array<std::uint8_t, 16> yuy2Guid{'Y', 'U', 'Y', '2', 0x00, 0x00, 0x10, 0x00,
                                                0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// Relies on modesOf numbering formats upwards from 1 without gaps, so that the last mode carries
// the highest index.
std::size_t formatCount(const Function &function)
{
    return function.modes.empty() ? 0 : function.modes.back().formatIndex;
}

void interfaceDescriptor(Bytes &out, std::uint8_t number, std::uint8_t endpoints, std::uint8_t subclass,
                         std::uint8_t name)
{
    out.insert(out.end(), {9, 4, number, 0, endpoints, videoClass, subclass, 0, name});
}

void controlInterface(Bytes &out, const Function &function, std::uint8_t name)
{
    interfaceDescriptor(out, function.controlInterface, 0, 0x01, name);
    // Each length must equal the bytes pushed for its descriptor below. Their sum, 40, is the
    // total the header announces; it leaves out the 9 bytes of the standard interface descriptor
    // before it.
    constexpr unsigned headerBytes = 13, cameraBytes = 18, outputBytes = 9;
    out.insert(out.end(), {headerBytes, csInterface, 0x01});
    put16(out, uvcVersion);
    put16(out, headerBytes + cameraBytes + outputBytes);
    put32(out, clockHz);
    out.insert(out.end(), {1, function.streamingInterface});
    // The camera terminal, with no controls of its own: uvcvideo asks nothing of it.
    out.insert(out.end(), {cameraBytes, csInterface, 0x02, cameraTerminal});
    put16(out, 0x0201);
    // The 3 is the size of the control bitmap, and the three zeros after it are that bitmap with
    // no bit set.
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0});
    out.insert(out.end(), {outputBytes, csInterface, 0x03, streamingTerminal});
    put16(out, 0x0101);
    // The middle byte is the source: the streaming terminal takes its video straight from the
    // camera terminal, with no unit between.
    out.insert(out.end(), {0, cameraTerminal, 0});
}

void frameDescriptor(Bytes &out, const Mode &mode)
{
    const std::uint32_t interval = mode.interval100ns();
    // The division needs an interval that isn't zero and yields whole frames per second. 640x480
    // at interval 333333 gives 307,200 * 16 * 30 = 147,456,000 bits per second.
    const std::uint32_t bitRate = mode.width * mode.height * 16 * (10'000'000 / interval);
    out.insert(out.end(), {30, csInterface, static_cast<std::uint8_t>(mode.format == webcams::PixelFormat::Yuyv ? 0x05 : 0x07),
                           mode.frameIndex, 0});
    put16(out, mode.width);
    put16(out, mode.height);
    put32(out, bitRate);
    put32(out, bitRate);
    // The same figure negotiated() puts in dwMaxVideoFrameSize, so descriptor and probe agree on
    // the frame's size.
    put32(out, mode.maxFrameBytes());
    put32(out, interval);
    // One discrete interval follows, the same as the default above it. That makes the length 26 +
    // 4 * 1 = 30; a second interval would need 4 bytes more.
    out.push_back(1);
    put32(out, interval);
}

void formatDescriptor(Bytes &out, webcams::PixelFormat format, std::uint8_t index, std::uint8_t frames)
{
    if (format == webcams::PixelFormat::Yuyv) {
        out.insert(out.end(), {27, csInterface, 0x04, index, frames});
        out.insert(out.end(), yuy2Guid.begin(), yuy2Guid.end());
        // 16 bits per pixel, then frame 1 as the default, which is also the frame negotiated()
        // falls back to within a format.
        out.insert(out.end(), {16, 1, 0, 0, 0, 0});
    } else {
        out.insert(out.end(), {11, csInterface, 0x06, index, frames, 0, 1, 0, 0, 0, 0});
    }
}

void streamingInterface(Bytes &out, const Function &function, Speed speed)
{
    interfaceDescriptor(out, function.streamingInterface, 1, 0x02, 0);
    const std::size_t headerAt = out.size();
    const auto formats = static_cast<std::uint8_t>(formatCount(function));
    // 13 fixed bytes and one control byte per format, the zeros inserted after them.
    out.insert(out.end(), {static_cast<std::uint8_t>(13 + formats), csInterface, 0x01, formats});
    put16(out, 0); // the total, filled in below
    out.insert(out.end(), {function.endpointAddress, 0, streamingTerminal, 0, 0, 0, 1});
    out.insert(out.end(), formats, 0);
    for (std::uint8_t format = 1; format <= formats; ++format) {
        // Always finds a mode, because modesOf gives each index up to the count at least one;
        // first is dereferenced on that ground.
        auto first = std::find_if(function.modes.begin(), function.modes.end(),
                                  [&](const Mode &m) { return m.formatIndex == format; });
        const auto frames = static_cast<std::uint8_t>(std::count_if(
            function.modes.begin(), function.modes.end(), [&](const Mode &m) { return m.formatIndex == format; }));
        formatDescriptor(out, first->format, format, frames);
        for (const Mode &mode : function.modes)
            if (mode.formatIndex == format)
                frameDescriptor(out, mode);
    }
    // Taken before the endpoint descriptor is added: the total covers the class-specific header,
    // formats and frames only.
    const std::size_t total = out.size() - headerAt;
    out[headerAt + 4] = static_cast<std::uint8_t>(total);
    out[headerAt + 5] = static_cast<std::uint8_t>(total >> 8);
    out.insert(out.end(), {7, 5, function.endpointAddress, 0x02});
    // The packet sizes must match those endpointSetup in Gadget.cpp writes for this endpoint.
    put16(out, speed == Speed::High ? 512 : 64);
    out.push_back(0);
}

// The modes of a table, formats in its order; `cut`: each format's first and largest size only.
std::vector<Mode> modesOf(const webcams::Webcam &camera, bool cut)
{
    std::vector<Mode> modes;
    std::uint8_t formatIndex = 0;
    for (const webcams::FormatTable &table : camera.formats) {
        if (table.sizes.empty())
            continue;
        // Counted only after empty tables are skipped, so the indexes stay without gaps.
        ++formatIndex;
        std::vector<webcams::FrameSize> sizes = table.sizes;
        if (cut && sizes.size() > 2) {
            auto largest = std::max_element(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) {
                return std::uint64_t(a.width) * a.height < std::uint64_t(b.width) * b.height;
            });
            // The braces copy both sizes before the assignment replaces the vector that largest
            // points into.
            sizes = {sizes.front(), *largest};
        }
        // Frames are numbered from 1 within each format: two sizes, then three, give 1/1, 1/2,
        // 2/1, 2/2, 2/3. A mode takes its size's first interval, so that list must not be empty.
        std::uint8_t frameIndex = 0;
        for (const webcams::FrameSize &size : sizes)
            modes.push_back({table.format, size.width, size.height, size.intervals.front(), formatIndex, ++frameIndex});
    }
    return modes;
}

// Must agree with Device::string, which serves camera names from index 4. A lone camera gets 0, no
// name, as the product string already carries it.
std::uint8_t functionName(const Device &device, std::size_t index)
{
    return device.functions.size() > 1 ? static_cast<std::uint8_t>(4 + index) : 0;
}

} // namespace

std::uint32_t Mode::interval100ns() const
{
    // Multiplied in 64 bits, since 10,000,000 * 1001 is beyond 32. The result is cut, not rounded:
    // 1/30 gives 333333.
    return static_cast<std::uint32_t>(std::uint64_t(10'000'000) * interval.numerator / interval.denominator);
}

std::uint32_t Mode::maxFrameBytes() const { return width * height * 2; }

// Null for a pair the camera lacks, which negotiated() answers with a fallback. The pointer is
// into modes and lasts only while that vector is unchanged.
const Mode *Function::mode(std::uint8_t formatIndex, std::uint8_t frameIndex) const
{
    for (const Mode &m : modes)
        if (m.formatIndex == formatIndex && m.frameIndex == frameIndex)
            return &m;
    return nullptr;
}

std::vector<std::uint8_t> Device::configuration(Speed speed) const
{
    // The zeros at bytes 2 and 3 hold the total length's place until everything is laid out. 250
    // counts units of 2 mA, so 500 mA.
    Bytes out{9, 2, 0, 0, static_cast<std::uint8_t>(2 * functions.size()), 1, 0, 0x80, 250};
    for (std::size_t i = 0; i < functions.size(); ++i) {
        controlInterface(out, functions[i], functionName(*this, i));
        streamingInterface(out, functions[i], speed);
    }
    out[2] = static_cast<std::uint8_t>(out.size());
    out[3] = static_cast<std::uint8_t>(out.size() >> 8);
    return out;
}

std::vector<std::uint8_t> Device::deviceDescriptor() const
{
    // Class 0: each interface says its own; pid.codes' test vendor, as the emulated webcams.
    Bytes out{18, 1};
    put16(out, 0x0200);
    out.insert(out.end(), {0, 0, 0, 64});
    put16(out, 0x1209);
    // The product number varies with the count of cameras: 0x0a01 for one, 0x0a03 for three.
    put16(out, 0x0a00 + static_cast<unsigned>(functions.size()));
    put16(out, 0x0100);
    // String indexes for maker, product and serial number, as Device::string answers them, then
    // the number of configurations.
    out.insert(out.end(), {1, 2, 3, 1});
    return out;
}

// An empty result means there is no such string, and Gadget::standardRequest then stalls the
// request.
std::vector<std::uint8_t> Device::string(std::uint8_t index) const
{
    std::string text;
    if (index == 0)
        return {4, 3, 0x09, 0x04}; // US English
    if (index == 1)
        text = "Test Webcams";
    else if (index == 2)
        text = functions.size() == 1 ? functions.front().camera->name : "USB Webcams";
    else if (index == 3)
        text = "UVCG" + std::to_string(functions.size());
    else if (index >= 4 && index - 4u < functions.size() && functions.size() > 1)
        text = functions[index - 4u].camera->name;
    else
        return {};
    // The length must fit one byte: 126 characters make 254, while 127 would make 256 and wrap to
    // 0.
    text.resize(std::min<std::size_t>(text.size(), 126));
    Bytes out{static_cast<std::uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text)
        put16(out, static_cast<unsigned char>(c)); // Latin-1 as UTF-16
    return out;
}

std::vector<std::uint8_t> Device::gadgetfsSetup() const
{
    Bytes out(4, 0); // tag 0: configurations, then the device descriptor
    // gadgetfs expects the full-speed configuration before the high-speed one, and the device
    // descriptor last.
    for (Speed speed : {Speed::Full, Speed::High}) {
        const Bytes config = configuration(speed);
        out.insert(out.end(), config.begin(), config.end());
    }
    const Bytes device = deviceDescriptor();
    out.insert(out.end(), device.begin(), device.end());
    return out;
}

// The functions keep pointers into cameras, so that vector must outlive the device and not be
// resized. On failure, error is set and functions is empty.
Device deviceFor(const std::vector<webcams::Webcam> &cameras)
{
    Device device;
    if (cameras.empty() || cameras.size() > bulkInEndpoints.size()) {
        device.error = "give one to " + std::to_string(bulkInEndpoints.size()) + " cameras";
        return device;
    }
    // The first pass keeps all the sizes; the second, cut, runs only if that configuration is too
    // long.
    for (bool cut : {false, true}) {
        device.functions.clear();
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            Function function;
            function.camera = &cameras[i];
            function.modes = modesOf(cameras[i], cut);
            // Camera i takes interfaces 2i and 2i + 1, so the numbers run from 0 without gaps, as
            // the configuration's count of two per function requires.
            function.controlInterface = static_cast<std::uint8_t>(2 * i);
            function.streamingInterface = static_cast<std::uint8_t>(2 * i + 1);
            function.endpointAddress = bulkInEndpoints[i].address;
            function.endpointFile = std::string(bulkInEndpoints[i].file);
            device.functions.push_back(std::move(function));
        }
        // Measuring one speed is enough: the other differs only in the packet size's value, not in
        // length.
        if (device.configuration(Speed::High).size() <= maxConfigurationBytes)
            return device;
    }
    device.error = "the descriptors take " + std::to_string(device.configuration(Speed::High).size())
                   + " bytes even with each format's first and largest size, and gadgetfs answers with at most "
                   + std::to_string(maxConfigurationBytes) + ": give fewer modes (modes=...)";
    // Cleared only now, because the message above still measures the cut functions.
    device.functions.clear();
    return device;
}

} // namespace uvcgadget
