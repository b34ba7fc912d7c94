// The picture control: holds a bitmap and shows it stretched over its whole area.
#pragma once

#include "imaging/Bitmap.h"

#include <QImage>
#include <QWidget>

#include <optional>

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);

    // True once a bitmap with pixels is held; until then the parent shows through.
    bool hasPicture() const;
    // The held bitmap, an empty one made first if there is none.
    imaging::Bitmap &Bitmap();
    // Shows what the held bitmap now holds, after it was changed in place.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rescale();
    // The widget's size in the screen's pixels.
    QSize deviceSize() const;
    // What a screen reader says of the picture: whether there is one, and its size.
    void describe();

    std::optional<imaging::Bitmap> bitmap_;
    QImage shown_; // the bitmap scaled to the widget, made once per picture
};
