/* testcamerasrc: videotestsrc is-live=true ! capsfilter [! jpegenc], behind a ghost "src" pad. */
#include "testcamerasrc-private.h"

#include "testcameras-debug.h"

G_DEFINE_TYPE (GstTestCameraSrc, gst_test_camera_src, GST_TYPE_BIN)

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE ("src",
    GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS ("video/x-raw; image/jpeg"));

void
gst_test_camera_src_set_spec (GstTestCameraSrc * self, const TestCameraSpec * spec)
{
  GST_OBJECT_LOCK (self);
  test_camera_spec_clear (&self->spec);
  test_camera_spec_copy (&self->spec, spec);
  GST_OBJECT_UNLOCK (self);
}

static GstCaps *
camera_caps (GstTestCameraSrc * self)
{
  GstCaps *caps;

  GST_OBJECT_LOCK (self);
  caps = test_camera_spec_caps (&self->spec);
  GST_OBJECT_UNLOCK (self);
  return caps;
}

/* The caps are known before anything runs, as a real camera's are once it is open:
 * whoever builds the pipeline may ask in READY to choose a decoder. */
static gboolean
src_query (GstPad * pad, GstObject * parent, GstQuery * query)
{
  GstCaps *filter, *caps, *both;

  if (GST_QUERY_TYPE (query) != GST_QUERY_CAPS)
    return gst_pad_query_default (pad, parent, query);
  gst_query_parse_caps (query, &filter);
  caps = camera_caps (GST_TEST_CAMERA_SRC (parent));
  if (filter != NULL) {
    both = gst_caps_intersect_full (filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref (caps);
    caps = both;
  }
  gst_query_set_caps_result (query, caps);
  gst_caps_unref (caps);
  return TRUE;
}

/* The raw frames videotestsrc must paint. For MJPEG, RGB: videotestsrc paints YUV in
 * limited range whatever the caps say, and JPEG is full range, so a solid colour would
 * come out faded; from RGB, libjpeg converts it right. */
static GstCaps *
painted_caps (const TestCameraSpec * spec)
{
  TestCameraSpec raw = *spec;

  if (raw.format == GST_VIDEO_FORMAT_ENCODED)
    raw.format = GST_VIDEO_FORMAT_RGB;
  return test_camera_spec_caps (&raw);
}

static void
set_pattern (GstTestCameraSrc * self, const gchar * pattern)
{
  GParamSpec *pspec = g_object_class_find_property (G_OBJECT_GET_CLASS (self->source), "pattern");
  GEnumClass *patterns = G_PARAM_SPEC_ENUM (pspec)->enum_class;
  GEnumValue *value = g_enum_get_value_by_nick (patterns, pattern);

  if (value == NULL)
    value = g_enum_get_value_by_name (patterns, pattern);
  if (value == NULL) {
    GST_WARNING_OBJECT (self, "unknown pattern '%s', painting smpte", pattern);
    value = g_enum_get_value_by_nick (patterns, TEST_CAMERA_DEFAULT_PATTERN);
  }
  g_object_set (self->source, "pattern", value->value, NULL);
}

static gboolean
place_encoder (GstTestCameraSrc * self, gboolean wanted)
{
  if (wanted && self->encoder == NULL) {
    self->encoder = gst_element_factory_make ("jpegenc", "encoder");
    if (self->encoder == NULL) {
      GST_ELEMENT_ERROR (self, CORE, MISSING_PLUGIN, ("jpegenc is missing"), (NULL));
      return FALSE;
    }
    gst_bin_add (GST_BIN (self), self->encoder);
    gst_element_link (self->filter, self->encoder);
  } else if (!wanted && self->encoder != NULL) {
    gst_element_unlink (self->filter, self->encoder);
    gst_bin_remove (GST_BIN (self), self->encoder);
    self->encoder = NULL;
  }
  return TRUE;
}

static gboolean
retarget (GstTestCameraSrc * self)
{
  GstPad *target = gst_element_get_static_pad (self->encoder ? self->encoder : self->filter, "src");
  gboolean ok = gst_ghost_pad_set_target (GST_GHOST_PAD (self->ghost), target);

  gst_object_unref (target);
  return ok;
}

/* Settings may change until the camera opens, so the chain is fitted to them then. */
static gboolean
configure (GstTestCameraSrc * self)
{
  TestCameraSpec spec;
  GstCaps *caps;
  gboolean ok;

  GST_OBJECT_LOCK (self);
  test_camera_spec_copy (&spec, &self->spec);
  GST_OBJECT_UNLOCK (self);

  set_pattern (self, spec.pattern);
  g_object_set (self->source, "foreground-color", spec.color, NULL);
  caps = painted_caps (&spec);
  g_object_set (self->filter, "caps", caps, NULL);
  gst_caps_unref (caps);
  /* The filter's pad is free to link to the encoder only once the ghost lets go of it. */
  gst_ghost_pad_set_target (GST_GHOST_PAD (self->ghost), NULL);
  ok = place_encoder (self, spec.format == GST_VIDEO_FORMAT_ENCODED) && retarget (self);
  test_camera_spec_clear (&spec);
  return ok;
}

static GstStateChangeReturn
change_state (GstElement * element, GstStateChange transition)
{
  GstTestCameraSrc *self = GST_TEST_CAMERA_SRC (element);

  switch (transition) {
    case GST_STATE_CHANGE_NULL_TO_READY:
      if (!configure (self))
        return GST_STATE_CHANGE_FAILURE;
      break;
    case GST_STATE_CHANGE_READY_TO_PAUSED:
      if (gst_test_camera_src_refuse_start (self))
        return GST_STATE_CHANGE_FAILURE;
      gst_test_camera_src_reset_faults (self);
      break;
    default:
      break;
  }
  return GST_ELEMENT_CLASS (gst_test_camera_src_parent_class)->change_state (element, transition);
}

static void
finalize (GObject * object)
{
  test_camera_spec_clear (&GST_TEST_CAMERA_SRC (object)->spec);
  G_OBJECT_CLASS (gst_test_camera_src_parent_class)->finalize (object);
}

static void
gst_test_camera_src_init (GstTestCameraSrc * self)
{
  test_camera_spec_init (&self->spec);
  self->spec.name = g_strdup ("");
  self->source = gst_element_factory_make ("videotestsrc", "source");
  self->filter = gst_element_factory_make ("capsfilter", "filter");
  g_object_set (self->source, "is-live", TRUE, NULL);
  gst_bin_add_many (GST_BIN (self), self->source, self->filter, NULL);
  gst_element_link (self->source, self->filter);
  gst_test_camera_src_watch_frames (self);

  self->ghost = gst_ghost_pad_new_no_target_from_template ("src",
      gst_element_class_get_pad_template (GST_ELEMENT_GET_CLASS (self), "src"));
  gst_pad_set_query_function (self->ghost, src_query);
  gst_element_add_pad (GST_ELEMENT (self), self->ghost);
  retarget (self);
}

static void
gst_test_camera_src_class_init (GstTestCameraSrcClass * klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS (klass);

  gobject_class->finalize = finalize;
  gst_test_camera_src_install_properties (gobject_class);
  element_class->change_state = change_state;
  gst_element_class_add_static_pad_template (element_class, &src_template);
  gst_element_class_set_static_metadata (element_class, "Test camera source",
      "Source/Video", "One test camera: a live videotestsrc of fixed caps, with faults on request",
      "capturar-imagem developers");
}
