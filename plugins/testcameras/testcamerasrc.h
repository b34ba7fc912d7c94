/* testcamerasrc: the source element of one test camera, a bin around videotestsrc. */
#pragma once

#include "camera-spec.h"

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_TEST_CAMERA_SRC (gst_test_camera_src_get_type ())
G_DECLARE_FINAL_TYPE (GstTestCameraSrc, gst_test_camera_src, GST, TEST_CAMERA_SRC, GstBin)

/* Takes every setting at once, as the device does when it makes the element. */
void gst_test_camera_src_set_spec (GstTestCameraSrc * self, const TestCameraSpec * spec);

G_END_DECLS
