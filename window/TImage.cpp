// The bitmap is scaled once per picture, so repaints are cheap.
#include "window/TImage.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The picture shrunk by whole factors towards `target`, top row first: each pixel the mean of
// its box. The smooth scaling after it then works on a small picture, and the full-size
// picture is never copied nor converted as a whole.
QImage reducedTowards(const imaging::Bitmap &bitmap, QSize target)
{
    const int fx = std::max(1, bitmap.width() / std::max(1, target.width()));
    const int fy = std::max(1, bitmap.height() / std::max(1, target.height()));
    const int width = bitmap.width() / fx, height = bitmap.height() / fy;
    const unsigned boxSize = static_cast<unsigned>(fx * fy);
    const auto mean = [boxSize](unsigned sum) { return static_cast<int>((sum + boxSize / 2) / boxSize); };
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(fx);
    QImage reduced(width, height, QImage::Format_RGB32);
    std::vector<unsigned> columnSums(rowBytes); // one band of fy rows summed down each byte column
    for (int y = 0; y < height; ++y) {
        std::fill(columnSums.begin(), columnSums.end(), 0u);
        for (int dy = 0; dy < fy; ++dy) {
            const std::uint8_t *from = bitmap.scanLine(y * fy + dy);
            for (std::size_t i = 0; i < rowBytes; ++i)
                columnSums[i] += from[i];
        }
        auto *to = reinterpret_cast<QRgb *>(reduced.scanLine(y));
        const unsigned *box = columnSums.data();
        for (int x = 0; x < width; ++x) {
            unsigned blue = 0, green = 0, red = 0;
            for (int dx = 0; dx < fx; ++dx, box += 3) {
                blue += box[0];
                green += box[1];
                red += box[2];
            }
            to[x] = qRgb(mean(red), mean(green), mean(blue));
        }
    }
    return reduced;
}

} // namespace

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    describe();
}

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

void TImage::pictureChanged()
{
    rescale();
    update();
    describe();
    // Said even when the description stays (another picture of the same size), so that a
    // screen reader can tell that a snapshot was taken.
    QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
    QAccessible::updateAccessibility(&changed);
}

void TImage::describe()
{
    setAccessibleDescription(hasPicture() ? QStringLiteral("A última imagem capturada, de %1 × %2 pixels")
                                                .arg(bitmap_->width())
                                                .arg(bitmap_->height())
                                          : QStringLiteral("Nenhuma imagem capturada ainda"));
}

void TImage::paintEvent(QPaintEvent *)
{
    // The screen's pixels may have changed since (another screen, another scale).
    if (hasPicture() && shown_.size() != deviceSize())
        rescale();
    if (shown_.isNull())
        return; // no picture: draw nothing and let the caption beneath show
    QPainter(this).drawImage(rect(), shown_);
}

QSize TImage::deviceSize() const
{
    const qreal ratio = devicePixelRatio();
    return QSize(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)))
        .expandedTo(QSize(1, 1));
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
    // Made at the screen's pixels, which at a scale of 2 are four to each of the widget's.
    const QSize target = deviceSize();
    shown_ = reducedTowards(*bitmap_, target).scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
