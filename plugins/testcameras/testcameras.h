/* The testcameras plugin: test cameras described in GStreamer's own caps syntax.
 *
 * TESTCAMERAS holds caps, as gst_caps_from_string reads them: one structure named
 * "camera" per camera, in the order listed, joined by ";". Its fields:
 *
 *   name         (string)   the display name; required, any UTF-8. Quote it when it has
 *                           spaces or non-ASCII letters (name="Câmera A"), and type it
 *                           when GStreamer would read it as a number or a boolean, as it
 *                           does even quoted: name=(string)"5", name=(string)"F"
 *   modes        (GstCaps)  the camera's table of modes, one structure per mode, as a
 *                           webcam's driver lists them: video/x-raw or image/jpeg (MJPEG),
 *                           with width, height and framerate; a size may be a range.
 *                           A field left out takes 640, 480, 30/1, and format YUY2 for raw.
 *                           Default: one mode, video/x-raw,format=YUY2,width=640,height=480
 *   pattern      (string)   a videotestsrc pattern (smpte, ball, solid-color...); smpte
 *   color        (uint)     videotestsrc's foreground colour as ARGB, 0xAARRGGBB
 *   delay        (int)      milliseconds from playing to the first frame
 *   late-caps    (boolean)  caps queries are answered with ANY until PLAYING
 *   fail-start   (boolean)  going to PAUSED fails with RESOURCE/BUSY, as a busy camera
 *   busy-starts  (int)      the element's first N starts fail as with fail-start, as a
 *                           camera that another program lets go of in a moment
 *   fail-stop    (boolean)  the first change down from PLAYING or PAUSED fails
 *   stall        (int)      milliseconds the change from READY to PAUSED blocks
 *   unplug       (int)      frames delivered before a RESOURCE/READ error, as unplugged
 *   api          (string)   "v4l2" or "pipewire": the device poses as that provider's
 *   path         (string)   the device node the camera stands for
 *   frames       (GstCaps)  frames sent in place of the painted ones, in turn, the last
 *                           one again and again: one structure "frame" each, with file
 *                           (string, its bytes as they stand, under the mode's caps) and
 *                           corrupted (boolean, the buffer flagged so, as a driver flags
 *                           one it could not fill)
 *
 * For example:
 *
 *   TESTCAMERAS='camera, name="Câmera A"; camera, name=Busy, fail-start=true;
 *       camera, name=Webcam, api=v4l2, path=/dev/video0,
 *       modes=(GstCaps)[video/x-raw, width=1280, height=720, framerate=10/1;
 *                       image/jpeg, width=1920, height=1080]'
 *
 * A value that does not parse makes the whole variable list no camera; a structure not
 * named "camera" or without a name is skipped; an unknown field, a value of the wrong
 * type or out of range, and a mode of another media type are ignored. Each of those
 * warns in the "testcameras" debug category. README.md beside this file says more. */
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

/* The plugin's one debug category, "testcameras", defined with the plugin. */
GST_DEBUG_CATEGORY_EXTERN (test_cameras_debug);

#define TEST_CAMERA_DEFAULT_WIDTH 640
#define TEST_CAMERA_DEFAULT_HEIGHT 480

/* A camera's structure with only the fields above that hold values of their type, and
 * always a table of modes, defaults filled in; NULL gives a default camera. */
GstStructure *test_camera_settings (const GstStructure * given);

/* The settings' table of modes (a new reference). */
GstCaps *test_camera_modes (const GstStructure * settings);

/* A field of the settings, or the fallback when the camera does not set it. */
gint test_camera_int (const GstStructure * settings, const gchar * field, gint fallback);
gboolean test_camera_flag (const GstStructure * settings, const gchar * field);

GType gst_test_camera_src_get_type (void);

G_END_DECLS
