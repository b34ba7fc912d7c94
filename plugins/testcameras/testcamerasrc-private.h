/* The inside of testcamerasrc, shared by the files that make it up. */
#pragma once

#include "testcamerasrc.h"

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

  /* The streaming thread's own, reset before each start. */
  GstSegment segment;
  GstClockTime delay;
  gint unplug_after;
  gint frames;
};

void gst_test_camera_src_install_properties (GObjectClass * gobject_class);

/* The faults a camera can be told to show. */
void gst_test_camera_src_watch_frames (GstTestCameraSrc * self);
void gst_test_camera_src_reset_faults (GstTestCameraSrc * self);
gboolean gst_test_camera_src_refuse_start (GstTestCameraSrc * self);
