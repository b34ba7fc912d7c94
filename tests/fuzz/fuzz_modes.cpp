// libFuzzer target: the mode chooser on whatever caps a device could offer, its rule checked on
// each input: the mode chosen is one the caps admit; no mode only where none can be shown; and
// among fixed modes, the one the rule ranks first.
#include "capture/TFilter.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using capture::CameraMode;

namespace {

bool parsing = false;

std::string textOf(const GstCaps *caps)
{
    gchar *text = gst_caps_to_string(caps);
    std::string copy = text ? text : "(null)";
    g_free(text);
    return copy;
}

std::string textOf(const std::optional<CameraMode> &mode)
{
    if (!mode)
        return "none";
    return mode->format + " " + std::to_string(mode->width) + "x" + std::to_string(mode->height) + " @"
           + std::to_string(mode->fpsN) + "/" + std::to_string(mode->fpsD);
}

[[noreturn]] void broken(const char *rule, const GstCaps *offered, const std::optional<CameraMode> &chosen)
{
    std::fprintf(stderr, "%s\n  offered: %s\n  chosen: %s\n", rule, textOf(offered).c_str(), textOf(chosen).c_str());
    std::abort();
}

// What can be shown, in GStreamer's own caps terms: a raw format the converter reads, or MJPEG,
// of a positive size no larger than a camera's largest frame, at a rate that is not negative,
// in system memory.
struct Showable {
    GstCaps *raw = nullptr;
    GstCaps *jpeg = nullptr;

    Showable()
    {
        GValue formats = G_VALUE_INIT;
        gst_value_list_init(&formats, 0);
        guint count = 0;
        const GstVideoFormat *all = gst_video_formats_raw(&count);
        for (guint i = 0; i < count; ++i) {
            GValue name = G_VALUE_INIT;
            g_value_init(&name, G_TYPE_STRING);
            g_value_set_string(&name, gst_video_format_to_string(all[i]));
            gst_value_list_append_and_take_value(&formats, &name);
        }
        raw = gst_caps_from_string("video/x-raw,framerate=(fraction)[0/1,2147483647/1]");
        jpeg = gst_caps_from_string("image/jpeg,framerate=(fraction)[0/1,2147483647/1]");
        for (GstCaps *caps : {raw, jpeg})
            gst_caps_set_simple(caps, "width", GST_TYPE_INT_RANGE, 1, capture::largestCameraFrame.width, "height",
                                GST_TYPE_INT_RANGE, 1, capture::largestCameraFrame.height, nullptr);
        gst_caps_set_value(raw, "format", &formats);
        g_value_unset(&formats);
    }
};

const Showable &showable()
{
    static const Showable caps;
    return caps;
}

// Whether structure i of the caps admits a mode that can be shown. A mode names its size and,
// when raw, its format; a rate it may leave out.
bool admitsShowable(const GstCaps *offered, guint i)
{
    const GstStructure *s = gst_caps_get_structure(offered, i);
    const bool raw = gst_structure_has_name(s, "video/x-raw");
    if (!gst_structure_has_field(s, "width") || !gst_structure_has_field(s, "height")
        || (raw && !gst_structure_has_field(s, "format")))
        return false;
    GstCaps *one = gst_caps_copy_nth(offered, i);
    if (!gst_structure_has_field(s, "framerate"))
        gst_caps_set_simple(one, "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
    const bool admits = gst_caps_can_intersect(one, raw ? showable().raw : showable().jpeg);
    gst_caps_unref(one);
    return admits;
}

// How deeply lists, arrays and ranges nest in the text. GStreamer's caps parser leaks what it
// built when a nested value fails to parse, so texts nested far deeper than any device's caps
// (two or three levels) would wear the fuzzer's memory out on GStreamer's leak, not the chooser.
int nesting(const std::string &text)
{
    int depth = 0, deepest = 0;
    for (const char c : text) {
        if (c == '[' || c == '{' || c == '<')
            deepest = std::max(deepest, ++depth);
        else if ((c == ']' || c == '}' || c == '>') && depth > 0)
            --depth;
    }
    return deepest;
}

constexpr int deepestNesting = 6;

// A value's kind, ranges counted with the values they range over.
GType kindOf(const GValue *value)
{
    const GType type = G_VALUE_TYPE(value);
    if (type == GST_TYPE_INT_RANGE)
        return G_TYPE_INT;
    if (type == GST_TYPE_FRACTION_RANGE)
        return GST_TYPE_FRACTION;
    return type;
}

// Whether every list holds values of one kind. GStreamer's caps algebra is not consistent on a
// list that mixes kinds ({ [16,3840,16], YUY2 } intersects one way and not the other), so
// such caps, which no device offers, are no test of the chooser's rule.
bool listsOfOneKind(const GstCaps *offered)
{
    for (guint i = 0; i < gst_caps_get_size(offered); ++i) {
        const GstStructure *s = gst_caps_get_structure(offered, i);
        for (gint f = 0; f < gst_structure_n_fields(s); ++f) {
            const GValue *value = gst_structure_get_value(s, gst_structure_nth_field_name(s, f));
            if (!GST_VALUE_HOLDS_LIST(value) || gst_value_list_get_size(value) == 0)
                continue;
            const GType kind = kindOf(gst_value_list_get_value(value, 0));
            for (guint k = 1; k < gst_value_list_get_size(value); ++k) {
                if (kindOf(gst_value_list_get_value(value, k)) != kind)
                    return false;
            }
        }
    }
    return true;
}

// The caps admit exactly the mode's format, size and rate (no rate given: 0/1).
bool admitsMode(const GstCaps *offered, const CameraMode &mode)
{
    capture::GstCapsHandle caps = mode.caps();
    if (mode.fpsN == 0)
        gst_caps_set_simple(caps.get(), "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
    return gst_caps_can_intersect(caps.get(), offered);
}

// ---- The rule among fixed modes, as the README states it, on modes listed one by one ----

constexpr std::size_t mostModes = 4096;

// The fixed values of a field, lists flattened; none when a value is not fixed.
bool fixedValues(const GValue *value, std::vector<const GValue *> &values)
{
    if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            if (!fixedValues(gst_value_list_get_value(value, i), values))
                return false;
        }
        return true;
    }
    if (!gst_value_is_fixed(value))
        return false;
    values.push_back(value);
    return true;
}

double counted(const CameraMode &m)
{
    const double rate = m.fpsN > 0 ? static_cast<double>(m.fpsN) / m.fpsD : 0.0;
    return rate < 30.0 ? rate : 30.0;
}

bool smooth(const CameraMode &m)
{
    return m.fpsN == 0 || static_cast<double>(m.fpsN) / m.fpsD >= 15.0;
}

// Whether b is wanted more than a: a larger frame; at equal size a higher rate (above 30
// counting as 30); at equal size and rate raw before MJPEG.
bool wantedMore(const CameraMode &a, const CameraMode &b)
{
    const long long areaA = static_cast<long long>(a.width) * a.height;
    const long long areaB = static_cast<long long>(b.width) * b.height;
    if (areaA != areaB)
        return areaB > areaA;
    if (counted(a) != counted(b))
        return counted(b) > counted(a);
    return a.jpeg() && !b.jpeg();
}

// Every fixed showable mode the caps list, in their order; none when the caps hold a range or
// more modes than are worth listing.
std::optional<std::vector<CameraMode>> listModes(const GstCaps *offered)
{
    std::vector<CameraMode> modes;
    for (guint i = 0; i < gst_caps_get_size(offered); ++i) {
        const GstStructure *s = gst_caps_get_structure(offered, i);
        const bool jpeg = gst_structure_has_name(s, "image/jpeg");
        if (!jpeg && !gst_structure_has_name(s, "video/x-raw"))
            continue;
        std::vector<const GValue *> formats, widths, heights, rates;
        const auto field = [&](const char *name, std::vector<const GValue *> &values) {
            const GValue *value = gst_structure_get_value(s, name);
            return !value || fixedValues(value, values);
        };
        if (!field("format", formats) || !field("width", widths) || !field("height", heights)
            || !field("framerate", rates))
            return std::nullopt;
        if (jpeg)
            formats.assign(1, nullptr);
        if (!gst_structure_has_field(s, "framerate"))
            rates.assign(1, nullptr);
        if (formats.size() * widths.size() * heights.size() * rates.size() > mostModes)
            return std::nullopt;
        for (const GValue *format : formats) {
            for (const GValue *width : widths) {
                for (const GValue *height : heights) {
                    for (const GValue *rate : rates) {
                        if ((format && (!G_VALUE_HOLDS_STRING(format) || !g_value_get_string(format)))
                            || !G_VALUE_HOLDS_INT(width)
                            || !G_VALUE_HOLDS_INT(height) || (rate && !GST_VALUE_HOLDS_FRACTION(rate)))
                            continue;
                        CameraMode mode{format ? g_value_get_string(format) : "jpeg", g_value_get_int(width),
                                        g_value_get_int(height), rate ? gst_value_get_fraction_numerator(rate) : 0,
                                        rate ? gst_value_get_fraction_denominator(rate) : 1};
                        // Shown only when the one mode, with the structure's features, is.
                        const capture::GstCapsHandle one = mode.caps();
                        gst_caps_set_simple(one.get(), "framerate", GST_TYPE_FRACTION, mode.fpsN, mode.fpsD, nullptr);
                        gst_caps_set_features(one.get(), 0, gst_caps_features_copy(gst_caps_get_features(offered, i)));
                        if (gst_caps_can_intersect(one.get(), jpeg ? showable().jpeg : showable().raw))
                            modes.push_back(std::move(mode));
                    }
                }
            }
        }
    }
    return modes;
}

std::optional<CameraMode> byTheRule(const std::vector<CameraMode> &modes)
{
    std::optional<CameraMode> best;
    const bool anySmooth = std::ranges::any_of(modes, smooth);
    for (const CameraMode &mode : modes) {
        if ((!anySmooth || smooth(mode)) && (!best || wantedMore(*best, mode)))
            best = mode;
    }
    return best;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gst_init(nullptr, nullptr);
    // A GLib critical is a call the caps did not allow: a failure like any other, once the
    // parser (which has criticals of its own on some texts) is done.
    g_log_set_writer_func(
        [](GLogLevelFlags level, const GLogField *fields, gsize count, gpointer) {
            const GLogWriterOutput written = g_log_writer_standard_streams(level, fields, count, nullptr);
            if (!parsing && (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)))
                std::abort();
            return written;
        },
        nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (nesting(text) > deepestNesting)
        return 0;
    parsing = true;
    GstCaps *offered = gst_caps_from_string(text.c_str());
    parsing = false;
    if (!offered)
        return 0;
    const std::optional<CameraMode> chosen = capture::chooseMode(offered);
    if (!gst_caps_is_any(offered) && listsOfOneKind(offered)) {
        if (chosen && (chosen->width <= 0 || chosen->height <= 0 || chosen->fpsN < 0 || chosen->fpsD <= 0))
            broken("a mode of no size or a negative rate", offered, chosen);
        if (chosen && !admitsMode(offered, *chosen))
            broken("the mode chosen is not one the caps admit", offered, chosen);
        bool canShow = false;
        for (guint i = 0; i < gst_caps_get_size(offered) && !canShow; ++i)
            canShow = admitsShowable(offered, i);
        if (canShow != chosen.has_value())
            broken(canShow ? "no mode, though the caps admit one that can be shown" : "a mode the caps cannot show",
                   offered, chosen);
        if (const std::optional<std::vector<CameraMode>> modes = listModes(offered)) {
            if (const std::optional<CameraMode> expected = byTheRule(*modes); expected != chosen)
                broken(("not the mode the rule ranks first, " + textOf(expected)).c_str(), offered, chosen);
        }
    } else if (gst_caps_is_any(offered) && chosen) {
        broken("a mode from ANY", offered, chosen);
    }
    gst_caps_unref(offered);
    return 0;
}
