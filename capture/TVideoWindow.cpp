#include "capture/TVideoWindow.h"

#include "capture/BoxReduction.h"
#include "capture/MjpegCaps.h"
#include "capture/MjpegDecoder.h"

#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace capture {
namespace {

// A BGRx frame over the image's own rows, for the converter to write into.
GstVideoFrame frameOver(QImage &image)
{
    GstVideoFrame frame;
    std::memset(&frame, 0, sizeof frame);
    gst_video_info_set_format(&frame.info, GST_VIDEO_FORMAT_BGRx, static_cast<guint>(image.width()),
                              static_cast<guint>(image.height()));
    frame.info.stride[0] = static_cast<gint>(image.bytesPerLine());
    frame.info.size = static_cast<gsize>(image.sizeInBytes());
    frame.data[0] = image.bits();
    return frame;
}

// The GStreamer format of a frame's planes as the planar decoder writes them.
GstVideoFormat formatOf(mjpeg::Sampling sampling)
{
    switch (sampling) {
    case mjpeg::Sampling::grey:
        return GST_VIDEO_FORMAT_GRAY8;
    case mjpeg::Sampling::rgb:
        return GST_VIDEO_FORMAT_GBR;
    case mjpeg::Sampling::yuv444:
        return GST_VIDEO_FORMAT_Y444;
    case mjpeg::Sampling::yuv422:
        return GST_VIDEO_FORMAT_Y42B;
    case mjpeg::Sampling::yuv420:
        break;
    }
    return GST_VIDEO_FORMAT_I420;
}

// A frame of the decoder's planes over `pixels`, each plane as large as libjpeg writes it (whole
// MCUs), and each component's rows for the decoder.
std::array<Rows, 3> framePlanes(const mjpeg::PlanesWanted &wanted, std::vector<std::uint8_t> &pixels,
                                GstVideoFrame &frame)
{
    std::memset(&frame, 0, sizeof frame);
    GstVideoInfo &info = frame.info;
    gst_video_info_set_format(&info, formatOf(wanted.sampling), static_cast<guint>(wanted.size.width),
                              static_cast<guint>(wanted.size.height));
    if (GST_VIDEO_INFO_IS_YUV(&info)) {
        // JFIF's colours: BT.601 over the full range of bytes, colour samples centred between
        // the pixels they cover.
        info.colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
        info.colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_BT601;
        info.chroma_site = GST_VIDEO_CHROMA_SITE_JPEG;
    }
    // Each component in a plane of its own, as long and wide as libjpeg writes it.
    const GstVideoFormatInfo *format = info.finfo;
    std::array<int, GST_VIDEO_MAX_PLANES> rowsOf{};
    for (guint c = 0; c < GST_VIDEO_INFO_N_COMPONENTS(&info); ++c) {
        const guint plane = GST_VIDEO_FORMAT_INFO_PLANE(format, c);
        info.stride[plane] = GST_VIDEO_SUB_SCALE(GST_VIDEO_FORMAT_INFO_W_SUB(format, c), wanted.padded.width);
        rowsOf[plane] = GST_VIDEO_SUB_SCALE(GST_VIDEO_FORMAT_INFO_H_SUB(format, c), wanted.padded.height);
    }
    std::size_t size = 0;
    for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(&info); ++p) {
        info.offset[p] = size;
        size += static_cast<std::size_t>(info.stride[p]) * static_cast<std::size_t>(rowsOf[p]);
    }
    info.size = size;
    if (pixels.size() < size)
        pixels.resize(size);
    // The decoder's components are GStreamer's in the same order (R, G, B; Y, U, V).
    std::array<Rows, 3> rows{};
    for (guint c = 0; c < GST_VIDEO_INFO_N_COMPONENTS(&info); ++c) {
        const guint plane = GST_VIDEO_FORMAT_INFO_PLANE(format, c);
        frame.data[plane] = pixels.data() + info.offset[plane];
        rows[c] = {static_cast<std::uint8_t *>(frame.data[plane]), info.stride[plane]};
    }
    return rows;
}

// Whether the frame's colour planes alone have at least a sample for each of the widget's own
// pixels: then interpolating them up to the camera's full size first (half the converter's
// work) shows nothing. At a scale of 2 the screen's finer pixels refine the brightness; the
// colour stays at the window's resolution.
bool chromaCoversWidget(const GstVideoInfo &in, QSize widget)
{
    const GstVideoFormatInfo *format = in.finfo;
    if (!GST_VIDEO_FORMAT_INFO_IS_YUV(format) || GST_VIDEO_FORMAT_INFO_N_COMPONENTS(format) < 3)
        return false;
    const int chromaWidth = GST_VIDEO_SUB_SCALE(GST_VIDEO_FORMAT_INFO_W_SUB(format, 1), GST_VIDEO_INFO_WIDTH(&in));
    const int chromaHeight = GST_VIDEO_SUB_SCALE(GST_VIDEO_FORMAT_INFO_H_SUB(format, 1), GST_VIDEO_INFO_HEIGHT(&in));
    return chromaWidth >= widget.width() && chromaHeight >= widget.height();
}

// The converter's taps: two, bilinear, where the frame (or its box-filtered reduction) is less
// than 1.5 times the picture's size each way, as the reduction leaves it; past that (a frame
// less than twice the picture's width, too little for the reduction, but more than 1.5 times
// it), two taps would skip samples and fold fine detail back into coarse patterns, so the
// linear filter widens with the ratio (480x360 shown at 306x229: 32.9 dB against a box filter
// on three taps, 23.2 on two). A picture libjpeg scaled in its transform holds no detail that
// fine (`bandLimited`): two taps fold nothing back there (1920x1080 at 1/4: 31.4 dB on two,
// 31.5 on four), at half the cost.
int tapsFor(const GstVideoInfo &in, const GstVideoInfo &out, bool bandLimited)
{
    const double ratio = std::max(double(GST_VIDEO_INFO_WIDTH(&in)) / GST_VIDEO_INFO_WIDTH(&out),
                                  double(GST_VIDEO_INFO_HEIGHT(&in)) / GST_VIDEO_INFO_HEIGHT(&out));
    return ratio < 1.5 || bandLimited ? 2 : std::min(8, static_cast<int>(std::lround(2 * ratio)));
}

// Scaling a camera's frame (or its box-filtered reduction) down to the picture:
// videoconvertscale's own defaults (linear, linear chroma), which are as good there as the
// converter's cubic, and no interpolation of colour planes that need none (`plainChroma`: a
// third to half the converter's work).
GstVideoConverterPtr newConverter(const GstVideoInfo &in, const GstVideoInfo &out, bool plainChroma, bool bandLimited)
{
    GstStructure *options = gst_structure_new(
        "options", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
        GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_RESAMPLER_OPT_MAX_TAPS, G_TYPE_INT, tapsFor(in, out, bandLimited),
        GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD,
        GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
        GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, nullptr);
    if (plainChroma)
        gst_structure_set(options, GST_VIDEO_CONVERTER_OPT_CHROMA_MODE, GST_TYPE_VIDEO_CHROMA_MODE,
                          GST_VIDEO_CHROMA_MODE_NONE, nullptr);
    return GstVideoConverterPtr(gst_video_converter_new(const_cast<GstVideoInfo *>(&in),
                                                        const_cast<GstVideoInfo *>(&out), options));
}

} // namespace

TVideoWindow::TVideoWindow(QWidget *parent) : QWidget(parent)
{
    nextDraw_.setSingleShot(true);
    nextDraw_.setTimerType(Qt::PreciseTimer);
    connect(&nextDraw_, &QTimer::timeout, this, [this] {
        if (waiting_)
            drawNow();
    });
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Every pixel is painted by paintEvent: a frame covers the whole widget, and black stands
    // in for none, so Qt need not fill the background first at 30 frames a second.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TVideoWindow::~TVideoWindow() = default;

void TVideoWindow::showFrame(GstSampleHandle sample)
{
    waiting_ = std::move(sample);
    // A camera faster than the screen would have most of its frames decoded for nothing; the
    // grabber keeps the newest for a snapshot all the same.
    const std::chrono::nanoseconds since(lastDrawn_.isValid() ? lastDrawn_.nsecsElapsed() : 0);
    const std::chrono::nanoseconds interval = refreshInterval();
    if (!lastDrawn_.isValid() || since >= interval) {
        drawNow();
        return;
    }
    if (!nextDraw_.isActive())
        nextDraw_.start(std::chrono::ceil<std::chrono::milliseconds>(interval - since));
}

void TVideoWindow::drawNow()
{
    nextDraw_.stop();
    lastDrawn_.start();
    // Painted now, on the wake-up that brought the frame: a later update would cost the GUI
    // thread a second turn of its event loop for every frame.
    repaint();
}

std::chrono::nanoseconds TVideoWindow::refreshInterval() const
{
    constexpr double assumedRate = 60.0; // where the screen does not say
    const double rate = screen() && screen()->refreshRate() > 1.0 ? screen()->refreshRate() : assumedRate;
    return std::chrono::nanoseconds(static_cast<long long>(1e9 / rate));
}

void TVideoWindow::clear()
{
    nextDraw_.stop();
    waiting_.reset();
    picture_ = QImage();
    spare_ = QImage();
    planes_ = {};
    update();
}

void TVideoWindow::render()
{
    const GstSampleHandle sample = std::exchange(waiting_, {});
    GstCaps *caps = gst_sample_get_caps(sample.get());
    GstBuffer *buffer = gst_sample_get_buffer(sample.get());
    if (!caps || !buffer)
        return;
    if (isJpeg(caps) ? renderJpeg(buffer, caps) : renderRaw(sample.get()))
        emit frameShown(sample.get());
}

QSize TVideoWindow::deviceSize() const
{
    // The screen's own pixels: at a scale of 2, twice as many each way as the widget's.
    const qreal ratio = devicePixelRatio();
    return QSize(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)))
        .expandedTo(QSize(1, 1));
}

bool TVideoWindow::Scaling::prepare(const GstVideoInfo &frames, QSize pictureSize, bool plainChroma, bool bandLimited)
{
    reduction = BoxReduction::forFrames(frames, pictureSize.width(), pictureSize.height());
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, static_cast<guint>(pictureSize.width()),
                              static_cast<guint>(pictureSize.height()));
    // The converter scales and converts colours only: same rate.
    GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&frames);
    GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&frames);
    // Colour planes averaged over each box are not interpolated again either.
    const GstVideoInfo &scaled = reduction ? reduction->reducedInfo() : frames;
    const bool ownChroma = reduction.has_value() || plainChroma;
    packed.reset();
    converter.reset();
    if (ownChroma && tapsFor(scaled, out, bandLimited) == 2)
        packed = Packed422Converter::forFrames(scaled, pictureSize.width(), pictureSize.height());
    if (!packed)
        converter = newConverter(scaled, out, ownChroma, bandLimited);
    in = frames;
    size = pictureSize;
    this->bandLimited = bandLimited;
    return ready();
}

bool TVideoWindow::Scaling::preparedFor(const GstVideoInfo &frames, QSize pictureSize, bool limited) const
{
    return ready() && size == pictureSize && bandLimited == limited
           && GST_VIDEO_INFO_FORMAT(&in) == GST_VIDEO_INFO_FORMAT(&frames)
           && GST_VIDEO_INFO_WIDTH(&in) == GST_VIDEO_INFO_WIDTH(&frames)
           && GST_VIDEO_INFO_HEIGHT(&in) == GST_VIDEO_INFO_HEIGHT(&frames);
}

void TVideoWindow::Scaling::scale(const GstVideoFrame &source, QImage &picture)
{
    if (picture.size() != size || picture.format() != QImage::Format_RGB32)
        picture = QImage(size, QImage::Format_RGB32);
    const GstVideoFrame &scaled = reduction ? reduction->reduce(source) : source;
    if (packed) {
        packed->convert(scaled, picture.bits(), picture.bytesPerLine());
        return;
    }
    GstVideoFrame target = frameOver(picture);
    gst_video_converter_frame(converter.get(), &scaled, &target);
}

bool TVideoWindow::renderRaw(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    const QSize size = deviceSize();
    if (!raw_.ready() || raw_.size != size || !rawCaps_ || !gst_caps_is_equal(rawCaps_.get(), caps)) {
        raw_.packed.reset();
        raw_.converter.reset();
        GstVideoInfo in;
        if (!gst_video_info_from_caps(&in, caps) || !raw_.prepare(in, size, chromaCoversWidget(in, this->size()), false))
            return false;
        rawCaps_ = GstCapsHandle::refOf(caps);
    }
    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &raw_.in, gst_sample_get_buffer(sample), GST_MAP_READ))
        return false;
    raw_.scale(source, picture_);
    gst_video_frame_unmap(&source);
    return true;
}

// The least size to decode an MJPEG frame at: the screen's pixels, but at a scale above 1 a frame
// whose 1/8 picture already covers the widget's own pixels stays at 1/8, where only its DC
// coefficients are read: at 1/4 libjpeg would decode every AC code again (a 4K frame at a scale
// of 2: 0.69 of a core against 0.39), for a picture the finer pixels show little sharper.
QSize TVideoWindow::leastJpegSize(GstCaps *caps) const
{
    const GstStructure *format = gst_caps_get_structure(caps, 0);
    int frameWidth = 0, frameHeight = 0;
    if (devicePixelRatio() > 1 && gst_structure_get_int(format, "width", &frameWidth)
        && gst_structure_get_int(format, "height", &frameHeight) && (frameWidth + 7) / 8 >= width()
        && (frameHeight + 7) / 8 >= height())
        return size();
    return deviceSize();
}

// Whether a frame of these caps is decoded whole and reduced to a picture of `least`: libjpeg
// scales by halves at best, and 1280x720 at 1/2 (640x360) does not cover 612x458.
bool TVideoWindow::reducedWhole(GstCaps *caps, QSize least) const
{
    const GstStructure *format = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0;
    if (!gst_structure_get_int(format, "width", &width) || !gst_structure_get_int(format, "height", &height))
        return false;
    const FrameSize full{width, height};
    const QSize device = deviceSize();
    return mjpeg::previewSize(full, {least.width(), least.height()}) == full
           && (width > device.width() || height > device.height());
}

// The frame decoded into its own planes and reduced in them, as a raw frame is: the colours
// converted for the small picture alone, not for every pixel of the frame first. Nothing where
// the decoder does not take the frame's sampling.
std::optional<bool> TVideoWindow::renderJpegPlanes(std::span<const std::uint8_t> frame)
{
    GstVideoFrame decoded;
    bool asked = false;
    const auto planes = [&](const mjpeg::PlanesWanted &wanted) {
        asked = true;
        return framePlanes(wanted, planes_, decoded);
    };
    const bool ok = mjpeg::decodePlanes(frame, planes);
    if (!asked)
        return std::nullopt;
    if (!ok)
        return false;
    return reduceDecoded(decoded, false);
}

// A decoded frame larger than the screen's pixels brought down to them as the picture; the
// converter is kept while the frames stay alike, its taps depending on whether libjpeg scaled them.
bool TVideoWindow::reduceDecoded(GstVideoFrame &decoded, bool scaledInTransform)
{
    const QSize device = deviceSize();
    if (!decoded_.preparedFor(decoded.info, device, scaledInTransform)
        && !decoded_.prepare(decoded.info, device, false, scaledInTransform))
        return false;
    decoded_.scale(decoded, picture_);
    return true;
}

bool TVideoWindow::renderJpeg(GstBuffer *buffer, GstCaps *caps)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const QSize size = leastJpegSize(caps);
    if (reducedWhole(caps, size)) {
        const std::optional<bool> shown = renderJpegPlanes({map.data, map.size});
        if (shown) {
            gst_buffer_unmap(buffer, &map);
            return *shown;
        }
    }
    // Decoded beside the picture shown, which stays when the frame cannot be read; the two
    // swap places, so no frame costs fresh pages.
    const auto rows = [&](FrameSize size) {
        if (spare_.size() != QSize(size.width, size.height))
            spare_ = QImage(size.width, size.height, QImage::Format_RGB32);
        return Rows{spare_.bits(), static_cast<std::ptrdiff_t>(spare_.bytesPerLine())};
    };
    const bool ok = mjpeg::decodePreview({map.data, map.size}, {size.width(), size.height()}, rows);
    gst_buffer_unmap(buffer, &map);
    if (!ok)
        return false;
    const QSize device = deviceSize();
    if (spare_.width() <= device.width() && spare_.height() <= device.height()) {
        std::swap(picture_, spare_);
        return true;
    }
    // Decoded larger than the screen's pixels (1280x720 at 1/2 is 640x360 for 306x229): reduced
    // as raw frames are, not painted nearest neighbour, which would fold fine detail back.
    GstVideoFrame decoded = frameOver(spare_);
    int frameWidth = 0;
    const bool scaledInTransform = gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &frameWidth)
                                   && frameWidth > spare_.width();
    return reduceDecoded(decoded, scaledInTransform);
}

void TVideoWindow::paintEvent(QPaintEvent *)
{
    // Frames are made into pictures only when the window shows them.
    if (waiting_)
        render();
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else if (picture_.size() == deviceSize()) {
        // Pixel for pixel: a plain copy into the window, no scaling.
        picture_.setDevicePixelRatio(devicePixelRatio());
        painter.drawImage(QPoint(0, 0), picture_);
    } else {
        // A picture smaller than the screen's pixels (a 4K frame at 1/8) is enlarged smoothly.
        if (picture_.width() < deviceSize().width())
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture_);
    }
}

} // namespace capture
