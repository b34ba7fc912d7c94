#include "window/U_Camera.h"

#include "capture/TSysDevEnum.h"
#include "capture/TVideoWindow.h"
#include "imaging/BmpFile.h"
#include "imaging/ConvertBmpToJpeg.h"
#include "imaging/FileAccess.h"
#include "window/ErrorDisplay.h"
#include "window/Glyphs.h"
#include "window/PictureAccessibility.h"
#include "window/PreviewSteps.h"
#include "window/SnapshotFiles.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Made once when the window is created and kept for the rest of the run, which ends with the
// window that made it: the list holds GStreamer's devices, and GStreamer ends after the window.
std::unique_ptr<capture::TSysDevEnum> DeviceEnum;
const TFrm_Camera *DeviceEnumOwner = nullptr;

} // namespace

TFrm_Camera::TFrm_Camera(QWidget *parent) : QMainWindow(parent)
{
    accessibility::presentPicturesAsGraphics();
    setupUi(this);
    setUpWindow();
    setUpCaptureComponents();
    connectHandlers();
    errors::dispatch(this, [this] { FormCreate(); });
}

TFrm_Camera::~TFrm_Camera()
{
    try {
        preview::dismantle(FilterGraph);
    } catch (...) {
    }
    if (DeviceEnumOwner == this) {
        DeviceEnum.reset();
        DeviceEnumOwner = nullptr;
    }
}

void TFrm_Camera::setUpWindow()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    BitBtn8->setGlyph(glyphs::checkMark);
    BitBtn9->setGlyph(glyphs::cancel);
    // The first of the tab order: Space or Enter at once confirms.
    BitBtn8->setFocus();
}

void TFrm_Camera::setUpCaptureComponents()
{
    FilterGraph.setGraphEdit(true);
    // A camera that fails once its preview runs is reported like any handler's error.
    connect(&FilterGraph, &capture::TFilterGraph::failed, this,
            [this](const QString &text) { errors::show(this, errors::displayText(text.toUtf8().constData())); });
}

void TFrm_Camera::connectHandlers()
{
    connect(SnapShot, &QPushButton::clicked, this, [this] { run(&TFrm_Camera::SnapShotClick); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { run(&TFrm_Camera::BitBtn8Click); });
    connect(BitBtn9, &QPushButton::clicked, this, [this] { run(&TFrm_Camera::BitBtn9Click); });

    // The cancel button answers Esc pressed alone, as a click, while it can be clicked.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (BitBtn9->isVisible() && BitBtn9->isEnabled())
            BitBtn9->click();
    });
}

void TFrm_Camera::run(void (TFrm_Camera::*handler)())
{
    errors::dispatch(this, [this, handler] { (this->*handler)(); });
}

void TFrm_Camera::closeEvent(QCloseEvent *event)
{
    bool CanClose = true;
    const bool finished = errors::dispatch(this, [&] { FormCloseQuery(CanClose); });
    if (finished && CanClose) {
        deviceListCheck_.stop(); // a list that comes now starts no camera
        event->accept();
    }
    else
        event->ignore();
}

// On Wayland, Qt's own title bar offers maximise even to a fixed window (Qt 6.4), and the
// compositor ends a client whose window does not fill the maximised state it acknowledged
// (a full-screen window may be smaller). So there the window may grow from the moment it asks
// to be maximised until the compositor has put it back to normal, which it asks for at once.
void TFrm_Camera::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (followsWindowStates_ || !windowHandle() || QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    followsWindowStates_ = true;
    connect(windowHandle(), &QWindow::windowStateChanged, this, &TFrm_Camera::windowStateAsked);
}

// Said as soon as the state is asked for, before the compositor answers.
void TFrm_Camera::windowStateAsked(Qt::WindowState state)
{
    if (state != Qt::WindowMaximized)
        return;
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// The states the compositor has put the window in.
void TFrm_Camera::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (!followsWindowStates_ || event->type() != QEvent::WindowStateChange || !event->spontaneous())
        return;
    if (windowState() & Qt::WindowMaximized) {
        // Asked once Qt has taken the state in whole: asked while it is doing so, Qt would
        // compare with the state before and ask nothing.
        QMetaObject::invokeMethod(
            this, [this] { windowHandle()->setWindowState(Qt::WindowNoState); }, Qt::QueuedConnection);
        return;
    }
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TFrm_Camera::FormCreate()
{
    // Made on a thread of its own, so that a provider that does not answer holds up the window
    // only for the patience, not for the list's whole deadline.
    pendingDevices_ = std::async(std::launch::async, [] {
        return std::make_unique<capture::TSysDevEnum>(capture::TSysDevEnum::videoInputDevices);
    });
    if (pendingDevices_.wait_for(deviceListPatience) == std::future_status::ready) {
        fillDeviceMenu();
        return;
    }
    deviceListCheck_.setInterval(std::chrono::milliseconds(20));
    connect(&deviceListCheck_, &QTimer::timeout, this, [this] {
        if (pendingDevices_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        deviceListCheck_.stop();
        errors::dispatch(this, [this] { fillDeviceMenu(); });
    });
    deviceListCheck_.start();
}

// The menu holds the list once it is final; with exactly one camera its preview starts.
void TFrm_Camera::fillDeviceMenu()
{
    DeviceEnum = pendingDevices_.get();
    DeviceEnumOwner = this;
    const int count = DeviceEnum->count();
    for (int i = 0; i < count; ++i) {
        addDeviceItem(i, DeviceEnum->friendlyName(i));
        if (count == 1)
            DeviceItemClick(Devices->actions().constLast());
    }
}

void TFrm_Camera::addDeviceItem(int index, const std::string &friendlyName)
{
    // Shown as it is: an "&" in a name is not an access key.
    const QString caption = QString::fromStdString(friendlyName).replace(u'&', QStringLiteral("&&"));
    QAction *item = Devices->addAction(caption);
    item->setData(index);
    connect(item, &QAction::triggered, this,
            [this, item] { errors::dispatch(this, [this, item] { DeviceItemClick(item); }); });
}

void TFrm_Camera::DeviceItemClick(QAction *Sender)
{
    preview::choose({FilterGraph, Filter, SampleGrabber, *VideoWindow}, *DeviceEnum, Sender->data().toInt());
}

void TFrm_Camera::FormCloseQuery(bool &CanClose)
{
    Q_UNUSED(CanClose); // the close always goes on
    preview::dismantle(FilterGraph);
}

void TFrm_Camera::SnapShotClick()
{
    grabLatestFrame();
    // Both files are reached through the working directory itself, never a path to it.
    const auto bitmapFile = imaging::files::Place::inWorkingDirectory(snapshotBitmapName);
    // With no camera and no earlier picture this is an empty bitmap, written as an empty file.
    // A bitmap that cannot be written whole is removed by the writer itself.
    imaging::writeBmpFile(bitmapFile, Image->Bitmap());
    // The bitmap never outlives a snapshot, whatever step fails after it.
    auto removeBitmap = qScopeGuard([&] { imaging::files::removeFile(bitmapFile); });
    ConvertBmpToJpeg(bitmapFile);
    removeBitmap.dismiss(); // the conversion has deleted it
}

// Replaces the picture by the latest frame that decodes whole, at the frame's own size (an MJPEG
// frame may not be of the mode's: the still is the picture the preview showed, all of its
// pixels, none made up); black, of the mode's size, until one has come. With no camera live it
// stays as it was. A picture of the same size is reused: fresh pages cost more than the copy.
void TFrm_Camera::grabLatestFrame()
{
    const auto format = SampleGrabber.connectedFormat();
    if (!format)
        return;
    imaging::Bitmap &picture = Image->Bitmap();
    const auto pictureOf = [&](capture::FrameSize size) -> imaging::Bitmap & {
        if (picture.width() != size.width || picture.height() != size.height)
            picture = imaging::Bitmap(size.width, size.height);
        return picture;
    };
    // The bitmap's rows are stored bottom first: the top row is the last one.
    const bool copied = SampleGrabber.copyLatestFrame([&](capture::FrameSize size) {
        imaging::Bitmap &rows = pictureOf(size);
        return capture::Rows{rows.scanLine(0), -static_cast<std::ptrdiff_t>(rows.stride())};
    });
    // A frame that failed to decode may have left rows behind.
    if (!copied)
        std::ranges::fill(pictureOf(*format).pixels(), std::uint8_t{0});
    Image->pictureChanged();
    Image->repaint();
}

void TFrm_Camera::BitBtn8Click()
{
    close();
}

void TFrm_Camera::BitBtn9Click()
{
    // A missing file is no error; one that stays would pass for a photo, so the window stays
    // open and says why.
    imaging::files::removeIfPresent(imaging::files::Place::inWorkingDirectory(snapshotJpegName));
    close();
}
