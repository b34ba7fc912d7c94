#include "window/PictureAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace accessibility {
namespace {

// Asked with each class name from the object's own up to QObject.
QAccessibleInterface *pictureInterface(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className != QLatin1String("TImage") && className != QLatin1String("capture::TVideoWindow"))
        return nullptr;
    // Kept and deleted by Qt's accessibility cache with the widget.
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
}

} // namespace

void presentPicturesAsGraphics()
{
    static const bool installed = (QAccessible::installFactory(pictureInterface), true);
    Q_UNUSED(installed);
}

} // namespace accessibility
