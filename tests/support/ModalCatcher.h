// Catches the next modal message box from a timer, records what it showed, and closes it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <memory>

struct CaughtMessage {
    bool seen = false;
    int count = 0; // every box answered, the first one's details kept
    QStringList texts; // every box's text, in the order shown
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Arm before the call that shows the box; the first box is answered with OK, any later one
// closed, and all are counted.
class ModalCatcher {
public:
    ModalCatcher() : caught_(std::make_shared<CaughtMessage>()), timer_(new QTimer)
    {
        timer_->setInterval(20);
        QObject::connect(timer_.get(), &QTimer::timeout, [caught = caught_] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++caught->count;
            caught->texts << box->text();
            if (caught->seen) {
                box->reject();
                return;
            }
            caught->seen = true;
            caught->title = box->windowTitle();
            caught->text = box->text();
            caught->icon = box->icon();
            caught->buttons = box->standardButtons();
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        });
        timer_->start();
    }

    const CaughtMessage &message() const { return *caught_; }

private:
    std::shared_ptr<CaughtMessage> caught_;
    std::unique_ptr<QTimer> timer_;
};
