// The buttons' glyphs, drawn by the program itself.
#pragma once

#include <QPixmap>

namespace glyphs {

constexpr int side = 18;

// The green check mark: a 54 x 18 strip of normal, disabled and pressed images.
QPixmap checkMark();
// The cancel cross: a 54 x 18 strip in the same three states.
QPixmap cancel();

} // namespace glyphs
