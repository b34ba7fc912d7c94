/*
 * Draws the button glyphs from vector paths, each as a row of three square images that
 * TBitBtn::makeIcons() cuts apart by the strip's height. checkMark() and cancel() only choose a
 * path and a colour; strip() does the drawing, so both glyphs share the same states and offsets.
 */
#include "window/Glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace glyphs {
namespace {

using Shape = std::function<QPainterPath()>;

QPainterPath checkPath()
{
    QPainterPath path;
    path.moveTo(3.5, 9.5);
    path.lineTo(7.5, 13.5);
    path.lineTo(14.5, 4.5);
    return path;
}

QPainterPath crossPath()
{
    QPainterPath path;
    path.moveTo(4.5, 4.5);
    path.lineTo(13.5, 13.5);
    path.moveTo(13.5, 4.5);
    path.lineTo(4.5, 13.5);
    return path;
}

void stroke(QPainter &painter, const QPainterPath &path, const QColor &colour, QPointF offset)
{
    painter.save();
    painter.translate(offset);
    painter.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

// Normal in colour; disabled as a grey etching; pressed one pixel down and right. Drawn at the
// screen's own pixels, never an 18 x 18 image enlarged.
QPixmap strip(const Shape &shape, const QColor &colour, qreal scale)
{
    QPixmap pixmap(QSize(3 * side, side) * scale);
    // Set before the painter opens, so that the paths keep their 18-unit coordinates: at a scale
    // of 2 the pixmap is 108 x 36.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    stroke(painter, path, colour, QPointF(0, 0));
    // The white highlight goes first, so the grey stroke covers it where they overlap.
    stroke(painter, path, Qt::white, QPointF(side + 1, 1));
    stroke(painter, path, QColor(128, 128, 128), QPointF(side, 0));
    stroke(painter, path, colour.darker(115), QPointF(2 * side + 1, 1));
    return pixmap;
}

} // namespace

QPixmap checkMark(qreal scale)
{
    return strip(checkPath, QColor(0, 160, 0), scale);
}

QPixmap cancel(qreal scale)
{
    return strip(crossPath, QColor(200, 0, 0), scale);
}

} // namespace glyphs
