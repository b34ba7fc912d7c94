// The application object.
#include "app/Application.h"

#include "window/ErrorDisplay.h"

#include <gst/gst.h>

GstRuntime::GstRuntime()
{
    gst_init(nullptr, nullptr); // the program reads no command line
}

GstRuntime::~GstRuntime()
{
    gst_deinit();
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(errors::applicationTitle);
    // Lets desktops match the window to its menu entry.
    setDesktopFileName(QStringLiteral("io.github.capturarimagem.CapturarImagem"));
}
