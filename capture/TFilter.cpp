#include "capture/TFilter.h"

#include <algorithm>
#include <iterator>
#include <vector>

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

// An int, the largest of a range not above `limit` (its smallest when all are above), or the
// values of a list.
std::vector<int> sizesOf(const GValue *value, int limit)
{
    if (!value)
        return {};
    if (G_VALUE_HOLDS_INT(value))
        return {g_value_get_int(value)};
    if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        const int low = gst_value_get_int_range_min(value);
        const int high = gst_value_get_int_range_max(value);
        return {std::max(low, std::min(high, limit))};
    }
    std::vector<int> sizes;
    if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const std::vector<int> more = sizesOf(gst_value_list_get_value(value, i), limit);
            sizes.insert(sizes.end(), more.begin(), more.end());
        }
    }
    return sizes;
}

struct Rate {
    int n = 0;
    int d = 1;
};

// A fraction, the highest of a range (30 when the range holds 30: more would only cost), or
// the values of a list. No rate given: one unknown rate.
std::vector<Rate> ratesOf(const GValue *value)
{
    if (!value)
        return {Rate{}};
    if (GST_VALUE_HOLDS_FRACTION(value))
        return {{gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value)}};
    if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        const GValue *low = gst_value_get_fraction_range_min(value);
        const GValue *high = gst_value_get_fraction_range_max(value);
        GValue thirty = G_VALUE_INIT;
        g_value_init(&thirty, GST_TYPE_FRACTION);
        gst_value_set_fraction(&thirty, 30, 1);
        const bool holdsThirty = gst_value_compare(low, &thirty) != GST_VALUE_GREATER_THAN
                                 && gst_value_compare(high, &thirty) != GST_VALUE_LESS_THAN;
        g_value_unset(&thirty);
        if (holdsThirty)
            return {{30, 1}};
        return ratesOf(high);
    }
    std::vector<Rate> rates;
    if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const std::vector<Rate> more = ratesOf(gst_value_list_get_value(value, i));
            rates.insert(rates.end(), more.begin(), more.end());
        }
    }
    return rates;
}

// The raw format names a structure offers: one, or the first of a list.
std::string rawFormatOf(const GstStructure *s)
{
    const GValue *value = gst_structure_get_value(s, "format");
    if (value && GST_VALUE_HOLDS_LIST(value) && gst_value_list_get_size(value) > 0)
        value = gst_value_list_get_value(value, 0);
    if (!value || !G_VALUE_HOLDS_STRING(value))
        return {};
    const char *name = g_value_get_string(value);
    const GstVideoFormat format = gst_video_format_from_string(name);
    // Formats the converter cannot read (Bayer and the like are not video/x-raw at all).
    if (format == GST_VIDEO_FORMAT_UNKNOWN || format == GST_VIDEO_FORMAT_ENCODED)
        return {};
    return name;
}

bool inSystemMemory(const GstCaps *caps, guint i)
{
    const GstCapsFeatures *features = gst_caps_get_features(caps, i);
    return !features || gst_caps_features_is_any(features)
           || gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY);
}

void addModesOf(const GstStructure *s, std::vector<CameraMode> &modes)
{
    std::string format;
    if (gst_structure_has_name(s, "image/jpeg"))
        format = "jpeg";
    else if (gst_structure_has_name(s, "video/x-raw"))
        format = rawFormatOf(s);
    if (format.empty())
        return;
    for (int width : sizesOf(gst_structure_get_value(s, "width"), largestRangeWidth)) {
        for (int height : sizesOf(gst_structure_get_value(s, "height"), largestRangeHeight)) {
            for (Rate rate : ratesOf(gst_structure_get_value(s, "framerate"))) {
                if (width > 0 && height > 0 && rate.n >= 0 && rate.d > 0)
                    modes.push_back({format, width, height, rate.n, rate.d});
            }
        }
    }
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
    std::vector<CameraMode> modes;
    for (guint i = 0; i < gst_caps_get_size(offered); ++i) {
        if (inSystemMemory(offered, i))
            addModesOf(gst_caps_get_structure(offered, i), modes);
    }
    // An unknown rate is taken as smooth enough: the device would not offer a mode it cannot run.
    const auto smooth = [](const CameraMode &m) { return m.fpsN == 0 || rateOf(m) >= smoothRate; };
    std::vector<CameraMode> candidates;
    std::ranges::copy_if(modes, std::back_inserter(candidates), smooth);
    if (candidates.empty())
        candidates = std::move(modes);
    if (candidates.empty())
        return std::nullopt;
    // The first of equally wanted modes wins: the device lists its preferred one first.
    auto best = candidates.begin();
    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
        if (lessWanted(*best, *it))
            best = it;
    }
    return *best;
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

} // namespace capture
