// A push button with a glyph strip: normal, disabled and pressed images side by side.
#pragma once

#include <QPixmap>
#include <QPushButton>

#include <functional>

class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget *parent = nullptr);

    // A strip of square images, one per state in the order normal, disabled, pressed (a single
    // image serves all three), drawn for a screen of the scale given.
    using GlyphStrip = std::function<QPixmap(qreal scale)>;
    void setGlyph(GlyphStrip strip);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void makeIcons(qreal scale);
    void showState();

    GlyphStrip strip_;
    qreal glyphScale_ = 0;

    QIcon normal_;
    QIcon pressed_;
};
