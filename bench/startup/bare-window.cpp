// The reference for the start-up and memory figures: an empty main window of the program's
// size with a title, and with --gstreamer GStreamer initialised for the run as the program does.
#include <QApplication>
#include <QMainWindow>

#include <gst/gst.h>

#include <cstring>

int main(int argc, char **argv)
{
    const bool withGstreamer = argc > 1 && std::strcmp(argv[1], "--gstreamer") == 0;
    if (withGstreamer)
        gst_init(nullptr, nullptr);
    int status = 0;
    {
        QApplication application(argc, argv);
        QMainWindow window;
        window.setWindowTitle("Janela vazia");
        window.setFixedSize(670, 327);
        window.show();
        status = application.exec();
    }
    if (withGstreamer)
        gst_deinit();
    return status;
}
