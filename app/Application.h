// The application object: GStreamer for the whole run around Qt's application.
#pragma once

#include <QApplication>

#include <thread>

// GStreamer for the whole run, released after Qt. It is set up by the start-up warm-up, while
// Qt starts, and used only once the warm-up has finished.
class GstRuntime {
public:
    GstRuntime() = default;
    ~GstRuntime();
    GstRuntime(const GstRuntime &) = delete;
    GstRuntime &operator=(const GstRuntime &) = delete;
};

// What the first window needs made ready on threads of their own while Qt starts, which would
// otherwise be done on the GUI thread before the window can show: GStreamer set up (its registry
// read) and the plugins of the preview chain's own elements loaded; and the font configuration,
// which the window's first measured text would otherwise parse.
class StartupWarmUp {
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

    // Waits until GStreamer is set up; it may be used from then on.
    void finishGstreamer();
    // Waits for the font configuration.
    void finishFontConfiguration();

private:
    std::thread gstreamer_;
    std::thread fontConfiguration_;
};

// What Qt starts from: the platform for this desktop, and a command line of the program's name
// alone, since Qt would obey options such as -reverse or -qwindowtitle and the program takes none.
class QtStartup {
protected:
    explicit QtStartup(char *programName);

    int argc = 1;
    char *argv[2];
};

// The platform is chosen before the warm-up starts, whose threads read the environment.
class Application : private GstRuntime, private QtStartup, private StartupWarmUp, public QApplication {
public:
    explicit Application(char *programName);
    ~Application() override;

private:
    // Qt's font database filled while the window is being built (its menu and accessibility
    // first connect to the session bus), not by the window's first measured text.
    std::thread fontDatabase_;
};
