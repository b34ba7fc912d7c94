// Helpers shared by the imaging tests: test pictures, raw files, and the libjpeg-turbo tools.
#pragma once

#include "imaging/Bitmap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace imagingtest {

// A picture with gradients, noise and hard edges, the same for the same size.
imaging::Bitmap makePattern(int width, int height);
// Every pixel the same colour.
imaging::Bitmap makeSolid(int width, int height, std::uint8_t red, std::uint8_t green,
                          std::uint8_t blue);

// The BMP file's bytes with the rows stored top row first (negative height).
QByteArray topDownBmpBytes(const imaging::Bitmap &bitmap);

QByteArray readBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);

// The tool's full path, or empty when it is not installed.
QString findTool(const QString &name);
// Runs the tool and gives what it wrote on standard output; empty and a failed check when
// it does not exit with 0.
QByteArray runTool(const QString &tool, const QStringList &arguments);
// What "cjpeg -quality 90 -baseline -dct float" makes of the file.
QByteArray cjpegOf(const QString &bmpPath);

// A JPEG file decoded by djpeg: size and RGB bytes, top row first.
struct Decoded {
    int width = 0;
    int height = 0;
    QByteArray rgb;
};
Decoded decodeJpeg(const QString &jpegPath);

} // namespace imagingtest
