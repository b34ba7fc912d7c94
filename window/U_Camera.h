// The capture window: live picture on the left, the last still on the right, the ways out.
#pragma once

#include "capture/TFilter.h"
#include "capture/TFilterGraph.h"
#include "capture/TSampleGrabber.h"
#include "ui_U_Camera.h"

#include <QMainWindow>

class QAction;

class TFrm_Camera : public QMainWindow, public Ui::TFrm_Camera {
    Q_OBJECT
public:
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

private:
    void setUpWindow();
    void setUpCaptureComponents();
    void connectHandlers();
    void run(void (TFrm_Camera::*handler)());
    void addDeviceItem(int index, const std::string &friendlyName);
    void grabLatestFrame();
};
