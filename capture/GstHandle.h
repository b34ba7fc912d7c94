// Small RAII handles for GStreamer objects and mini-objects, with traits that say how to
// take, add and drop a reference.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <memory>
#include <utility>

namespace capture {

// GstObjects: a floating reference is sunk on taking, a full one is taken over as it is.
template <typename T>
struct GstObjectTraits {
    static T *take(T *p) { return p && g_object_is_floating(p) ? static_cast<T *>(gst_object_ref_sink(p)) : p; }
    static T *ref(T *p) { return static_cast<T *>(gst_object_ref(p)); }
    static void unref(T *p) { gst_object_unref(p); }
};

#define CAPTURE_MINI_OBJECT_TRAITS(Type, unrefFunction)                                   \
    struct Type##Traits {                                                                 \
        static Type *take(Type *p) { return p; }                                          \
        static Type *ref(Type *p) { return reinterpret_cast<Type *>(gst_mini_object_ref(GST_MINI_OBJECT_CAST(p))); } \
        static void unref(Type *p) { unrefFunction(p); }                                  \
    };

CAPTURE_MINI_OBJECT_TRAITS(GstCaps, gst_caps_unref)
CAPTURE_MINI_OBJECT_TRAITS(GstSample, gst_sample_unref)
CAPTURE_MINI_OBJECT_TRAITS(GstMessage, gst_message_unref)
#undef CAPTURE_MINI_OBJECT_TRAITS

// Owns one reference. The constructor takes over the reference the caller holds
// (transfer full or floating); refOf() adds one to a borrowed pointer.
template <typename T, typename Traits>
class GstHandle {
public:
    GstHandle() = default;
    explicit GstHandle(T *p) : p_(Traits::take(p)) {}
    static GstHandle refOf(T *p) { return GstHandle(p ? Traits::ref(p) : nullptr); }

    GstHandle(const GstHandle &other) : p_(other.p_ ? Traits::ref(other.p_) : nullptr) {}
    GstHandle(GstHandle &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    GstHandle &operator=(GstHandle other) noexcept { std::swap(p_, other.p_); return *this; }
    ~GstHandle() { reset(); }

    void reset() { if (T *p = std::exchange(p_, nullptr)) Traits::unref(p); }
    T *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const GstHandle &other) const { return p_ == other.p_; }

private:
    T *p_ = nullptr;
};

using GstElementHandle = GstHandle<GstElement, GstObjectTraits<GstElement>>;
using GstPadHandle = GstHandle<GstPad, GstObjectTraits<GstPad>>;
using GstBusHandle = GstHandle<GstBus, GstObjectTraits<GstBus>>;
using GstDeviceHandle = GstHandle<GstDevice, GstObjectTraits<GstDevice>>;
using GstCapsHandle = GstHandle<GstCaps, GstCapsTraits>;
using GstSampleHandle = GstHandle<GstSample, GstSampleTraits>;
using GstMessageHandle = GstHandle<GstMessage, GstMessageTraits>;

// Plain C resources of GLib and GStreamer that have a single free function.
struct GErrorFree { void operator()(GError *e) const { g_error_free(e); } };
struct GFree { void operator()(void *p) const { g_free(p); } };
struct GstStructureFree { void operator()(GstStructure *s) const { gst_structure_free(s); } };
struct GstVideoConverterFree { void operator()(GstVideoConverter *c) const { gst_video_converter_free(c); } };
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GstStructurePtr = std::unique_ptr<GstStructure, GstStructureFree>;
using GstVideoConverterPtr = std::unique_ptr<GstVideoConverter, GstVideoConverterFree>;

} // namespace capture
