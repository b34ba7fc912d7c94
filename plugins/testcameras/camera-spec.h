/* What one test camera is: the settings parsed from one TESTCAMERAS entry. */
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

G_BEGIN_DECLS

#define TEST_CAMERA_DEFAULT_WIDTH 640
#define TEST_CAMERA_DEFAULT_HEIGHT 480
#define TEST_CAMERA_DEFAULT_FORMAT GST_VIDEO_FORMAT_YUY2
#define TEST_CAMERA_DEFAULT_PATTERN "smpte"
#define TEST_CAMERA_DEFAULT_COLOR 0xffffffffu
#define TEST_CAMERA_DEFAULT_FPS 30
#define TEST_CAMERA_NO_UNPLUG (-1)

typedef struct {
  gchar *name;
  gint width;
  gint height;
  /* GST_VIDEO_FORMAT_ENCODED stands for MJPEG. */
  GstVideoFormat format;
  gchar *pattern;
  guint color;
  gint fps_n;
  gint fps_d;
  guint delay_ms;
  gboolean fail_start;
  /* Frames delivered before the camera acts unplugged; TEST_CAMERA_NO_UNPLUG for never. */
  gint unplug_after;
  /* NULL when the entry names no device node. */
  gchar *path;
} TestCameraSpec;

void test_camera_spec_init (TestCameraSpec * spec);
void test_camera_spec_clear (TestCameraSpec * spec);
void test_camera_spec_copy (TestCameraSpec * dest, const TestCameraSpec * src);

/* Parses the whole variable; returns a GArray of TestCameraSpec, in the order given,
 * which frees its entries with the array. NULL or "" gives an empty array. */
GArray *test_camera_spec_parse_list (const gchar * text);

/* "jpeg" or a raw format name, as the format key and the element's property take it;
 * returns FALSE for anything else and leaves *format alone. */
gboolean test_camera_format_from_string (const gchar * text, GstVideoFormat * format);
const gchar *test_camera_format_to_string (GstVideoFormat format);

/* The caps the camera delivers: one fixed structure. */
GstCaps *test_camera_spec_caps (const TestCameraSpec * spec);

G_END_DECLS
