#include "capture/EighthScale.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace capture::mjpeg {
namespace {

// Codes up to this long are read with one look-up, longer ones (rare) length by length.
constexpr int lookupBits = 12;
constexpr int maxCodeLength = 16;

// The tables a frame without any get, as libjpeg's encoder sets them by default (webcams leave
// them out); libjpeg's decoder takes the same ones for table slots 0 and 1.
struct StandardTables {
    StandardTables()
    {
        jpeg_compress_struct info{};
        jpeg_error_mgr error{};
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        info.in_color_space = JCS_YCbCr;
        info.input_components = 3;
        jpeg_set_defaults(&info); // cannot fail for these settings
        for (int slot = 0; slot < 2; ++slot) {
            dc[slot] = *info.dc_huff_tbl_ptrs[slot];
            ac[slot] = *info.ac_huff_tbl_ptrs[slot];
        }
        jpeg_destroy_compress(&info);
    }
    JHUFF_TBL dc[2];
    JHUFF_TBL ac[2];
};

const JHUFF_TBL *tableOrStandard(JHUFF_TBL *const (&slots)[NUM_HUFF_TBLS], int slot, bool dc)
{
    if (slot < 0 || slot >= NUM_HUFF_TBLS)
        return nullptr;
    if (slots[slot])
        return slots[slot];
    static const StandardTables standard;
    return slot < 2 ? (dc ? &standard.dc[slot] : &standard.ac[slot]) : nullptr;
}

// A decoded code, packed: the bits it takes with its value's (bits 0 to 5, so that a shift by the
// whole entry takes them), its own length (6 to 10), its symbol (11 up).
int packedCode(int length, int symbol, bool dc)
{
    const int size = dc ? symbol : symbol & 15;
    return (length + size) | length << 6 | symbol << 11;
}
int totalBits(int coded) { return coded & 63; }
int lengthOf(int coded) { return (coded >> 6) & 31; }
int symbolOf(int coded) { return coded >> 11; }

// A Huffman table made ready for decoding: JPEG's canonical codes, with a look-up by the next
// lookupBits bits for the codes no longer than that.
class HuffmanCode {
public:
    // False for a table libjpeg refuses too (more than 256 codes, a length full to its last
    // code, a DC difference wider than 15 bits), or for an AC coefficient wider than the 10 bits
    // of 8-bit samples, which libjpeg reads as it comes.
    bool build(const JHUFF_TBL &table, bool dc)
    {
        int count = 0;
        for (int length = 1; length <= maxCodeLength; ++length)
            count += table.bits[length];
        if (count > 256)
            return false;
        std::copy_n(table.huffval, count, symbols_.begin());
        dc_ = dc;
        lookUp_.fill(0);
        int code = 0;
        int index = 0;
        for (int length = 1; length <= maxCodeLength; ++length) {
            const int codes = table.bits[length];
            // Checked before the look-up is filled, which a length full to its last code would
            // overrun.
            if (codes && code + codes >= (1 << length))
                return false;
            valueOffset_[length] = index - code;
            for (int i = 0; i < codes; ++i, ++code, ++index) {
                const int symbol = symbols_[static_cast<std::size_t>(index)];
                if (dc ? symbol > 15 : (symbol & 15) > 10)
                    return false;
                if (length <= lookupBits) {
                    const int shift = lookupBits - length;
                    std::fill_n(lookUp_.begin() + (code << shift), 1 << shift,
                                static_cast<std::uint32_t>(packedCode(length, symbol, dc)));
                }
            }
            maxCode_[length] = codes ? code - 1 : -1;
            code <<= 1;
        }
        return true;
    }

    // The next code (at the top of `bits`), packed; 0 for a code longer than lookupBits.
    int lookUp(std::uint64_t bits) const { return static_cast<int>(lookUp_[bits >> (64 - lookupBits)]); }
    int lookUpIndex(unsigned index) const { return static_cast<int>(lookUp_[index]); }

    // The same for any code, looked up or not; 0 for a code the table does not have.
    int decode(std::uint64_t bits) const
    {
        if (const int entry = lookUp(bits))
            return entry;
        for (int length = lookupBits + 1; length <= maxCodeLength; ++length) {
            const int code = static_cast<int>(bits >> (64 - length));
            if (code <= maxCode_[length])
                return packedCode(length, symbols_[static_cast<std::size_t>(code + valueOffset_[length])], dc_);
        }
        return 0;
    }

private:
    std::array<std::uint32_t, 1 << lookupBits> lookUp_{};
    std::array<std::uint8_t, 256> symbols_{};
    bool dc_ = false;
    std::array<int, maxCodeLength + 1> maxCode_{};
    std::array<int, maxCodeLength + 1> valueOffset_{};
};

// AC codes decoded only to be stepped over: an entry gives the bits that the codes lying whole
// within the next lookupBits bits take with their values (codes that short are most of them),
// how far along the block they move, and whether the last of them ends the block; and the same
// for the first code alone, for a block that ends among them without an end-of-block code.
// Entry fields from bit 0: all's bits (6, so that a shift by the entry takes them), all's step
// (7), whether they end the block (1), the first's bits (6), the first's step (7).
class AcSkipTable {
public:
    static constexpr int endOfBlock = 64;

    void build(const HuffmanCode &code)
    {
        for (unsigned index = 0; index < entries_.size(); ++index) {
            const int first = code.lookUpIndex(index);
            if (!first) {
                entries_[index] = 0;
                continue;
            }
            unsigned bits = 0;
            int step = 0;
            bool ends = false;
            for (int coded = first; coded && !ends && bits + bitsOf(coded) <= lookupBits;
                 coded = code.lookUpIndex((index << bits) & ((1u << lookupBits) - 1))) {
                bits += bitsOf(coded);
                ends = stepOf(coded) == endOfBlock;
                step = std::min(step + (ends ? 0 : stepOf(coded)), endOfBlock);
            }
            // A first code longer than the look-up with its value stands alone.
            entries_[index] = bits ? group(bits, step, ends) | (single(first) & ~firstMask) : single(first);
        }
    }

    // The entry for the next codes; 0 for a code longer than lookupBits.
    std::uint32_t lookUp(std::uint64_t bits) const { return entries_[bits >> (64 - lookupBits)]; }

    // An entry for one code, packed as HuffmanCode gives it.
    static std::uint32_t single(int coded)
    {
        const int step = stepOf(coded);
        const bool ends = step == endOfBlock;
        const std::uint32_t first = bitsOf(coded) | static_cast<std::uint32_t>(step) << 6;
        return group(bitsOf(coded), ends ? 0 : step, ends) | first << 14;
    }

    static unsigned allBits(std::uint32_t entry) { return entry & 63; }
    static int allStep(std::uint32_t entry) { return static_cast<int>((entry >> 6) & 127); }
    static bool endsBlock(std::uint32_t entry) { return (entry >> 13) & 1; }
    static unsigned firstBits(std::uint32_t entry) { return (entry >> 14) & 63; }
    static int firstStep(std::uint32_t entry) { return static_cast<int>((entry >> 20) & 127); }

private:
    static constexpr std::uint32_t firstMask = (1u << 14) - 1;

    static std::uint32_t group(unsigned bits, int step, bool ends)
    {
        return bits | static_cast<std::uint32_t>(step) << 6 | static_cast<std::uint32_t>(ends) << 13;
    }
    // The code's bits with its value's.
    static unsigned bitsOf(int coded) { return static_cast<unsigned>(totalBits(coded)); }
    // How far along the block the code moves: past its run of zeros and its own coefficient; 16
    // for a run of sixteen zeros; to the end for the end of the block.
    static int stepOf(int coded)
    {
        const int symbol = symbolOf(coded);
        const int run = symbol >> 4;
        return symbol & 15 ? run + 1 : run == 15 ? 16 : endOfBlock;
    }

    std::array<std::uint32_t, 1 << lookupBits> entries_{};
};

// Reads the bits of a byte string that has at least 16 bytes after the last one read. The bits
// ahead are kept in a register and topped up from the next whole bytes without a branch; the
// load's address is known a refill ahead, so a code waits on the last one's length, not on memory.
class BitReader {
public:
    explicit BitReader(const std::uint8_t *bytes) : start_(bytes), next_(bytes) {}

    // Makes the next 56 bits or more ready, at the top of bits().
    void refill()
    {
        std::uint64_t word;
        std::memcpy(&word, next_, sizeof word);
        // The bytes overlapping those already held repeat their bits: or-ing them changes nothing.
        bits_ |= __builtin_bswap64(word) >> held_;
        next_ += (63 - held_) >> 3;
        held_ |= 56;
    }
    std::uint64_t bits() const { return bits_; }
    // Takes up to the bits made ready by the last refill.
    void skip(unsigned bits)
    {
        bits_ <<= bits;
        held_ -= bits;
    }
    std::size_t position() const { return static_cast<std::size_t>(next_ - start_) * 8 - held_; }
    // To a byte's first bit.
    void moveTo(std::size_t bit)
    {
        next_ = start_ + bit / 8;
        bits_ = 0;
        held_ = 0;
    }

private:
    const std::uint8_t *start_;
    const std::uint8_t *next_;
    std::uint64_t bits_ = 0;
    unsigned held_ = 0;
};

// A DC difference's value bits as the signed difference (JPEG's EXTEND).
int extend(unsigned bits, int size)
{
    return size && bits < (1u << (size - 1)) ? static_cast<int>(bits) - (1 << size) + 1 : static_cast<int>(bits);
}

// The AC coefficients a 1/4 picture is made of, by their place in the zigzag order: the first
// of each way (1: across, 2: down) and both (4); the others only stepped over.
constexpr int lastLowCoefficient = 4;

// A block's coefficients that its 1/4 picture is made of, quantised, by zigzag place (0: DC),
// and a last slot where any later one read on the way is put.
using LowCoefficients = std::array<int, lastLowCoefficient + 2>;

// Reads the AC codes of a block up to the last low coefficient into `low` (zero where none is
// coded), and gives the place the next code starts at: past the block's end where it ended.
// -1 on a code no table has. A coefficient is stored without a branch on its place: each
// code's step then waits only on the last's.
int readLowCoefficients(BitReader &reader, const HuffmanCode &acCode, LowCoefficients &low)
{
    int k = 1;
    while (k <= lastLowCoefficient) {
        reader.refill();
        const std::uint64_t bits = reader.bits();
        const int coded = acCode.decode(bits);
        if (!coded)
            return -1;
        const unsigned length = static_cast<unsigned>(lengthOf(coded));
        const int symbol = symbolOf(coded);
        const int size = symbol & 15;
        const int value = size ? extend(static_cast<unsigned>((bits << length) >> (64 - size)), size) : 0;
        reader.skip(static_cast<unsigned>(totalBits(coded)));
        if (!size && symbol != 0xf0)
            return DCTSIZE2; // the end of the block
        k += symbol >> 4;
        low[static_cast<std::size_t>(std::min(k, lastLowCoefficient + 1))] = value;
        ++k;
    }
    return k;
}

// Decodes one block: gives its DC difference and steps over its AC codes, reading those of a 1/4
// picture into `low` where it is given; false on a code no table has.
bool decodeBlock(BitReader &reader, const HuffmanCode &dc, const AcSkipTable &ac, const HuffmanCode &acCode,
                 int &difference, LowCoefficients *low)
{
    reader.refill();
    const std::uint64_t bits = reader.bits();
    const int coded = dc.decode(bits);
    if (!coded)
        return false;
    // A code of up to 16 bits and a size of up to 15: within the 56 made ready.
    const int length = lengthOf(coded);
    const int size = symbolOf(coded);
    difference = size ? extend(static_cast<unsigned>((bits << length) >> (64 - size)), size) : 0;
    reader.skip(static_cast<unsigned>(totalBits(coded)));
    int k = 1;
    if (low) {
        *low = {};
        k = readLowCoefficients(reader, acCode, *low);
        if (k < 0)
            return false;
        if (k >= DCTSIZE2)
            return true;
    }
    // An entry takes at most 26 bits (a code with its value): one refill holds two.
    for (;;) {
        reader.refill();
        for (int entries = 0; entries < 2; ++entries) {
            std::uint32_t entry = ac.lookUp(reader.bits());
            if (!entry) {
                const int coded = acCode.decode(reader.bits()); // a code longer than the look-up's
                if (!coded)
                    return false;
                entry = AcSkipTable::single(coded);
            }
            const int after = k + AcSkipTable::allStep(entry);
            if (after < 64) {
                reader.skip(AcSkipTable::allBits(entry));
                if (AcSkipTable::endsBlock(entry))
                    return true;
                k = after;
                continue;
            }
            // The block's last coefficient lies among the codes: what follows it is the next
            // block's, so the first code alone.
            reader.skip(AcSkipTable::firstBits(entry));
            k += AcSkipTable::firstStep(entry);
            if (k >= 64)
                return true;
        }
    }
}

struct Component {
    int h = 1;
    int v = 1;
    int quantisedDc = 0; // the quantisation table's first entry, as libjpeg multiplies by it
    LowCoefficients quantisedLow{}; // the steps of the low coefficients, by zigzag place
    HuffmanCode dc;
    HuffmanCode ac;
    AcSkipTable acSkip;
    // One sample per block at 1/8, two by two at 1/4, row by row over the whole MCUs.
    std::vector<std::uint8_t> samples;
    int stride = 0;
    int predictor = 0;
};

// One block's sample at 1/8 scale, as libjpeg's 1x1 inverse DCT gives it: the dequantised DC over
// 8, rounded, about the centre, kept to the sample range (wrapping as libjpeg's table does).
std::uint8_t blockSample(int coefficient, int quantisedDc)
{
    int value = ((coefficient * quantisedDc + 4) >> 3) & 1023;
    if (value >= 512)
        value -= 1024;
    return static_cast<std::uint8_t>(std::clamp(value + 128, 0, 255));
}

// One block's 2x2 samples at 1/4 scale: the mean of each quarter of the block, from its DC and
// lowest AC coefficients (the odd ones above them, which libjpeg's transform also reads, are
// small and coarsely quantised in a webcam's frame: 49.8 dB from libjpeg's picture), about the
// centre, kept to the sample range. In fixed point of 13 bits: the DC over 8; a first
// coefficient's basis function, at 1/(4 sqrt 2) x 0.6407 over a half (the mean of its cosine
// there), 0.1133; both ways' at 0.3204 squared, 0.1026.
void writeQuarterBlock(int dc, const LowCoefficients &coefficients, const LowCoefficients &steps, std::uint8_t *top,
                       int stride)
{
    constexpr long dcWeight = 1024, firstWeight = 928, bothWeight = 841, half = 1 << 12;
    const long mean = dcWeight * dc * steps[0] + half;
    const long across = firstWeight * coefficients[1] * steps[1];
    const long down = firstWeight * coefficients[2] * steps[2];
    const long both = bothWeight * coefficients[4] * steps[4];
    const auto sample = [](long value) { return static_cast<std::uint8_t>(std::clamp(128 + (value >> 13), 0L, 255L)); };
    top[0] = sample(mean + across + down + both);
    top[1] = sample(mean - across + down - both);
    top[stride] = sample(mean + across - down - both);
    top[stride + 1] = sample(mean - across - down + both);
}

// The most an MCU's codes can take (four blocks, each a DC code and 63 AC codes of at most 16
// bits with 15 value bits), and the reader's look-ahead: zeros after the data, so that a reader
// checked after each MCU never reads beyond them.
constexpr std::size_t padding = (4 * 64 * (16 + 15) + 7) / 8 + 16;

// The entropy-coded data of the scan without its stuffed zeros, and where each restart marker
// stood in it; it ends at the first other marker, or with the frame.
struct ScanData {
    std::vector<std::uint8_t> bytes; // followed by `padding` zeros
    std::size_t dataSize = 0;
    struct Restart {
        std::size_t at;
        int number;
    };
    std::vector<Restart> restarts;
    std::uint8_t endMarker = 0; // the marker after the data; 0 when the frame ends first
};

// Fills `scan` afresh; its buffers are kept from frame to frame, as fresh pages for a megabyte
// of data at each frame cost more than the copy.
void unstuff(const std::uint8_t *data, std::size_t size, ScanData &scan)
{
    scan.bytes.clear();
    scan.restarts.clear();
    scan.endMarker = 0;
    scan.bytes.reserve(size + padding);
    const std::uint8_t *at = data;
    const std::uint8_t *const end = data + size;
    while (at < end) {
        const auto *mark = static_cast<const std::uint8_t *>(std::memchr(at, 0xff, static_cast<std::size_t>(end - at)));
        scan.bytes.insert(scan.bytes.end(), at, mark ? mark : end);
        if (!mark)
            break;
        at = mark + 1;
        while (at < end && *at == 0xff) // fill bytes before a marker
            ++at;
        if (at == end)
            break;
        const std::uint8_t code = *at++;
        if (code == 0) {
            scan.bytes.push_back(0xff);
        } else if (code >= 0xd0 && code <= 0xd7) {
            scan.restarts.push_back({scan.bytes.size(), code - 0xd0});
        } else {
            scan.endMarker = code;
            break;
        }
    }
    scan.dataSize = scan.bytes.size();
    scan.bytes.insert(scan.bytes.end(), padding, 0);
}

// The YCbCr to RGB arithmetic of libjpeg, table for table.
struct ColourTables {
    ColourTables()
    {
        constexpr int scaleBits = 16;
        constexpr long half = 1L << (scaleBits - 1);
        const auto fix = [](double x) { return static_cast<long>(x * (1L << scaleBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const long x = i - 128;
            crToRed[i] = static_cast<int>((fix(1.40200) * x + half) >> scaleBits);
            cbToBlue[i] = static_cast<int>((fix(1.77200) * x + half) >> scaleBits);
            crToGreen[i] = -fix(0.71414) * x;
            cbToGreen[i] = -fix(0.34414) * x + half;
        }
    }
    int crToRed[256];
    int cbToBlue[256];
    long crToGreen[256];
    long cbToGreen[256];
};

std::uint8_t clampSample(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

void writeColourRows(const std::vector<Component> &components, FrameSize size, Rows rows)
{
    static const ColourTables tables;
    const Component &luma = components[0];
    const Component &cb = components[1];
    const Component &cr = components[2];
    const int chromaShift = luma.h == 2 ? 1 : 0;
    std::uint8_t *row = rows.first;
    for (int y = 0; y < size.height; ++y, row += rows.stride) {
        const std::uint8_t *lumaRow = luma.samples.data() + static_cast<std::size_t>(y) * luma.stride;
        const std::uint8_t *cbRow = cb.samples.data() + static_cast<std::size_t>(y) * cb.stride;
        const std::uint8_t *crRow = cr.samples.data() + static_cast<std::size_t>(y) * cr.stride;
        std::uint8_t *pixel = row;
        for (int x = 0; x < size.width; ++x, pixel += 4) {
            const int yValue = lumaRow[x];
            const int blue = cbRow[x >> chromaShift];
            const int red = crRow[x >> chromaShift];
            pixel[0] = clampSample(yValue + tables.cbToBlue[blue]);
            pixel[1] = clampSample(yValue + static_cast<int>((tables.cbToGreen[blue] + tables.crToGreen[red]) >> 16));
            pixel[2] = clampSample(yValue + tables.crToRed[red]);
            pixel[3] = 0xff;
        }
    }
}

void writeGreyRows(const Component &grey, FrameSize size, Rows rows)
{
    std::uint8_t *row = rows.first;
    for (int y = 0; y < size.height; ++y, row += rows.stride) {
        const std::uint8_t *samples = grey.samples.data() + static_cast<std::size_t>(y) * grey.stride;
        for (int x = 0; x < size.width; ++x) {
            std::memset(row + 4 * x, samples[x], 3);
            row[4 * x + 3] = 0xff;
        }
    }
}

int roundedUp(long a, long b)
{
    return static_cast<int>((a + b - 1) / b);
}

// Whether the frame is one this decoder takes, and its components made ready, in scan order.
bool prepare(const jpeg_decompress_struct &header, std::vector<Component> &components)
{
    const int count = header.num_components;
    if (header.progressive_mode || header.arith_code || header.data_precision != 8 || header.comps_in_scan != count
        || header.Ss != 0 || header.Se != DCTSIZE2 - 1 || header.Ah != 0 || header.Al != 0
        || header.image_width == 0 || header.image_height == 0)
        return false;
    if (!(count == 1 && header.jpeg_color_space == JCS_GRAYSCALE)
        && !(count == 3 && header.jpeg_color_space == JCS_YCbCr))
        return false;
    components.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const jpeg_component_info *info = header.cur_comp_info[i];
        // The colour arithmetic takes the components in the frame's order; the scan's must match.
        if (!info || info != &header.comp_info[i] || info->quant_tbl_no < 0 || info->quant_tbl_no >= NUM_QUANT_TBLS)
            return false;
        const JQUANT_TBL *quantisation = header.quant_tbl_ptrs[info->quant_tbl_no];
        const JHUFF_TBL *dc = tableOrStandard(header.dc_huff_tbl_ptrs, info->dc_tbl_no, true);
        const JHUFF_TBL *ac = tableOrStandard(header.ac_huff_tbl_ptrs, info->ac_tbl_no, false);
        Component &component = components[static_cast<std::size_t>(i)];
        if (!quantisation || !dc || !ac || !component.dc.build(*dc, true) || !component.ac.build(*ac, false))
            return false;
        component.acSkip.build(component.ac);
        component.h = info->h_samp_factor;
        component.v = info->v_samp_factor;
        // libjpeg multiplies by the entry as a 16-bit signed number.
        component.quantisedDc = static_cast<std::int16_t>(quantisation->quantval[0]);
        // The low coefficients' steps, at their natural places: 0, 1 (across), 8 (down), 9.
        component.quantisedLow = {quantisation->quantval[0], quantisation->quantval[1], quantisation->quantval[8], 0,
                                  quantisation->quantval[9]};
    }
    if (count == 1) {
        components[0].h = components[0].v = 1; // one component's scan has one block to an MCU
        return true;
    }
    const bool sampled444 = components[0].h == 1 && components[0].v == 1;
    const bool sampled422 = components[0].h == 2 && components[0].v == 1;
    return (sampled444 || sampled422) && components[1].h == 1 && components[1].v == 1 && components[2].h == 1
           && components[2].v == 1;
}

// Where the data of restart interval `segment` ends, or the scan's when it has no intervals (any
// marker ends that, a restart marker too); -1 when the interval's marker is missing or out of
// turn.
long segmentEnd(const ScanData &scan, bool intervals, std::size_t segment, bool last)
{
    if (!intervals)
        return static_cast<long>(scan.restarts.empty() ? scan.dataSize : scan.restarts[0].at);
    if (segment < scan.restarts.size()) {
        const ScanData::Restart &restart = scan.restarts[segment];
        return last || restart.number == static_cast<int>(segment % 8) ? static_cast<long>(restart.at) : -1;
    }
    return last ? static_cast<long>(scan.dataSize) : -1;
}

// Decodes one MCU's blocks into the components' samples, `side` by `side` a block; false on a
// code no table has.
bool decodeMcu(BitReader &reader, std::vector<Component> &components, int column, int row, int side)
{
    LowCoefficients low;
    for (Component &component : components) {
        for (int by = 0; by < component.v; ++by) {
            std::uint8_t *samples = component.samples.data()
                                    + static_cast<std::size_t>((row * component.v + by) * side) * component.stride
                                    + static_cast<std::size_t>(column * component.h * side);
            for (int bx = 0; bx < component.h; ++bx) {
                int difference;
                if (!decodeBlock(reader, component.dc, component.acSkip, component.ac, difference,
                                 side == 1 ? nullptr : &low))
                    return false;
                // libjpeg keeps the sum in an int, wrapping, and the coefficient in 16 bits.
                component.predictor = static_cast<int>(static_cast<unsigned>(component.predictor)
                                                       + static_cast<unsigned>(difference));
                const std::int16_t dc = static_cast<std::int16_t>(component.predictor);
                if (side == 1)
                    samples[bx] = blockSample(dc, component.quantisedDc);
                else
                    writeQuarterBlock(dc, low, component.quantisedLow, samples + 2 * bx, component.stride);
            }
        }
    }
    return true;
}

// Decodes every MCU into the components' samples; false where libjpeg would have
// to mend the data.
bool decodeScan(const jpeg_decompress_struct &header, std::vector<Component> &components, FrameSize mcus, int side)
{
    thread_local ScanData scan;
    unstuff(header.src->next_input_byte, header.src->bytes_in_buffer, scan);
    // After the scan, libjpeg reads on to the end of the image, and gives up the frame on a
    // marker it does not know: only a frame that ends (or whose data ends) there is this one's.
    constexpr std::uint8_t endOfImage = 0xd9;
    if (scan.endMarker != 0 && scan.endMarker != endOfImage)
        return false;
    const long total = static_cast<long>(mcus.width) * mcus.height;
    // Every block takes two bits at least: a header that claims more blocks than the data could
    // hold (a frame cut short, or a corrupt size) is libjpeg's to mend, before any memory is taken.
    long blocksPerMcu = 0;
    for (const Component &component : components)
        blocksPerMcu += component.h * component.v;
    if (static_cast<double>(scan.dataSize) * 8 < 2.0 * static_cast<double>(total) * static_cast<double>(blocksPerMcu))
        return false;
    for (Component &component : components) {
        component.stride = mcus.width * component.h * side;
        component.samples.assign(static_cast<std::size_t>(component.stride) * mcus.height * component.v * side, 0);
    }
    const bool intervals = header.restart_interval != 0;
    const long interval = intervals ? static_cast<long>(header.restart_interval) : total;
    BitReader reader(scan.bytes.data());
    long mcu = 0;
    for (std::size_t segment = 0; mcu < total; ++segment) {
        const long segmentDone = std::min(total, mcu + interval);
        const long end = segmentEnd(scan, intervals, segment, segmentDone == total);
        if (end < 0)
            return false;
        const std::size_t endBit = static_cast<std::size_t>(end) * 8;
        for (Component &component : components)
            component.predictor = 0;
        for (; mcu < segmentDone; ++mcu) {
            if (!decodeMcu(reader, components, static_cast<int>(mcu % mcus.width), static_cast<int>(mcu / mcus.width),
                           side))
                return false;
            // Checked at each MCU, so that the reader never goes further than the padding.
            if (reader.position() > endBit)
                return false; // the data ran out: libjpeg would go on with zeros
        }
        reader.moveTo(endBit); // an interval starts on a byte of its own
    }
    return true;
}

} // namespace

namespace {

// Decodes at 1/8 (a sample a block: `side` 1) or 1/4 (two by two: `side` 2).
bool decodeReduced(const jpeg_decompress_struct &header, int side, const RowsFor &rows)
{
    std::vector<Component> components;
    if (!header.src || !prepare(header, components))
        return false;
    const FrameSize blocks{roundedUp(header.image_width, 8), roundedUp(header.image_height, 8)};
    const int hMax = components[0].h;
    const FrameSize mcus = components.size() == 1 ? blocks : FrameSize{roundedUp(header.image_width, 8L * hMax), blocks.height};
    const FrameSize size{roundedUp(header.image_width, 8 / side), roundedUp(header.image_height, 8 / side)};
    if (!decodeScan(header, components, mcus, side))
        return false;
    const Rows target = rows(size);
    if (!target.first)
        return false;
    if (components.size() == 1)
        writeGreyRows(components[0], size, target);
    else
        writeColourRows(components, size, target);
    return true;
}

} // namespace

bool decodeEighthScale(const jpeg_decompress_struct &header, const RowsFor &rows)
{
    return decodeReduced(header, 1, rows);
}

bool decodeQuarterScale(const jpeg_decompress_struct &header, const RowsFor &rows)
{
    return decodeReduced(header, 2, rows);
}

} // namespace capture::mjpeg
