// The test cameras a test lists: TESTCAMERAS entries in GStreamer's caps syntax, built from
// names of any text.
#pragma once

#include <QByteArray>
#include <QString>

// A GStreamer string: every byte as it is, but the quote and the backslash escaped, and typed,
// since GStreamer reads even a quoted "5" or "no" as a number or a boolean.
inline QByteArray quotedForCaps(const QByteArray &text)
{
    QByteArray quoted = "(string)\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// One camera's entry; `fields` adds settings, "fail-start=true, pattern=ball".
inline QByteArray camera(const QByteArray &name, const QByteArray &fields = {})
{
    return "camera, name=" + quotedForCaps(name) + (fields.isEmpty() ? QByteArray() : ", " + fields);
}
inline QByteArray camera(const QString &name, const QByteArray &fields = {})
{
    return camera(name.toUtf8(), fields);
}
inline QByteArray camera(const char *name, const QByteArray &fields = {})
{
    return camera(QByteArray(name), fields);
}

// A table of one mode: FORMAT is a raw format name or "jpeg" for MJPEG.
inline QByteArray oneMode(const QByteArray &format, int width, int height)
{
    const QByteArray media = format == "jpeg" ? QByteArray("image/jpeg") : "video/x-raw, format=" + format;
    return "modes=(GstCaps)[" + media + ", width=" + QByteArray::number(width) + ", height="
           + QByteArray::number(height) + "]";
}

// Describes the test cameras for the device lists made after it.
inline void setCameras(const QByteArray &cameras)
{
    qputenv("TESTCAMERAS", cameras);
}
