/* The device provider that lists the cameras TESTCAMERAS describes. */
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_TEST_CAMERA_PROVIDER (gst_test_camera_provider_get_type ())
G_DECLARE_FINAL_TYPE (GstTestCameraProvider, gst_test_camera_provider, GST, TEST_CAMERA_PROVIDER, GstDeviceProvider)

G_END_DECLS
