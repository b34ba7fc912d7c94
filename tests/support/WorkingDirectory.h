// A scratch working directory for a test's life, the old one back at its end.
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

// Makes a fresh temporary directory the process's working directory, and restores the old one.
class ScratchWorkingDirectory {
public:
    ScratchWorkingDirectory() : previous_(QDir::currentPath())
    {
        QDir::setCurrent(dir_.path());
    }
    ~ScratchWorkingDirectory() { QDir::setCurrent(previous_); }

    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

private:
    QString previous_;
    QTemporaryDir dir_;
};
