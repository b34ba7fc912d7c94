// The references for the start-up and memory figures: an empty main window of the program's
// size with a title; with --gstreamer, GStreamer initialised for the run as the program does;
// with --cameras, also the cameras listed by a device monitor before the window shows, as the
// program lists them (the program then starts the only camera's preview, which this does not).
#include <QApplication>
#include <QMainWindow>

#include <gst/gst.h>

#include <cstring>

namespace {

// The video sources a device monitor finds, listed and let go.
void listCameras()
{
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    g_list_free_full(gst_device_monitor_get_devices(monitor), gst_object_unref);
    gst_object_unref(monitor);
}

int showWindow(int argc, char **argv, bool withCameras)
{
    QApplication application(argc, argv);
    if (withCameras)
        listCameras();
    QMainWindow window;
    window.setWindowTitle("Janela vazia");
    window.setFixedSize(670, 327);
    window.show();
    return application.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const bool withCameras = argc > 1 && std::strcmp(argv[1], "--cameras") == 0;
    const bool withGstreamer = withCameras || (argc > 1 && std::strcmp(argv[1], "--gstreamer") == 0);
    if (withGstreamer)
        gst_init(nullptr, nullptr);
    const int status = showWindow(argc, argv, withCameras);
    if (withGstreamer)
        gst_deinit();
    return status;
}
