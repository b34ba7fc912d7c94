// Linking the preview chain: camera -> [decoder] -> grabber -> scaler -> video widget's sink.
#include "capture/PreviewChain.h"

#include "capture/GraphElements.h"

#include <vector>

namespace capture {
namespace {

struct SourceOffer {
    bool raw = false;
    bool jpeg = false;
};

// What the camera can deliver; a device reports its real formats only once opened (READY).
bool querySourceOffer(GstElement *source, SourceOffer &offer)
{
    if (GST_STATE(source) < GST_STATE_READY
        && gst_element_set_state(source, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
        return false;
    const GstPadHandle pad = firstSourcePad(source);
    if (!pad)
        return false;
    const GstCapsHandle caps(gst_pad_query_caps(pad.get(), nullptr));
    for (guint i = 0; caps && i < gst_caps_get_size(caps.get()); ++i) {
        const GstStructure *s = gst_caps_get_structure(caps.get(), i);
        offer.raw = offer.raw || gst_structure_has_name(s, "video/x-raw");
        offer.jpeg = offer.jpeg || gst_structure_has_name(s, "image/jpeg");
    }
    return true;
}

// Makes an element and puts it in the bin; null when the plugin is missing.
GstElement *addNew(GstBin *bin, const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (element && !gst_bin_add(bin, element))
        return nullptr;
    return element;
}

bool linkDecoded(GstBin *bin, GstElement *source, GstElement *grabber)
{
    std::vector<GstElement *> chain{source};
    // jpegparse (plugins-bad) is optional: jpegdec parses whole frames on its own.
    if (const GstElementFactoryHandle parser(gst_element_factory_find("jpegparse")); parser)
        chain.push_back(addNew(bin, "jpegparse"));
    chain.push_back(addNew(bin, "jpegdec"));
    chain.push_back(grabber);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        if (!chain[i] || !chain[i + 1] || !gst_element_link(chain[i], chain[i + 1]))
            return false;
    }
    return true;
}

bool linkSourceToGrabber(GstBin *bin, GstElement *source, GstElement *grabber)
{
    SourceOffer offer;
    if (!querySourceOffer(source, offer))
        return false;
    if (!offer.raw && offer.jpeg)
        return linkDecoded(bin, source, grabber);
    if (offer.raw && offer.jpeg) {
        // Raw frames cost no decoding: prefer them when the camera offers both.
        const GstCapsHandle raw(gst_caps_new_empty_simple("video/x-raw"));
        return gst_element_link_filtered(source, grabber, raw.get());
    }
    return gst_element_link(source, grabber);
}

bool linkGrabberToSink(GstBin *bin, GstElement *grabber, GstElement *sink, int width, int height)
{
    GstElement *scaler = addNew(bin, "videoconvertscale");
    GstElement *sizer = addNew(bin, "capsfilter");
    if (!scaler || !sizer)
        return false;
    // The picture is stretched over the whole widget, so the aspect ratio is not kept.
    g_object_set(scaler, "add-borders", FALSE, nullptr);
    const GstCapsHandle caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx",
                                                 "width", G_TYPE_INT, width,
                                                 "height", G_TYPE_INT, height, nullptr));
    g_object_set(sizer, "caps", caps.get(), nullptr);
    return gst_element_link_many(grabber, scaler, sizer, sink, nullptr);
}

} // namespace

bool linkPreviewChain(GstBin *bin, GstElement *source, GstElement *grabber, GstElement *sink,
                      int width, int height)
{
    return linkSourceToGrabber(bin, source, grabber)
           && linkGrabberToSink(bin, grabber, sink, width, height);
}

} // namespace capture
