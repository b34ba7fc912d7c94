// The video area: a widget that shows the live picture stretched over its whole area, black
// while nothing runs. It is handed the camera's frames and draws only the newest, when it paints.
#pragma once

#include "capture/GstHandle.h"

#include <QImage>
#include <QWidget>

// GstSample is opaque: its pointer is passed as it is.
Q_DECLARE_OPAQUE_POINTER(GstSample *)

namespace capture {

class TVideoWindow : public QWidget {
    Q_OBJECT
public:
    explicit TVideoWindow(QWidget *parent = nullptr);
    ~TVideoWindow() override;

    // GUI thread: a frame to show (raw video or MJPEG), drawn at once where the widget is visible.
    void showFrame(GstSampleHandle sample);
    // Back to black.
    void clear();

signals:
    // The frame decoded whole and is the picture shown; a frame that does not leaves the last.
    void frameShown(GstSample *sample);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Makes the picture from the waiting frame; a frame that cannot be read leaves the last one.
    void render();
    bool renderRaw(GstSample *sample);
    bool renderJpeg(GstBuffer *buffer);

    GstSampleHandle waiting_;
    QImage picture_;
    QImage spare_; // an MJPEG frame is decoded here
    // The converter for the last raw format seen, and that format, kept from frame to frame.
    GstVideoConverterPtr converter_;
    GstCapsHandle converterCaps_;
    QSize converterSize_;
};

} // namespace capture
