#include "app/Application.h"

#include "capture/BackgroundWork.h"
#include "capture/TFilterGraph.h"
#include "capture/TSysDevEnum.h"
#include "window/ErrorDisplay.h"

#include <QFontDatabase>

#include <fontconfig/fontconfig.h>
#include <gst/gst.h>

#include <unistd.h>

namespace {

// How long the end of the program waits for a camera that is still being stopped: a camera
// that answers stops well within it, and the user who asked to leave is not kept a second.
constexpr std::chrono::milliseconds stoppingPatience{500};

char fallbackName[] = "capturar-imagem";

// Beside an X server (XWayland in GNOME and KDE Wayland sessions) the window runs there: as a
// Wayland client it could not centre itself, and Qt's own title bar would add minimise and
// maximise buttons. A platform the user asks for still wins.
void preferX11BesideWayland()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// GStreamer set up, then the chain's own elements loaded.
void setUpGstreamer()
{
    gst_init(nullptr, nullptr); // the program reads no command line
    capture::TFilterGraph::loadElements();
}

// Runs the work on a thread of its own; where no thread is to be had, here and now.
std::thread startOrRun(void (*work)())
{
    try {
        return std::thread(work);
    } catch (...) {
        work();
        return {};
    }
}

} // namespace

GstRuntime::~GstRuntime()
{
    // A camera that does not answer may hold a thread inside GStreamer for half a minute, and a
    // provider that does not answer may hold one for ever; the user asked to leave, and
    // GStreamer cannot be torn down under such a thread, nor under a provider left started.
    if (!capture::waitForBackgroundWork(stoppingPatience) || capture::TSysDevEnum::providersLeftStarted())
        ::_exit(0);
    gst_deinit();
}

StartupWarmUp::StartupWarmUp()
    : gstreamer_(startOrRun(setUpGstreamer)), fontConfiguration_(startOrRun([] { FcInit(); }))
{
}

StartupWarmUp::~StartupWarmUp()
{
    finishGstreamer();
    finishFontConfiguration();
}

void StartupWarmUp::finishGstreamer()
{
    if (gstreamer_.joinable())
        gstreamer_.join();
}

void StartupWarmUp::finishFontConfiguration()
{
    if (fontConfiguration_.joinable())
        fontConfiguration_.join();
}

QtStartup::QtStartup(char *programName) : argv{programName ? programName : fallbackName, nullptr}
{
    preferX11BesideWayland();
}

Application::Application(char *programName) : QtStartup(programName), QApplication(argc, argv)
{
    setApplicationName(errors::applicationTitle);
    // Lets desktops match the window to its menu entry.
    setDesktopFileName(QStringLiteral("io.github.capturarimagem.CapturarImagem"));
    // Done by now as a rule: Qt takes longer to start than the warm-up.
    finishGstreamer();
    // The camera providers asked on threads of their own while the window is being built (its
    // list waits for their answers as it waited for its own): loading their plugins beside Qt's
    // own start, whose platform plugin loads libraries too, slowed Qt by more than it saved.
    capture::TSysDevEnum::startListing(capture::TSysDevEnum::videoInputDevices);
    try {
        // Thread-safe, as all of Qt's font database; the font configuration is read once, by
        // the warm-up, not again by the database.
        fontDatabase_ = std::thread([this] {
            finishFontConfiguration();
            QFontDatabase::families();
        });
    } catch (...) {
        // No thread: the window fills it when it first measures its text.
    }
}

// Joined before the warm-up ends, whose thread it may be waiting for.
Application::~Application()
{
    if (fontDatabase_.joinable())
        fontDatabase_.join();
}
