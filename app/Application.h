// The application object: GStreamer for the whole run around Qt's application.
#pragma once

#include <QApplication>

#include <thread>

// GStreamer is set up before Qt and released after it, like a per-thread runtime.
class GstRuntime {
public:
    GstRuntime();
    ~GstRuntime();
    GstRuntime(const GstRuntime &) = delete;
    GstRuntime &operator=(const GstRuntime &) = delete;
};

// What the first window needs read ahead on a thread of its own while Qt starts: the font
// configuration, which the window's first measured text would otherwise parse on the GUI thread
// just before the window can show, and the plugins of the preview chain's own elements.
class StartupWarmUp {
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

    void finish();

private:
    std::thread thread_;
};

// What Qt starts from: the platform for this desktop, and a command line of the program's name
// alone, since Qt would obey options such as -reverse or -qwindowtitle and the program takes none.
class QtStartup {
protected:
    explicit QtStartup(char *programName);

    int argc = 1;
    char *argv[2];
};

class Application : private GstRuntime, private StartupWarmUp, private QtStartup, public QApplication {
public:
    explicit Application(char *programName);
    ~Application() override;

private:
    // Qt's font database filled while the window is being built (its menu and accessibility
    // first connect to the session bus), not by the window's first measured text.
    std::thread fontDatabase_;
};
