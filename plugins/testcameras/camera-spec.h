/* What one test camera is: the settings parsed from one TESTCAMERAS entry. */
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

G_BEGIN_DECLS

/* The plugin's one debug category, "testcameras", defined with the plugin. */
GST_DEBUG_CATEGORY_EXTERN (test_cameras_debug);

#define TEST_CAMERA_DEFAULT_WIDTH 640
#define TEST_CAMERA_DEFAULT_HEIGHT 480
#define TEST_CAMERA_DEFAULT_FORMAT GST_VIDEO_FORMAT_YUY2
#define TEST_CAMERA_DEFAULT_PATTERN "smpte"
#define TEST_CAMERA_DEFAULT_COLOR 0xffffffffu
#define TEST_CAMERA_DEFAULT_FPS 30
#define TEST_CAMERA_NO_UNPLUG (-1)
#define TEST_CAMERA_MAX_SIZE 16384
#define TEST_CAMERA_MAX_STALL_MS 60000

/* One line of a camera's table of modes; a size is a range when min < max. */
typedef struct {
  /* GST_VIDEO_FORMAT_ENCODED stands for MJPEG. */
  GstVideoFormat format;
  gint min_width, max_width;
  gint min_height, max_height;
  gint fps_n, fps_d;
} TestCameraMode;

/* Which provider's listing the device poses as. */
typedef enum {
  TEST_CAMERA_API_OWN,
  TEST_CAMERA_API_V4L2,
  TEST_CAMERA_API_PIPEWIRE,
} TestCameraApi;

typedef struct {
  gchar *name;
  /* The one mode of a camera given no table of modes. */
  gint width;
  gint height;
  GstVideoFormat format;
  gint fps_n;
  gint fps_d;
  /* A GArray of TestCameraMode, or NULL for the one mode above. */
  GArray *modes;
  gchar *pattern;
  guint color;
  guint delay_ms;
  gboolean late_caps;
  gboolean fail_start;
  gboolean fail_stop;
  guint stall_ms;
  /* Frames delivered before the camera acts unplugged; TEST_CAMERA_NO_UNPLUG for never. */
  gint unplug_after;
  TestCameraApi api;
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

/* A modes value, "FORMAT:WxH@FPS+..."; camera names the warnings. Returns NULL when no
 * mode in it parses, which leaves the camera's modes as they were. */
GArray *test_camera_modes_parse (const gchar * text, const gchar * camera);
/* The modes value that parses back to the same table. */
gchar *test_camera_modes_to_string (const GArray * modes);

/* The camera's table: its modes, or its one mode. */
guint test_camera_spec_n_modes (const TestCameraSpec * spec);
TestCameraMode test_camera_spec_get_mode (const TestCameraSpec * spec, guint index);

/* One structure per mode, sizes that are ranges as GST_TYPE_INT_RANGE. */
GstCaps *test_camera_mode_caps (const TestCameraMode * mode);
GstCaps *test_camera_spec_caps (const TestCameraSpec * spec);

G_END_DECLS
