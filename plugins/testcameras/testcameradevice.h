/* One listed test camera: a GstDevice whose element is a testcamerasrc. */
#pragma once

#include "camera-spec.h"

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_TEST_CAMERA_DEVICE (gst_test_camera_device_get_type ())
G_DECLARE_FINAL_TYPE (GstTestCameraDevice, gst_test_camera_device, GST, TEST_CAMERA_DEVICE, GstDevice)

/* index: the camera's position in TESTCAMERAS. Returns a floating reference. */
GstDevice *gst_test_camera_device_new (const TestCameraSpec * spec, guint index);

G_END_DECLS
