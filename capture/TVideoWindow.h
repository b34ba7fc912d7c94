// The video area: a widget that shows the live picture stretched over its whole area, black
// while nothing runs. It is handed the camera's frames and draws only the newest, when it paints.
#pragma once

#include "capture/BoxReduction.h"
#include "capture/GstHandle.h"
#include "capture/Packed422Converter.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// GstSample is opaque: its pointer is passed as it is.
Q_DECLARE_OPAQUE_POINTER(GstSample *)

namespace capture {

class TVideoWindow : public QWidget {
    Q_OBJECT
public:
    explicit TVideoWindow(QWidget *parent = nullptr);
    ~TVideoWindow() override;

    // GUI thread: a frame to show (raw video or MJPEG), drawn at once where the widget is visible,
    // unless the screen has not refreshed since the last: it is then drawn at its next turn,
    // unless a newer frame has taken its place by then.
    void showFrame(GstSampleHandle sample);
    // Back to black.
    void clear();

signals:
    // The frame decoded whole and is the picture shown; a frame that does not leaves the last.
    void frameShown(GstSample *sample);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawNow();
    std::chrono::nanoseconds refreshInterval() const;
    // Makes the picture from the waiting frame; a frame that cannot be read leaves the last one.
    void render();
    bool renderRaw(GstSample *sample);
    bool renderJpeg(GstBuffer *buffer, GstCaps *caps);
    QSize leastJpegSize(GstCaps *caps) const;
    bool reducedWhole(GstCaps *caps, QSize least) const;
    std::optional<bool> renderJpegPlanes(std::span<const std::uint8_t> frame);
    bool reduceDecoded(GstVideoFrame &decoded, bool scaledInTransform);
    // The picture's size in the screen's pixels.
    QSize deviceSize() const;

    GstSampleHandle waiting_;
    QElapsedTimer lastDrawn_;
    QTimer nextDraw_;
    // Frames of one raw format made into pictures of one size, kept from frame to frame: the
    // box-filtered reduction of its frames, if one is due, then the converter to the picture:
    // packed 4:2:2 on two taps by our own, any other by GStreamer's.
    struct Scaling {
        // False where no converter can be made for them. `bandLimited`: pictures that hold no
        // detail near their own pixels' pitch (MJPEG scaled in libjpeg's transform).
        bool prepare(const GstVideoInfo &frames, QSize size, bool plainChroma, bool bandLimited);
        bool ready() const { return packed || converter; }
        void scale(const GstVideoFrame &source, QImage &picture);

        // Whether it was prepared for these frames, this size and these pictures.
        bool preparedFor(const GstVideoInfo &frames, QSize size, bool bandLimited) const;

        std::optional<BoxReduction> reduction;
        std::optional<Packed422Converter> packed;
        GstVideoConverterPtr converter;
        GstVideoInfo in{};
        QSize size;
        bool bandLimited = false;
    };

    QImage picture_;
    QImage spare_; // an MJPEG frame is decoded here
    std::vector<std::uint8_t> planes_; // or here, in its own planes, where it is reduced whole
    Scaling raw_;
    GstCapsHandle rawCaps_; // the caps raw_ was prepared for
    // An MJPEG picture decoded larger than the screen's pixels, brought down to them.
    Scaling decoded_;
};

} // namespace capture
