#include "capture/TFilter.h"

#include <algorithm>

namespace capture {
namespace {

constexpr int largestRangeWidth = 1920;
constexpr int largestRangeHeight = 1080;
constexpr double smoothRate = 15.0;
constexpr double rateThatCounts = 30.0;

double rateOf(const CameraMode &mode)
{
    return mode.fpsN > 0 ? static_cast<double>(mode.fpsN) / mode.fpsD : 0.0;
}

// What a range offers: its largest size on the step grid not above `limit`; when none of
// those is positive, its smallest positive size; 0 when it has none.
int rangeSize(const GValue *range, int limit)
{
    const long long low = gst_value_get_int_range_min(range);
    const long long high = gst_value_get_int_range_max(range);
    const long long step = std::max(1, gst_value_get_int_range_step(range));
    if (const long long top = std::min<long long>(high, limit); top >= low) {
        if (const long long size = low + (top - low) / step * step; size > 0)
            return static_cast<int>(size);
    }
    const long long smallest = low > 0 ? low : low + (-low / step + 1) * step;
    return smallest <= high ? static_cast<int>(smallest) : 0;
}

// The largest size a width or height field offers, none above `most`: an int, a range's one
// size, the largest of a list. None without a positive size. A structure's sizes combine
// freely, so its largest frame is its largest width by its largest height.
std::optional<int> largestSize(const GValue *value, int rangeLimit, int most)
{
    std::optional<int> size;
    if (!value)
        return size;
    if (G_VALUE_HOLDS_INT(value))
        size = g_value_get_int(value);
    else if (GST_VALUE_HOLDS_INT_RANGE(value))
        size = rangeSize(value, rangeLimit);
    else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const std::optional<int> entry = largestSize(gst_value_list_get_value(value, i), rangeLimit, most);
            if (entry && (!size || *entry > *size))
                size = entry;
        }
    }
    if (size && (*size <= 0 || *size > most))
        size.reset();
    return size;
}

struct Rate {
    int n = 0; // 0/1: no rate given
    int d = 1;

    double counted() const { return std::min(n > 0 ? static_cast<double>(n) / d : 0.0, rateThatCounts); }
    // An unknown rate is taken as smooth enough: the device would not offer a mode it cannot run.
    bool smooth() const { return n == 0 || static_cast<double>(n) / d >= smoothRate; }
};

// The rates a structure offers that the rule would take: the first of the highest among the
// smooth ones, and among all.
struct BestRates {
    std::optional<Rate> smooth;
    std::optional<Rate> any;

    void offer(Rate rate)
    {
        if (rate.n < 0 || rate.d <= 0)
            return;
        if (!any || rate.counted() > any->counted())
            any = rate;
        if (rate.smooth() && (!smooth || rate.counted() > smooth->counted()))
            smooth = rate;
    }
};

// A fraction, the highest of a range (30 when the range holds 30: more would only cost), or
// the values of a list, in their order.
void offerRates(const GValue *value, BestRates &best)
{
    if (GST_VALUE_HOLDS_FRACTION(value)) {
        best.offer({gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value)});
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        const GValue *low = gst_value_get_fraction_range_min(value);
        const GValue *high = gst_value_get_fraction_range_max(value);
        GValue thirty = G_VALUE_INIT;
        g_value_init(&thirty, GST_TYPE_FRACTION);
        gst_value_set_fraction(&thirty, 30, 1);
        const bool holdsThirty = gst_value_compare(low, &thirty) != GST_VALUE_GREATER_THAN
                                 && gst_value_compare(high, &thirty) != GST_VALUE_LESS_THAN;
        g_value_unset(&thirty);
        if (holdsThirty)
            best.offer({30, 1});
        else
            offerRates(high, best);
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i)
            offerRates(gst_value_list_get_value(value, i), best);
    }
}

BestRates bestRatesOf(const GValue *value)
{
    BestRates best;
    if (value)
        offerRates(value, best);
    else
        best.offer({}); // no rate given: one unknown rate
    return best;
}

bool showableRaw(const GValue *value)
{
    // A string value may be NULL ("format=NULL").
    if (!G_VALUE_HOLDS_STRING(value) || !g_value_get_string(value))
        return false;
    // Formats the converter cannot read (Bayer and the like are not video/x-raw at all).
    const GstVideoFormat format = gst_video_format_from_string(g_value_get_string(value));
    return format != GST_VIDEO_FORMAT_UNKNOWN && format != GST_VIDEO_FORMAT_ENCODED;
}

// The first raw format of a value that can be shown: the value itself, or the first entry of
// a list that can, since all raw formats rank alike.
const char *rawFormatOf(const GValue *value)
{
    if (value && GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            if (const char *format = rawFormatOf(gst_value_list_get_value(value, i)))
                return format;
        }
        return nullptr;
    }
    return value && showableRaw(value) ? g_value_get_string(value) : nullptr;
}

bool inSystemMemory(const GstCaps *caps, guint i)
{
    const GstCapsFeatures *features = gst_caps_get_features(caps, i);
    return !features || gst_caps_features_is_any(features)
           || gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY);
}

// Orders modes from least to most wanted, given whether smoothness is to be had at all.
bool lessWanted(const CameraMode &a, const CameraMode &b)
{
    const long long areaA = static_cast<long long>(a.width) * a.height;
    const long long areaB = static_cast<long long>(b.width) * b.height;
    if (areaA != areaB)
        return areaA < areaB;
    const double rateA = std::min(rateOf(a), rateThatCounts);
    const double rateB = std::min(rateOf(b), rateThatCounts);
    if (rateA != rateB)
        return rateA < rateB;
    return a.jpeg() && !b.jpeg();
}

// The most wanted of the modes offered so far, the first of equally wanted ones: the device
// lists its preferred one first.
struct Choice {
    std::optional<CameraMode> best;

    void offer(std::optional<CameraMode> mode)
    {
        if (mode && (!best || lessWanted(*best, *mode)))
            best = std::move(mode);
    }
};

// What one structure adds to the choice: each of its fields is a set the others combine with
// freely, so its best mode comes from the best of each field, whatever the lists hold.
void offerModesOf(const GstStructure *s, Choice &smooth, Choice &any)
{
    const char *format = nullptr;
    if (gst_structure_has_name(s, "image/jpeg"))
        format = "jpeg";
    else if (gst_structure_has_name(s, "video/x-raw"))
        format = rawFormatOf(gst_structure_get_value(s, "format"));
    if (!format)
        return;
    const std::optional<int> width
        = largestSize(gst_structure_get_value(s, "width"), largestRangeWidth, largestCameraFrame.width);
    const std::optional<int> height
        = largestSize(gst_structure_get_value(s, "height"), largestRangeHeight, largestCameraFrame.height);
    if (!width || !height)
        return;
    const BestRates rates = bestRatesOf(gst_structure_get_value(s, "framerate"));
    const auto modeAt = [&](const std::optional<Rate> &rate) -> std::optional<CameraMode> {
        if (!rate)
            return std::nullopt;
        return CameraMode{format, *width, *height, rate->n, rate->d};
    };
    smooth.offer(modeAt(rates.smooth));
    any.offer(modeAt(rates.any));
}

} // namespace

GstCapsHandle CameraMode::caps() const
{
    GstCapsHandle caps(jpeg() ? gst_caps_new_simple("image/jpeg", "width", G_TYPE_INT, width, "height",
                                                    G_TYPE_INT, height, nullptr)
                              : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format.c_str(),
                                                    "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                                    nullptr));
    if (fpsN > 0)
        gst_caps_set_simple(caps.get(), "framerate", GST_TYPE_FRACTION, fpsN, fpsD, nullptr);
    return caps;
}

std::optional<CameraMode> chooseMode(const GstCaps *offered)
{
    if (!offered || gst_caps_is_any(offered))
        return std::nullopt;
    Choice smooth;
    Choice any;
    for (guint i = 0; i < gst_caps_get_size(offered); ++i) {
        if (inSystemMemory(offered, i))
            offerModesOf(gst_caps_get_structure(offered, i), smooth, any);
    }
    return smooth.best ? smooth.best : any.best;
}

std::optional<CameraMode> TFilter::chosenMode() const
{
    if (!baseFilter_)
        return std::nullopt;
    const GstCapsHandle offered(gst_device_get_caps(baseFilter_.device()));
    return chooseMode(offered.get());
}

GstElementHandle TFilter::createElement() const
{
    if (!baseFilter_)
        return {};
    GstElementHandle element(gst_device_create_element(baseFilter_.device(), "Filter"));
    // PipeWire unmaps a buffer's memory when its stream goes, even while the buffer is held:
    // the frame kept for snapshots must be a copy of its own.
    if (element && g_object_class_find_property(G_OBJECT_GET_CLASS(element.get()), "always-copy"))
        g_object_set(element.get(), "always-copy", TRUE, nullptr);
    return element;
}

std::chrono::milliseconds TFilter::busyPatience() const
{
    return baseFilter_ && baseFilter_.alsoThroughPipeWire() ? pipeWireHoldPatience : std::chrono::milliseconds{0};
}

} // namespace capture
