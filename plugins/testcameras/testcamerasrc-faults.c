/* The faults of a test camera: a late first frame, a busy device, an unplugged one. */
#include "testcamerasrc-private.h"

#include "testcameras-debug.h"

void
gst_test_camera_src_reset_faults (GstTestCameraSrc * self)
{
  GST_OBJECT_LOCK (self);
  self->delay = self->spec.delay_ms * GST_MSECOND;
  self->unplug_after = self->spec.unplug_after;
  GST_OBJECT_UNLOCK (self);
  self->frames = 0;
  gst_segment_init (&self->segment, GST_FORMAT_TIME);
}

/* Only called from the state change, so the name cannot change under it. */
gboolean
gst_test_camera_src_refuse_start (GstTestCameraSrc * self)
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

void
gst_test_camera_src_watch_frames (GstTestCameraSrc * self)
{
  GstPad *pad = gst_element_get_static_pad (self->source, "src");

  gst_pad_add_probe (pad,
      GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
      on_source_data, self, NULL);
  gst_object_unref (pad);
}
