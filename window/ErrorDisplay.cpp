// Handlers run here so that no exception ever unwinds through Qt's frames.
#include "window/ErrorDisplay.h"

#include <QMessageBox>

namespace errors {

QString displayText(const char *what)
{
    QString text = QString::fromUtf8(what);
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

void show(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

bool dispatch(QWidget *parent, const std::function<void()> &handler) noexcept
{
    QString text;
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        text = displayText(error.what());
    } catch (...) {
        text = displayText("Unknown error");
    }
    // Shown outside the catch block: the message box runs an event loop of its own.
    try {
        show(parent, text);
    } catch (...) {
    }
    return false;
}

} // namespace errors
