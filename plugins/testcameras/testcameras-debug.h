/* The plugin's one debug category, "testcameras". */
#pragma once

#include <gst/gst.h>

GST_DEBUG_CATEGORY_EXTERN (test_cameras_debug);
#define GST_CAT_DEFAULT test_cameras_debug
