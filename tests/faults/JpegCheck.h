// Whether a snapshot file is a whole JPEG of the expected size.
#pragma once

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSize>
#include <QString>

namespace faulttest {

// Empty when the file is a complete JPEG (SOI to EOI) that decodes to `size`; else what is wrong.
inline QString jpegProblem(const QString &path, QSize size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return path + " cannot be read";
    QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xFF\xD8") || !bytes.endsWith("\xFF\xD9"))
        return QString("%1 is cut or no JPEG (%2 bytes)").arg(path).arg(bytes.size());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    const QImage image = reader.read();
    if (image.isNull())
        return path + " does not decode: " + reader.errorString();
    if (image.size() != size)
        return QString("%1 is %2x%3").arg(path).arg(image.width()).arg(image.height());
    return {};
}

} // namespace faulttest
