/* testcamerasrc: one test camera as a bin around videotestsrc, with its modes, properties and faults. */
#include "testcamerasrc.h"

#define GST_CAT_DEFAULT test_cameras_debug

G_DECLARE_FINAL_TYPE (GstTestCameraSrc, gst_test_camera_src, GST, TEST_CAMERA_SRC, GstBin)

struct _GstTestCameraSrc
{
  GstBin parent;

  /* Children, owned by the bin; encoder only while the camera delivers MJPEG. */
  GstElement *source;
  GstElement *filter;
  GstElement *encoder;
  GstPad *ghost;

  /* Settings, under the object lock. */
  TestCameraSpec spec;

  /* The state changes' own: fail=stop refuses once in the element's life. */
  gboolean stop_refused;

  /* The streaming thread's own, reset before each start. */
  GstSegment segment;
  GstClockTime delay;
  gint unplug_after;
  gint frames;
};

G_DEFINE_TYPE (GstTestCameraSrc, gst_test_camera_src, GST_TYPE_BIN)

enum
{
  PROP_0,
  PROP_DEVICE_NAME,
  PROP_WIDTH,
  PROP_HEIGHT,
  PROP_FORMAT,
  PROP_FRAMERATE,
  PROP_MODES,
  PROP_PATTERN,
  PROP_COLOR,
  PROP_DELAY,
  PROP_LATE_CAPS,
  PROP_FAIL_START,
  PROP_FAIL_STOP,
  PROP_STALL,
  PROP_UNPLUG_AFTER,
  PROP_DEVICE_PATH,
};

#define PARAM_FLAGS (G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE ("src",
    GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS ("video/x-raw; image/jpeg"));

void
gst_test_camera_src_set_spec (GstElement * element, const TestCameraSpec * spec)
{
  GstTestCameraSrc *self = GST_TEST_CAMERA_SRC (element);

  GST_OBJECT_LOCK (self);
  test_camera_spec_clear (&self->spec);
  test_camera_spec_copy (&self->spec, spec);
  GST_OBJECT_UNLOCK (self);
}

static TestCameraSpec
copy_of_spec (GstTestCameraSrc * self)
{
  TestCameraSpec spec;

  GST_OBJECT_LOCK (self);
  test_camera_spec_copy (&spec, &self->spec);
  GST_OBJECT_UNLOCK (self);
  return spec;
}

/* ---- Caps queries ---- */

/* The modes are known before anything runs, as a real camera's are once it is open:
 * whoever builds the pipeline may ask in READY to choose a decoder. With caps=late,
 * only once playing, as a source whose service tells its formats late. */
static GstCaps *
answered_caps (GstTestCameraSrc * self)
{
  GstCaps *caps;

  GST_OBJECT_LOCK (self);
  if (self->spec.late_caps && GST_STATE (self) != GST_STATE_PLAYING)
    caps = gst_caps_new_any ();
  else
    caps = test_camera_spec_caps (&self->spec);
  GST_OBJECT_UNLOCK (self);
  return caps;
}

static gboolean
src_query (GstPad * pad, GstObject * parent, GstQuery * query)
{
  GstCaps *filter, *caps, *both;

  if (GST_QUERY_TYPE (query) != GST_QUERY_CAPS)
    return gst_pad_query_default (pad, parent, query);
  gst_query_parse_caps (query, &filter);
  caps = answered_caps (GST_TEST_CAMERA_SRC (parent));
  if (filter != NULL) {
    both = gst_caps_intersect_full (filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref (caps);
    caps = both;
  }
  gst_query_set_caps_result (query, caps);
  gst_caps_unref (caps);
  return TRUE;
}

/* ---- The mode, chosen when the camera starts ---- */

static void
read_mode (const GstStructure * chosen, TestCameraMode * mode)
{
  const gchar *format = gst_structure_get_string (chosen, "format");

  if (gst_structure_has_name (chosen, "image/jpeg"))
    mode->format = GST_VIDEO_FORMAT_ENCODED;
  else if (format != NULL)
    mode->format = gst_video_format_from_string (format);
  gst_structure_get_int (chosen, "width", &mode->min_width);
  gst_structure_get_int (chosen, "height", &mode->min_height);
  gst_structure_get_fraction (chosen, "framerate", &mode->fps_n, &mode->fps_d);
  mode->max_width = mode->min_width;
  mode->max_height = mode->min_height;
}

/* As a driver picks its format when streaming starts: the first mode downstream takes,
 * a range fixed to the size downstream asks for or else the one nearest the default.
 * When downstream takes none, the first mode, so that playing fails to negotiate. */
static TestCameraMode
choose_mode (GstTestCameraSrc * self, const TestCameraSpec * spec)
{
  TestCameraMode mode = test_camera_spec_get_mode (spec, 0);
  GstCaps *offered = test_camera_spec_caps (spec);
  GstCaps *accepted = gst_pad_peer_query_caps (self->ghost, offered);
  GstStructure *chosen;

  if (!gst_caps_is_empty (accepted)) {
    /* truncate leaves caps of one structure as they are, shared or not. */
    accepted = gst_caps_make_writable (gst_caps_truncate (accepted));
    chosen = gst_caps_get_structure (accepted, 0);
    gst_structure_fixate_field_nearest_int (chosen, "width", TEST_CAMERA_DEFAULT_WIDTH);
    gst_structure_fixate_field_nearest_int (chosen, "height", TEST_CAMERA_DEFAULT_HEIGHT);
    accepted = gst_caps_fixate (accepted);
    read_mode (gst_caps_get_structure (accepted, 0), &mode);
  }
  GST_DEBUG_OBJECT (self, "delivering %s %dx%d", test_camera_format_to_string (mode.format),
      mode.min_width, mode.min_height);
  gst_caps_unref (accepted);
  gst_caps_unref (offered);
  return mode;
}

/* The raw frames videotestsrc must paint. For MJPEG, RGB: videotestsrc paints YUV in
 * limited range whatever the caps say, and JPEG is full range, so a solid colour would
 * come out faded; from RGB, libjpeg converts it right. */
static GstCaps *
painted_caps (const TestCameraMode * mode)
{
  TestCameraMode raw = *mode;

  if (raw.format == GST_VIDEO_FORMAT_ENCODED)
    raw.format = GST_VIDEO_FORMAT_RGB;
  return test_camera_mode_caps (&raw);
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
    gst_element_set_state (self->encoder, GST_STATE_NULL);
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

/* Settings may change until the camera starts, and the mode depends on what is linked
 * downstream, so the chain is fitted to both then. */
static gboolean
fit_chain (GstTestCameraSrc * self)
{
  TestCameraSpec spec = copy_of_spec (self);
  TestCameraMode mode = choose_mode (self, &spec);
  GstCaps *caps = painted_caps (&mode);
  gboolean ok;

  set_pattern (self, spec.pattern);
  g_object_set (self->source, "foreground-color", spec.color, NULL);
  g_object_set (self->filter, "caps", caps, NULL);
  gst_caps_unref (caps);
  /* The filter's pad is free to link to the encoder only once the ghost lets go of it. */
  gst_ghost_pad_set_target (GST_GHOST_PAD (self->ghost), NULL);
  ok = place_encoder (self, mode.format == GST_VIDEO_FORMAT_ENCODED) && retarget (self);
  test_camera_spec_clear (&spec);
  return ok;
}

/* ---- Faults ---- */

/* Blocks the thread that starts the camera, as a camera service that does not answer does. */
static void
stall (GstTestCameraSrc * self)
{
  guint stall_ms;

  GST_OBJECT_LOCK (self);
  stall_ms = self->spec.stall_ms;
  GST_OBJECT_UNLOCK (self);
  if (stall_ms > 0)
    g_usleep ((gulong) stall_ms * G_TIME_SPAN_MILLISECOND);
}

/* Only called from the state changes, so the name cannot change under it. */
static gboolean
refuse_start (GstTestCameraSrc * self)
{
  gboolean busy;
  gchar *name;

  GST_OBJECT_LOCK (self);
  busy = self->spec.fail_start;
  name = g_strdup (self->spec.name);
  GST_OBJECT_UNLOCK (self);
  if (busy)
    GST_ELEMENT_ERROR (self, RESOURCE, BUSY, ("Device '%s' is busy", name),
        ("test camera made with fail=start"));
  g_free (name);
  return busy;
}

/* Once: a second attempt to close the camera works, as it does with a driver that was
 * only slow to let go. */
static gboolean
refuse_stop (GstTestCameraSrc * self)
{
  gboolean refuse;
  gchar *name;

  GST_OBJECT_LOCK (self);
  refuse = self->spec.fail_stop && !self->stop_refused;
  name = g_strdup (self->spec.name);
  GST_OBJECT_UNLOCK (self);
  if (refuse) {
    self->stop_refused = TRUE;
    GST_ELEMENT_ERROR (self, RESOURCE, CLOSE, ("Device '%s' could not be closed", name),
        ("test camera made with fail=stop"));
  }
  g_free (name);
  return refuse;
}

static void
reset_faults (GstTestCameraSrc * self)
{
  GST_OBJECT_LOCK (self);
  self->delay = self->spec.delay_ms * GST_MSECOND;
  self->unplug_after = self->spec.unplug_after;
  GST_OBJECT_UNLOCK (self);
  self->frames = 0;
  gst_segment_init (&self->segment, GST_FORMAT_TIME);
}

static gboolean
is_before_delay (GstTestCameraSrc * self, GstBuffer * buffer)
{
  GstClockTime running;

  if (self->delay == 0)
    return FALSE;
  running = gst_segment_to_running_time (&self->segment, GST_FORMAT_TIME,
      GST_BUFFER_PTS (buffer));
  return GST_CLOCK_TIME_IS_VALID (running) && running < self->delay;
}

/* Like a device gone from under its driver: one error, then the push fails and
 * the source's task pauses, so nothing spins afterwards. */
static GstPadProbeReturn
unplug (GstTestCameraSrc * self, GstPadProbeInfo * info)
{
  GST_ELEMENT_ERROR (self, RESOURCE, READ, ("Could not read from resource."),
      ("Device was unplugged after %d frames", self->frames));
  gst_buffer_unref (GST_PAD_PROBE_INFO_BUFFER (info));
  GST_PAD_PROBE_INFO_DATA (info) = NULL;
  GST_PAD_PROBE_INFO_FLOW_RETURN (info) = GST_FLOW_ERROR;
  return GST_PAD_PROBE_HANDLED;
}

static GstPadProbeReturn
on_source_data (GstPad * pad, GstPadProbeInfo * info, gpointer user_data)
{
  GstTestCameraSrc *self = GST_TEST_CAMERA_SRC (user_data);

  (void) pad;
  if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT (info);

    if (GST_EVENT_TYPE (event) == GST_EVENT_SEGMENT)
      gst_event_copy_segment (event, &self->segment);
    return GST_PAD_PROBE_OK;
  }
  /* Dropped rather than held back, so that the streaming thread never waits
   * on anything a state change would have to interrupt. */
  if (is_before_delay (self, GST_PAD_PROBE_INFO_BUFFER (info)))
    return GST_PAD_PROBE_DROP;
  if (self->unplug_after != TEST_CAMERA_NO_UNPLUG && self->frames >= self->unplug_after)
    return unplug (self, info);
  self->frames++;
  return GST_PAD_PROBE_OK;
}

static void
watch_frames (GstTestCameraSrc * self)
{
  GstPad *pad = gst_element_get_static_pad (self->source, "src");

  gst_pad_add_probe (pad,
      GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
      on_source_data, self, NULL);
  gst_object_unref (pad);
}

/* ---- State changes ---- */

static gboolean
start (GstTestCameraSrc * self)
{
  stall (self);
  if (refuse_start (self) || !fit_chain (self))
    return FALSE;
  reset_faults (self);
  return TRUE;
}

static GstStateChangeReturn
change_state (GstElement * element, GstStateChange transition)
{
  GstTestCameraSrc *self = GST_TEST_CAMERA_SRC (element);

  switch (transition) {
    case GST_STATE_CHANGE_READY_TO_PAUSED:
      if (!start (self))
        return GST_STATE_CHANGE_FAILURE;
      break;
    case GST_STATE_CHANGE_PLAYING_TO_PAUSED:
    case GST_STATE_CHANGE_PAUSED_TO_READY:
      if (refuse_stop (self))
        return GST_STATE_CHANGE_FAILURE;
      break;
    default:
      break;
  }
  return GST_ELEMENT_CLASS (gst_test_camera_src_parent_class)->change_state (element, transition);
}

/* ---- Properties: one per TESTCAMERAS key, so gst-launch-1.0 can make any camera ---- */

static void
replace_string (gchar ** field, const GValue * value, const gchar * fallback)
{
  const gchar *text = g_value_get_string (value);

  g_free (*field);
  *field = g_strdup (text != NULL ? text : fallback);
}

static void
set_format (TestCameraSpec * spec, const GValue * value)
{
  if (!test_camera_format_from_string (g_value_get_string (value), &spec->format))
    g_warning ("testcamerasrc: unknown format '%s'", g_value_get_string (value));
}

/* Empty or NULL goes back to the one mode of format, width, height and framerate. */
static void
set_modes (TestCameraSpec * spec, const GValue * value)
{
  const gchar *text = g_value_get_string (value);
  GArray *modes;

  if (text == NULL || *text == '\0') {
    g_clear_pointer (&spec->modes, g_array_unref);
    return;
  }
  modes = test_camera_modes_parse (text, spec->name);
  if (modes == NULL) {
    g_warning ("testcamerasrc: no mode in '%s'", text);
    return;
  }
  g_clear_pointer (&spec->modes, g_array_unref);
  spec->modes = modes;
}

static void
set_property (GObject * object, guint id, const GValue * value, GParamSpec * pspec)
{
  GstTestCameraSrc *self = GST_TEST_CAMERA_SRC (object);
  TestCameraSpec *spec = &self->spec;

  GST_OBJECT_LOCK (self);
  switch (id) {
    case PROP_DEVICE_NAME: replace_string (&spec->name, value, ""); break;
    case PROP_WIDTH: spec->width = g_value_get_int (value); break;
    case PROP_HEIGHT: spec->height = g_value_get_int (value); break;
    case PROP_FORMAT: set_format (spec, value); break;
    case PROP_FRAMERATE:
      spec->fps_n = gst_value_get_fraction_numerator (value);
      spec->fps_d = gst_value_get_fraction_denominator (value);
      break;
    case PROP_MODES: set_modes (spec, value); break;
    case PROP_PATTERN: replace_string (&spec->pattern, value, TEST_CAMERA_DEFAULT_PATTERN); break;
    case PROP_COLOR: spec->color = g_value_get_uint (value); break;
    case PROP_DELAY: spec->delay_ms = g_value_get_uint (value); break;
    case PROP_LATE_CAPS: spec->late_caps = g_value_get_boolean (value); break;
    case PROP_FAIL_START: spec->fail_start = g_value_get_boolean (value); break;
    case PROP_FAIL_STOP: spec->fail_stop = g_value_get_boolean (value); break;
    case PROP_STALL: spec->stall_ms = g_value_get_uint (value); break;
    case PROP_UNPLUG_AFTER: spec->unplug_after = g_value_get_int (value); break;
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

  GST_OBJECT_LOCK (self);
  switch (id) {
    case PROP_DEVICE_NAME: g_value_set_string (value, spec->name); break;
    case PROP_WIDTH: g_value_set_int (value, spec->width); break;
    case PROP_HEIGHT: g_value_set_int (value, spec->height); break;
    case PROP_FORMAT: g_value_set_string (value, test_camera_format_to_string (spec->format)); break;
    case PROP_FRAMERATE: gst_value_set_fraction (value, spec->fps_n, spec->fps_d); break;
    case PROP_MODES: g_value_take_string (value, test_camera_modes_to_string (spec->modes)); break;
    case PROP_PATTERN: g_value_set_string (value, spec->pattern); break;
    case PROP_COLOR: g_value_set_uint (value, spec->color); break;
    case PROP_DELAY: g_value_set_uint (value, spec->delay_ms); break;
    case PROP_LATE_CAPS: g_value_set_boolean (value, spec->late_caps); break;
    case PROP_FAIL_START: g_value_set_boolean (value, spec->fail_start); break;
    case PROP_FAIL_STOP: g_value_set_boolean (value, spec->fail_stop); break;
    case PROP_STALL: g_value_set_uint (value, spec->stall_ms); break;
    case PROP_UNPLUG_AFTER: g_value_set_int (value, spec->unplug_after); break;
    case PROP_DEVICE_PATH: g_value_set_string (value, spec->path); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK (self);
}

static void
install_mode_properties (GObjectClass * gobject_class)
{
  g_object_class_install_property (gobject_class, PROP_FORMAT,
      g_param_spec_string ("format", "Format",
          "A raw video format name, or \"jpeg\" for MJPEG", "YUY2", PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_WIDTH,
      g_param_spec_int ("width", "Width", "Frame width", 1, TEST_CAMERA_MAX_SIZE,
          TEST_CAMERA_DEFAULT_WIDTH, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_HEIGHT,
      g_param_spec_int ("height", "Height", "Frame height", 1, TEST_CAMERA_MAX_SIZE,
          TEST_CAMERA_DEFAULT_HEIGHT, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_FRAMERATE,
      gst_param_spec_fraction ("framerate", "Frame rate", "Frames per second",
          1, 1000000, 1000000, 1, TEST_CAMERA_DEFAULT_FPS, 1, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_MODES,
      g_param_spec_string ("modes", "Modes",
          "The table of modes, FORMAT:WIDTHxHEIGHT@FPS joined by '+'; "
          "empty for the one mode of format, width, height and framerate", NULL, PARAM_FLAGS));
}

static void
install_picture_properties (GObjectClass * gobject_class)
{
  g_object_class_install_property (gobject_class, PROP_DEVICE_NAME,
      g_param_spec_string ("device-name", "Device name",
          "The camera's display name, used in its error messages", "", PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_PATTERN,
      g_param_spec_string ("pattern", "Pattern", "A videotestsrc pattern nick",
          TEST_CAMERA_DEFAULT_PATTERN, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_COLOR,
      g_param_spec_uint ("color", "Color", "Foreground colour as ARGB, for solid-color",
          0, G_MAXUINT32, TEST_CAMERA_DEFAULT_COLOR, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_DEVICE_PATH,
      g_param_spec_string ("device-path", "Device path",
          "The device node this camera stands for, if any", NULL, PARAM_FLAGS));
}

static void
install_fault_properties (GObjectClass * gobject_class)
{
  g_object_class_install_property (gobject_class, PROP_DELAY,
      g_param_spec_uint ("delay", "Delay", "Milliseconds before the first frame",
          0, 3600000, 0, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_LATE_CAPS,
      g_param_spec_boolean ("late-caps", "Late caps",
          "Answer caps queries with ANY until playing", FALSE, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_FAIL_START,
      g_param_spec_boolean ("fail-start", "Fail start",
          "Refuse to start, as a camera busy in another program does", FALSE, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_FAIL_STOP,
      g_param_spec_boolean ("fail-stop", "Fail stop",
          "Refuse the first change down from PLAYING or PAUSED", FALSE, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_STALL,
      g_param_spec_uint ("stall", "Stall",
          "Milliseconds the change from READY to PAUSED blocks", 0, TEST_CAMERA_MAX_STALL_MS,
          0, PARAM_FLAGS));
  g_object_class_install_property (gobject_class, PROP_UNPLUG_AFTER,
      g_param_spec_int ("unplug-after", "Unplug after",
          "Frames delivered before acting unplugged; -1 for never",
          -1, G_MAXINT, TEST_CAMERA_NO_UNPLUG, PARAM_FLAGS));
}

/* ---- The object ---- */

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
  watch_frames (self);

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

  gobject_class->set_property = set_property;
  gobject_class->get_property = get_property;
  gobject_class->finalize = finalize;
  install_mode_properties (gobject_class);
  install_picture_properties (gobject_class);
  install_fault_properties (gobject_class);
  element_class->change_state = change_state;
  gst_element_class_add_static_pad_template (element_class, &src_template);
  gst_element_class_set_static_metadata (element_class, "Test camera source",
      "Source/Video", "One test camera: a live videotestsrc with a table of modes, "
      "with faults on request", "capturar-imagem developers");
}
