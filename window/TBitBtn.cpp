#include "window/TBitBtn.h"

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QAbstractButton::pressed, this, &TBitBtn::showState);
    connect(this, &QAbstractButton::released, this, &TBitBtn::showState);
}

void TBitBtn::setGlyph(const QPixmap &strip)
{
    const int side = strip.height();
    const int count = side > 0 ? strip.width() / side : 0;
    const auto image = [&](int i) { return strip.copy(side * (i < count ? i : 0), 0, side, side); };

    normal_ = QIcon();
    normal_.addPixmap(image(0), QIcon::Normal);
    normal_.addPixmap(image(1), QIcon::Disabled);
    pressed_ = QIcon();
    pressed_.addPixmap(image(2), QIcon::Normal);
    pressed_.addPixmap(image(1), QIcon::Disabled);
    setIconSize(QSize(side, side));
    showState();
}

void TBitBtn::showState()
{
    setIcon(isDown() ? pressed_ : normal_);
}
