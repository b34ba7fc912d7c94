// A push button with a glyph strip: normal, disabled and pressed images side by side.
#pragma once

#include <QPixmap>
#include <QPushButton>

class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget *parent = nullptr);

    // A strip of square images, one per state in the order normal, disabled, pressed;
    // a single image serves all three.
    void setGlyph(const QPixmap &strip);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showState();

    QIcon normal_;
    QIcon pressed_;
};
