#include "window/TBitBtn.h"

#include <QKeyEvent>

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QAbstractButton::pressed, this, &TBitBtn::showState);
    connect(this, &QAbstractButton::released, this, &TBitBtn::showState);
}

void TBitBtn::setGlyph(GlyphStrip strip)
{
    strip_ = std::move(strip);
    makeIcons(devicePixelRatio());
}

void TBitBtn::makeIcons(qreal scale)
{
    glyphScale_ = scale;
    const QPixmap strip = strip_(scale);
    const int side = strip.height(); // in the screen's pixels
    const int count = side > 0 ? strip.width() / side : 0;
    const auto image = [&](int i) {
        QPixmap one = strip.copy(side * (i < count ? i : 0), 0, side, side);
        one.setDevicePixelRatio(strip.devicePixelRatio());
        return one;
    };

    normal_ = QIcon();
    normal_.addPixmap(image(0), QIcon::Normal);
    normal_.addPixmap(image(1), QIcon::Disabled);
    pressed_ = QIcon();
    pressed_.addPixmap(image(2), QIcon::Normal);
    pressed_.addPixmap(image(1), QIcon::Disabled);
    setIconSize(image(0).deviceIndependentSize().toSize());
    showState();
}

// The glyphs follow the screen's scale, which a window moved to another screen changes.
void TBitBtn::paintEvent(QPaintEvent *event)
{
    if (strip_ && devicePixelRatio() != glyphScale_)
        makeIcons(devicePixelRatio());
    QPushButton::paintEvent(event);
}

void TBitBtn::showState()
{
    setIcon(isDown() ? pressed_ : normal_);
}

// Enter (and the keypad's) presses the focused button, as in the desktops' other toolkits; Qt's
// own buttons answer it only inside a dialog.
void TBitBtn::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
