// The picture control: the bitmap is scaled once per picture, so repaints are cheap.
#include "window/TImage.h"

#include <QPainter>

TImage::TImage(QWidget *parent) : QWidget(parent) {}

bool TImage::hasPicture() const
{
    return bitmap_ && !bitmap_->isEmpty();
}

imaging::Bitmap &TImage::Bitmap()
{
    if (!bitmap_)
        bitmap_.emplace();
    return *bitmap_;
}

void TImage::setBitmap(imaging::Bitmap bitmap)
{
    bitmap_ = std::move(bitmap);
    rescale();
    update();
}

void TImage::paintEvent(QPaintEvent *)
{
    if (shown_.isNull())
        return; // no picture: draw nothing and let the caption beneath show
    QPainter(this).drawImage(rect(), shown_);
}

void TImage::resizeEvent(QResizeEvent *)
{
    rescale();
}

void TImage::rescale()
{
    if (!hasPicture()) {
        shown_ = QImage();
        return;
    }
    // The rows are stored bottom first: wrapped as they are, the picture stands upside down.
    const QImage upsideDown(bitmap_->pixels().data(), bitmap_->width(), bitmap_->height(),
                            static_cast<qsizetype>(bitmap_->stride()), QImage::Format_BGR888);
    shown_ = upsideDown.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .mirrored(false, true);
}
