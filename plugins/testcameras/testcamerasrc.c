/* testcamerasrc: one test camera as a bin around videotestsrc, with its modes and faults. */
#include "testcameras.h"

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

  /* The camera's settings (test_camera_settings), under the object lock. */
  GstStructure *settings;

  /* The state changes' own: fail-stop refuses once in the element's life; busy-starts
   * counts the starts refused so far. */
  gboolean stop_refused;
  gint starts_refused;

  /* The streaming thread's own, reset before each start. */
  GstSegment segment;
  GstClockTime delay;
  gint unplug_after;
  gint frames;

  /* The frames of the settings' "frames", read at each start, and how many were sent. */
  GPtrArray *given_frames;
  guint given_sent;
};

G_DEFINE_TYPE (GstTestCameraSrc, gst_test_camera_src, GST_TYPE_BIN)

enum
{
  PROP_0,
  PROP_CAMERA,
};

#define NO_UNPLUG (-1)

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE ("src",
    GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS ("video/x-raw; image/jpeg"));

static GstStructure *
copy_of_settings (GstTestCameraSrc * self)
{
  GstStructure *settings;

  GST_OBJECT_LOCK (self);
  settings = gst_structure_copy (self->settings);
  GST_OBJECT_UNLOCK (self);
  return settings;
}

/* ---- Caps queries ---- */

/* The modes are known before anything runs, as a real camera's are once it is open:
 * whoever builds the pipeline may ask in READY to choose a decoder. With late-caps,
 * only once playing, as a source whose service tells its formats late. */
static GstCaps *
answered_caps (GstTestCameraSrc * self)
{
  GstCaps *caps;

  GST_OBJECT_LOCK (self);
  if (test_camera_flag (self->settings, "late-caps") && GST_STATE (self) != GST_STATE_PLAYING)
    caps = gst_caps_new_any ();
  else
    caps = test_camera_modes (self->settings);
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

/* As a driver picks its format when streaming starts: the first mode downstream takes,
 * a range fixed to the size downstream asks for or else to the one nearest 640x480.
 * When downstream takes none, the first mode, so that playing fails to negotiate. */
static GstCaps *
choose_mode (GstTestCameraSrc * self, GstCaps * modes)
{
  GstCaps *accepted = gst_pad_peer_query_caps (self->ghost, modes);
  GstStructure *chosen;

  if (gst_caps_is_empty (accepted)) {
    gst_caps_unref (accepted);
    accepted = gst_caps_copy_nth (modes, 0);
  }
  /* truncate leaves caps of one structure as they are, shared or not. */
  accepted = gst_caps_make_writable (gst_caps_truncate (accepted));
  chosen = gst_caps_get_structure (accepted, 0);
  gst_structure_fixate_field_nearest_int (chosen, "width", TEST_CAMERA_DEFAULT_WIDTH);
  gst_structure_fixate_field_nearest_int (chosen, "height", TEST_CAMERA_DEFAULT_HEIGHT);
  accepted = gst_caps_fixate (accepted);
  GST_DEBUG_OBJECT (self, "delivering %" GST_PTR_FORMAT, (gpointer) accepted);
  return accepted;
}

/* The raw frames videotestsrc must paint. For MJPEG, RGB: videotestsrc paints YUV in
 * limited range whatever the caps say, and JPEG is full range, so a solid colour would
 * come out faded; from RGB, libjpeg converts it right. */
static GstCaps *
painted_caps (const GstCaps * mode)
{
  GstCaps *raw = gst_caps_copy (mode);
  GstStructure *structure = gst_caps_get_structure (raw, 0);

  if (gst_structure_has_name (structure, "image/jpeg")) {
    gst_structure_set_name (structure, "video/x-raw");
    gst_structure_set (structure, "format", G_TYPE_STRING, "RGB", NULL);
  }
  return raw;
}

/* An unknown pattern paints smpte, with a warning; videotestsrc reads nicks and numbers. */
static void
set_picture (GstTestCameraSrc * self, const GstStructure * settings)
{
  const gchar *pattern = gst_structure_get_string (settings, "pattern");
  guint color = 0xffffffffu;
  GParamSpec *pspec = g_object_class_find_property (G_OBJECT_GET_CLASS (self->source), "pattern");
  GValue value = G_VALUE_INIT;

  g_value_init (&value, pspec->value_type);
  if (pattern == NULL || !gst_value_deserialize (&value, pattern)) {
    if (pattern != NULL)
      GST_WARNING_OBJECT (self, "unknown pattern '%s', painting smpte", pattern);
    g_value_set_enum (&value, 0);
  }
  g_object_set_property (G_OBJECT (self->source), "pattern", &value);
  g_value_unset (&value);
  gst_structure_get_uint (settings, "color", &color);
  g_object_set (self->source, "foreground-color", color, NULL);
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
fit_chain (GstTestCameraSrc * self, const GstStructure * settings)
{
  GstCaps *modes = test_camera_modes (settings);
  GstCaps *mode = choose_mode (self, modes);
  GstCaps *painted = painted_caps (mode);
  gboolean jpeg = gst_structure_has_name (gst_caps_get_structure (mode, 0), "image/jpeg");
  gboolean ok;

  set_picture (self, settings);
  g_object_set (self->filter, "caps", painted, NULL);
  gst_caps_unref (painted);
  gst_caps_unref (mode);
  gst_caps_unref (modes);
  /* The filter's pad is free to link to the encoder only once the ghost lets go of it. */
  gst_ghost_pad_set_target (GST_GHOST_PAD (self->ghost), NULL);
  ok = place_encoder (self, jpeg) && retarget (self);
  return ok;
}

/* ---- Faults ---- */

/* Blocks the thread that starts the camera, as a camera service that does not answer does. */
static void
stall (const GstStructure * settings)
{
  gint stall_ms = test_camera_int (settings, "stall", 0);

  if (stall_ms > 0)
    g_usleep ((gulong) stall_ms * G_TIME_SPAN_MILLISECOND);
}

static const gchar *
name_of (const GstStructure * settings)
{
  const gchar *name = gst_structure_get_string (settings, "name");

  return name != NULL ? name : "";
}

static gboolean
refuse_start (GstTestCameraSrc * self, const GstStructure * settings)
{
  gboolean busy = test_camera_flag (settings, "fail-start")
      || self->starts_refused < test_camera_int (settings, "busy-starts", 0);

  if (busy) {
    self->starts_refused++;
    GST_ELEMENT_ERROR (self, RESOURCE, BUSY, ("Device '%s' is busy", name_of (settings)),
        ("test camera made with fail-start or busy-starts"));
  }
  return busy;
}

/* Once: a second attempt to close the camera works, as it does with a driver that was
 * only slow to let go. */
static gboolean
refuse_stop (GstTestCameraSrc * self)
{
  GstStructure *settings = copy_of_settings (self);
  gboolean refuse = test_camera_flag (settings, "fail-stop") && !self->stop_refused;

  if (refuse) {
    self->stop_refused = TRUE;
    GST_ELEMENT_ERROR (self, RESOURCE, CLOSE, ("Device '%s' could not be closed",
            name_of (settings)), ("test camera made with fail-stop"));
  }
  gst_structure_free (settings);
  return refuse;
}

/* One given frame: the file's bytes, flagged as the entry says; NULL when it cannot be read. */
static GstBuffer *
read_frame (const GstStructure * entry)
{
  const gchar *file = gst_structure_get_string (entry, "file");
  gchar *bytes = NULL;
  gsize size = 0;
  GstBuffer *frame;

  if (file == NULL || !g_file_get_contents (file, &bytes, &size, NULL)) {
    GST_WARNING ("cannot read the frame %" GST_PTR_FORMAT, (gpointer) entry);
    return NULL;
  }
  frame = size > 0 ? gst_buffer_new_wrapped (bytes, size) : gst_buffer_new ();
  if (size == 0)
    g_free (bytes);
  if (test_camera_flag (entry, "corrupted"))
    GST_BUFFER_FLAG_SET (frame, GST_BUFFER_FLAG_CORRUPTED);
  return frame;
}

static void
read_given_frames (GstTestCameraSrc * self, const GstStructure * settings)
{
  GstCaps *entries = NULL;
  guint i;

  g_ptr_array_set_size (self->given_frames, 0);
  self->given_sent = 0;
  if (!gst_structure_get (settings, "frames", GST_TYPE_CAPS, &entries, NULL))
    return;
  for (i = 0; i < gst_caps_get_size (entries); i++) {
    GstBuffer *frame = read_frame (gst_caps_get_structure (entries, i));

    if (frame != NULL)
      g_ptr_array_add (self->given_frames, frame);
  }
  gst_caps_unref (entries);
}

static void
reset_faults (GstTestCameraSrc * self, const GstStructure * settings)
{
  read_given_frames (self, settings);
  self->delay = test_camera_int (settings, "delay", 0) * GST_MSECOND;
  self->unplug_after = test_camera_int (settings, "unplug", NO_UNPLUG);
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
  if (self->unplug_after != NO_UNPLUG && self->frames >= self->unplug_after)
    return unplug (self, info);
  self->frames++;
  return GST_PAD_PROBE_OK;
}

/* The painted frame's times on the next given frame's bytes and flags. */
static GstPadProbeReturn
on_sent_frame (GstPad * pad, GstPadProbeInfo * info, gpointer user_data)
{
  GstTestCameraSrc *self = GST_TEST_CAMERA_SRC (user_data);
  GstBuffer *painted = GST_PAD_PROBE_INFO_BUFFER (info);
  GstBuffer *given;

  (void) pad;
  if (self->given_frames->len == 0)
    return GST_PAD_PROBE_OK;
  given = gst_buffer_copy (g_ptr_array_index (self->given_frames,
          MIN (self->given_sent, self->given_frames->len - 1)));
  self->given_sent++;
  GST_BUFFER_PTS (given) = GST_BUFFER_PTS (painted);
  GST_BUFFER_DTS (given) = GST_BUFFER_DTS (painted);
  GST_BUFFER_DURATION (given) = GST_BUFFER_DURATION (painted);
  gst_buffer_unref (painted);
  GST_PAD_PROBE_INFO_DATA (info) = given;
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
  GstStructure *settings = copy_of_settings (self);
  gboolean ok;

  stall (settings);
  ok = !refuse_start (self, settings) && fit_chain (self, settings);
  if (ok)
    reset_faults (self, settings);
  gst_structure_free (settings);
  return ok;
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

/* ---- The one property: the camera's settings, as its device gives them ---- */

static void
set_property (GObject * object, guint id, const GValue * value, GParamSpec * pspec)
{
  GstTestCameraSrc *self = GST_TEST_CAMERA_SRC (object);
  GstStructure *settings;

  if (id != PROP_CAMERA) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
    return;
  }
  settings = test_camera_settings (gst_value_get_structure (value));
  GST_OBJECT_LOCK (self);
  gst_structure_free (self->settings);
  self->settings = settings;
  GST_OBJECT_UNLOCK (self);
}

static void
get_property (GObject * object, guint id, GValue * value, GParamSpec * pspec)
{
  GstTestCameraSrc *self = GST_TEST_CAMERA_SRC (object);

  if (id != PROP_CAMERA) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
    return;
  }
  GST_OBJECT_LOCK (self);
  gst_value_set_structure (value, self->settings);
  GST_OBJECT_UNLOCK (self);
}

/* ---- The object ---- */

static void
finalize (GObject * object)
{
  gst_structure_free (GST_TEST_CAMERA_SRC (object)->settings);
  g_ptr_array_unref (GST_TEST_CAMERA_SRC (object)->given_frames);
  G_OBJECT_CLASS (gst_test_camera_src_parent_class)->finalize (object);
}

static void
gst_test_camera_src_init (GstTestCameraSrc * self)
{
  self->settings = test_camera_settings (NULL);
  self->given_frames = g_ptr_array_new_with_free_func ((GDestroyNotify) gst_buffer_unref);
  self->source = gst_element_factory_make ("videotestsrc", "source");
  self->filter = gst_element_factory_make ("capsfilter", "filter");
  g_object_set (self->source, "is-live", TRUE, NULL);
  gst_bin_add_many (GST_BIN (self), self->source, self->filter, NULL);
  gst_element_link (self->source, self->filter);
  watch_frames (self);

  self->ghost = gst_ghost_pad_new_no_target_from_template ("src",
      gst_element_class_get_pad_template (GST_ELEMENT_GET_CLASS (self), "src"));
  gst_pad_set_query_function (self->ghost, src_query);
  gst_pad_add_probe (self->ghost, GST_PAD_PROBE_TYPE_BUFFER, on_sent_frame, self, NULL);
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
  g_object_class_install_property (gobject_class, PROP_CAMERA,
      g_param_spec_boxed ("camera", "Camera",
          "The camera's settings, a structure named camera as TESTCAMERAS lists them",
          GST_TYPE_STRUCTURE,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY));
  element_class->change_state = change_state;
  gst_element_class_add_static_pad_template (element_class, &src_template);
  gst_element_class_set_static_metadata (element_class, "Test camera source",
      "Source/Video", "One test camera: a live videotestsrc with a table of modes, "
      "with faults on request", "capturar-imagem developers");
}
