// The capture window: live picture on the left, the last still on the right, the ways out.
#pragma once

#include "capture/TFilter.h"
#include "capture/TFilterGraph.h"
#include "capture/TSampleGrabber.h"
#include "ui_U_Camera.h"

#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <future>
#include <memory>

class QAction;

class TFrm_Camera : public QMainWindow, public Ui::TFrm_Camera {
    Q_OBJECT
public:
    // How long the window waits for the camera list before it shows: every provider that works
    // answers well within it. A list still waiting on a silent provider fills the menu when it
    // is final, with the window already up.
    static constexpr std::chrono::milliseconds deviceListPatience{250};

    explicit TFrm_Camera(QWidget *parent = nullptr);
    ~TFrm_Camera() override;

    // The capture components; the video window is the form's VideoWindow.
    capture::TFilterGraph FilterGraph;
    capture::TFilter Filter;
    capture::TSampleGrabber SampleGrabber;

    // Event handlers; each runs through the application's error display.
    void FormCreate();
    void FormCloseQuery(bool &CanClose);
    void DeviceItemClick(QAction *Sender);
    void SnapShotClick();
    void BitBtn8Click();
    void BitBtn9Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setUpWindow();
    void setUpCaptureComponents();
    void connectHandlers();
    void run(void (TFrm_Camera::*handler)());
    void fillDeviceMenu();
    void addDeviceItem(int index, const std::string &friendlyName);
    void grabLatestFrame();
    void windowStateAsked(Qt::WindowState state);

    // The camera list being made, until it fills the menu; its wait is bounded by the list's
    // own deadline, so the window's end never waits long for it.
    std::future<std::unique_ptr<capture::TSysDevEnum>> pendingDevices_;
    QTimer deviceListCheck_;
    bool followsWindowStates_ = false;
};
