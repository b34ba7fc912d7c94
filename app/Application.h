// The application object: GStreamer for the whole run around Qt's application.
#pragma once

#include <QApplication>

#include <thread>

// The font configuration read on a thread of its own while GStreamer and Qt start: the window's
// first measured text would otherwise parse every configuration file on the GUI thread, just
// before the window can show. Qt finds it loaded.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

    void finish();

private:
    std::thread thread_;
};

// GStreamer is set up before Qt and released after it, like a per-thread runtime.
class GstRuntime {
public:
    GstRuntime();
    ~GstRuntime();
    GstRuntime(const GstRuntime &) = delete;
    GstRuntime &operator=(const GstRuntime &) = delete;
};

// What Qt starts from: the platform for this desktop, and a command line of the program's name
// alone, since Qt would obey options such as -reverse or -qwindowtitle and the program takes none.
class QtStartup {
protected:
    explicit QtStartup(char *programName);

    int argc = 1;
    char *argv[2];
};

class Application : private FontConfigWarmUp, private GstRuntime, private QtStartup, public QApplication {
public:
    explicit Application(char *programName);
};
