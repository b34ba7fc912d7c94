// The application object: GStreamer for the whole run around Qt's application.
#pragma once

#include <QApplication>

// GStreamer is set up before Qt and released after it, like a per-thread runtime.
class GstRuntime {
public:
    GstRuntime();
    ~GstRuntime();
    GstRuntime(const GstRuntime &) = delete;
    GstRuntime &operator=(const GstRuntime &) = delete;
};

class Application : private GstRuntime, public QApplication {
public:
    Application(int &argc, char **argv);
};
