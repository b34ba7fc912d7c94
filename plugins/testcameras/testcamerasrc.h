/* What the provider needs of testcamerasrc: its type, and a way to give it all its settings. */
#pragma once

#include "camera-spec.h"

G_BEGIN_DECLS

GType gst_test_camera_src_get_type (void);

/* Takes every setting at once, as the device does when it makes the element. */
void gst_test_camera_src_set_spec (GstElement * element, const TestCameraSpec * spec);

G_END_DECLS
