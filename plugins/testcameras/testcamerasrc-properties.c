/* testcamerasrc's properties: one per TESTCAMERAS key, so gst-launch-1.0 can make any camera. */
#include "testcamerasrc-private.h"

/* Each id ties a property's installation to its case in set_property and get_property, so a new
   property needs an entry in all three places. PROP_0 takes up zero, which GObject does not accept
   as a property id. */
enum
{
  PROP_0,
  PROP_DEVICE_NAME,
  PROP_WIDTH,
  PROP_HEIGHT,
  PROP_FORMAT,
  PROP_PATTERN,
  PROP_COLOR,
  PROP_FRAMERATE,
  PROP_DELAY,
  PROP_FAIL_START,
  PROP_UNPLUG_AFTER,
  PROP_DEVICE_PATH,
};

/* With static strings GObject keeps the pointers to names and descriptions instead of copying
   them, so they must be literals. The READY flag only tells callers when a change takes effect;
   the setter below does not check the element's state. */
#define PARAM_FLAGS (G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)

/* The field owns its string, so the old one is freed and a copy stored. A NULL value stores a copy
   of the fallback, or NULL if that is NULL too. The value's text is read after the free, so it
   must not be the field's own string. */
static void
replace_string (gchar ** field, const GValue * value, const gchar * fallback)
{
  const gchar *text = g_value_get_string (value);

  g_free (*field);
  *field = g_strdup (text != NULL ? text : fallback);
}

/* A GObject setter cannot return failure, so a name that does not parse is only reported by a
   warning. */
static void
set_format (TestCameraSpec * spec, const GValue * value)
{
  if (!test_camera_format_from_string (g_value_get_string (value), &spec->format))
    g_warning ("testcamerasrc: unknown format '%s'", g_value_get_string (value));
}

static void
set_property (GObject * object, guint id, const GValue * value, GParamSpec * pspec)
{
  GstTestCameraSrc *self = GST_TEST_CAMERA_SRC (object);
  TestCameraSpec *spec = &self->spec;

  /* Held over the whole switch, because strings are freed and replaced here while another thread
     may be reading them. */
  GST_OBJECT_LOCK (self);
  switch (id) {
    case PROP_DEVICE_NAME: replace_string (&spec->name, value, ""); break;
    case PROP_WIDTH: spec->width = g_value_get_int (value); break;
    case PROP_HEIGHT: spec->height = g_value_get_int (value); break;
    case PROP_FORMAT: set_format (spec, value); break;
    case PROP_PATTERN: replace_string (&spec->pattern, value, TEST_CAMERA_DEFAULT_PATTERN); break;
    case PROP_COLOR: spec->color = g_value_get_uint (value); break;
    case PROP_FRAMERATE:
      /* Both halves change under one lock: going from 30/1 to 30000/1001, a reader never sees
         30000/1. */
      spec->fps_n = gst_value_get_fraction_numerator (value);
      spec->fps_d = gst_value_get_fraction_denominator (value);
      break;
    case PROP_DELAY: spec->delay_ms = g_value_get_uint (value); break;
    case PROP_FAIL_START: spec->fail_start = g_value_get_boolean (value); break;
    case PROP_UNPLUG_AFTER: spec->unplug_after = g_value_get_int (value); break;
    /* Unlike the name, an unset path stays NULL, which keeps "no device node" apart from an empty
       string. */
    case PROP_DEVICE_PATH: replace_string (&spec->path, value, NULL); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK (self);
}

static void
get_property (GObject * object, guint id, GValue * value, GParamSpec * pspec)
{
  GstTestCameraSrc *self = GST_TEST_CAMERA_SRC (object);
  const TestCameraSpec *spec = &self->spec;

  /* g_value_set_string copies, so the caller's strings stay valid after the unlock, even if a
     setter then frees the originals. */
  GST_OBJECT_LOCK (self);
  switch (id) {
    case PROP_DEVICE_NAME: g_value_set_string (value, spec->name); break;
    case PROP_WIDTH: g_value_set_int (value, spec->width); break;
    case PROP_HEIGHT: g_value_set_int (value, spec->height); break;
    case PROP_FORMAT: g_value_set_string (value, test_camera_format_to_string (spec->format)); break;
    case PROP_PATTERN: g_value_set_string (value, spec->pattern); break;
    case PROP_COLOR: g_value_set_uint (value, spec->color); break;
    case PROP_FRAMERATE: gst_value_set_fraction (value, spec->fps_n, spec->fps_d); break;
    case PROP_DELAY: g_value_set_uint (value, spec->delay_ms); break;
    case PROP_FAIL_START: g_value_set_boolean (value, spec->fail_start); break;
    case PROP_UNPLUG_AFTER: g_value_set_int (value, spec->unplug_after); break;
    case PROP_DEVICE_PATH: g_value_set_string (value, spec->path); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK (self);
}

/* The defaults given here and in install_numbers only describe the properties: without a construct
   flag GObject does not apply them, so the spec must be filled with the same values elsewhere. */
static void
install_strings (GObjectClass * gobject_class)
{
  g_object_class_install_property (gobject_class, PROP_DEVICE_NAME,
      g_param_spec_string ("device-name", "Device name",
          "The camera's display name, used in its error messages", "", PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_FORMAT,
      g_param_spec_string ("format", "Format",
          "A raw video format name, or \"jpeg\" for MJPEG", "YUY2", PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_PATTERN,
      g_param_spec_string ("pattern", "Pattern", "A videotestsrc pattern nick",
          TEST_CAMERA_DEFAULT_PATTERN, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_DEVICE_PATH,
      g_param_spec_string ("device-path", "Device path",
          "The device node this camera stands for, if any", NULL, PARAM_FLAGS));
}

/* GObject checks these ranges before it calls set_property: a width of 0 gets a warning and the
   old width stays. */
static void
install_numbers (GObjectClass * gobject_class)
{
  g_object_class_install_property (gobject_class, PROP_WIDTH,
      g_param_spec_int ("width", "Width", "Frame width", 1, 16384,
          TEST_CAMERA_DEFAULT_WIDTH, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_HEIGHT,
      g_param_spec_int ("height", "Height", "Frame height", 1, 16384,
          TEST_CAMERA_DEFAULT_HEIGHT, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_COLOR,
      g_param_spec_uint ("color", "Color", "Foreground colour as ARGB, for solid-color",
          0, G_MAXUINT32, TEST_CAMERA_DEFAULT_COLOR, PARAM_FLAGS));
  /* The lowest rate is 1/1000000, so 0/1 is refused. */
  g_object_class_install_property (gobject_class, PROP_FRAMERATE,
      gst_param_spec_fraction ("framerate", "Frame rate", "Frames per second",
          1, 1000000, 1000000, 1, TEST_CAMERA_DEFAULT_FPS, 1, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_DELAY,
      g_param_spec_uint ("delay", "Delay", "Milliseconds before the first frame",
          0, 3600000, 0, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_FAIL_START,
      g_param_spec_boolean ("fail-start", "Fail start",
          "Refuse to start, as a camera busy in another program does", FALSE, PARAM_FLAGS));
  /* Starting at -1 leaves 0 as a count of its own: unplugged with no frame delivered. */
  g_object_class_install_property (gobject_class, PROP_UNPLUG_AFTER,
      g_param_spec_int ("unplug-after", "Unplug after",
          "Frames delivered before acting unplugged; -1 for never",
          -1, G_MAXINT, TEST_CAMERA_NO_UNPLUG, PARAM_FLAGS));
}

void
gst_test_camera_src_install_properties (GObjectClass * gobject_class)
{
  /* Both accessors must be in place first, as GObject refuses to install a readable or writable
     property on a class that lacks them. */
  gobject_class->set_property = set_property;
  gobject_class->get_property = get_property;
  install_strings (gobject_class);
  install_numbers (gobject_class);
}
