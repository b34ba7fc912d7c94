// The buttons' glyphs, drawn by the program itself.
#pragma once

#include <QPixmap>

namespace glyphs {

constexpr int side = 18;

// The green check mark: a 54 x 18 strip of normal, disabled and pressed images, drawn for a
// screen of `scale` pixels to each of the window's (a pixmap of that device pixel ratio).
QPixmap checkMark(qreal scale = 1);
// The cancel cross: a 54 x 18 strip in the same three states.
QPixmap cancel(qreal scale = 1);

} // namespace glyphs
