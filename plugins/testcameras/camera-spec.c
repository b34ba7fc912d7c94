/* Parsing TESTCAMERAS into camera settings; the grammar is in README.md beside this file. */
#include "camera-spec.h"

#include "testcameras-debug.h"

#include <string.h>

void
test_camera_spec_init (TestCameraSpec * spec)
{
  memset (spec, 0, sizeof *spec);
  spec->width = TEST_CAMERA_DEFAULT_WIDTH;
  spec->height = TEST_CAMERA_DEFAULT_HEIGHT;
  spec->format = TEST_CAMERA_DEFAULT_FORMAT;
  spec->pattern = g_strdup (TEST_CAMERA_DEFAULT_PATTERN);
  spec->color = TEST_CAMERA_DEFAULT_COLOR;
  spec->fps_n = TEST_CAMERA_DEFAULT_FPS;
  spec->fps_d = 1;
  spec->unplug_after = TEST_CAMERA_NO_UNPLUG;
}

void
test_camera_spec_clear (TestCameraSpec * spec)
{
  g_clear_pointer (&spec->name, g_free);
  g_clear_pointer (&spec->pattern, g_free);
  g_clear_pointer (&spec->path, g_free);
}

void
test_camera_spec_copy (TestCameraSpec * dest, const TestCameraSpec * src)
{
  *dest = *src;
  dest->name = g_strdup (src->name);
  dest->pattern = g_strdup (src->pattern);
  dest->path = g_strdup (src->path);
}

gboolean
test_camera_format_from_string (const gchar * text, GstVideoFormat * format)
{
  GstVideoFormat found;
  gchar *upper;

  if (text == NULL)
    return FALSE;
  if (g_ascii_strcasecmp (text, "jpeg") == 0) {
    *format = GST_VIDEO_FORMAT_ENCODED;
    return TRUE;
  }
  /* Names such as "RGBx" are mixed case, so the exact spelling goes first. */
  found = gst_video_format_from_string (text);
  if (found == GST_VIDEO_FORMAT_UNKNOWN) {
    upper = g_ascii_strup (text, -1);
    found = gst_video_format_from_string (upper);
    g_free (upper);
  }
  if (found == GST_VIDEO_FORMAT_UNKNOWN || found == GST_VIDEO_FORMAT_ENCODED)
    return FALSE;
  *format = found;
  return TRUE;
}

const gchar *
test_camera_format_to_string (GstVideoFormat format)
{
  if (format == GST_VIDEO_FORMAT_ENCODED)
    return "jpeg";
  return gst_video_format_to_string (format);
}

GstCaps *
test_camera_spec_caps (const TestCameraSpec * spec)
{
  GstCaps *caps;

  if (spec->format == GST_VIDEO_FORMAT_ENCODED)
    caps = gst_caps_new_empty_simple ("image/jpeg");
  else
    caps = gst_caps_new_simple ("video/x-raw", "format", G_TYPE_STRING,
        gst_video_format_to_string (spec->format), NULL);
  gst_caps_set_simple (caps, "width", G_TYPE_INT, spec->width,
      "height", G_TYPE_INT, spec->height,
      "framerate", GST_TYPE_FRACTION, spec->fps_n, spec->fps_d, NULL);
  return caps;
}

static gboolean
parse_number (const gchar * text, guint64 min, guint64 max, guint64 * out)
{
  return g_ascii_string_to_unsigned (text, 10, min, max, out, NULL);
}

static gboolean
parse_color (const gchar * text, guint * color)
{
  guint64 value;

  if (g_str_has_prefix (text, "0x") || g_str_has_prefix (text, "0X"))
    text += 2;
  else if (text[0] == '#')
    text += 1;
  if (!g_ascii_string_to_unsigned (text, 16, 0, G_MAXUINT32, &value, NULL))
    return FALSE;
  *color = (guint) value;
  return TRUE;
}

static gboolean
parse_fps (const gchar * text, gint * fps_n, gint * fps_d)
{
  gchar **parts = g_strsplit (text, "/", 2);
  guint64 n, d = 1;
  gboolean ok = parts[0] != NULL && parse_number (parts[0], 1, 1000000, &n)
      && (parts[1] == NULL || parse_number (parts[1], 1, 1000000, &d));

  if (ok) {
    *fps_n = (gint) n;
    *fps_d = (gint) d;
  }
  g_strfreev (parts);
  return ok;
}

static gboolean
parse_size (const gchar * text, gint * size)
{
  guint64 value;

  if (!parse_number (text, 1, 16384, &value))
    return FALSE;
  *size = (gint) value;
  return TRUE;
}

static gboolean
apply_number_pair (TestCameraSpec * spec, const gchar * key, const gchar * value)
{
  guint64 number;

  if (strcmp (key, "width") == 0)
    return parse_size (value, &spec->width);
  if (strcmp (key, "height") == 0)
    return parse_size (value, &spec->height);
  if (strcmp (key, "fps") == 0)
    return parse_fps (value, &spec->fps_n, &spec->fps_d);
  if (strcmp (key, "delay") == 0 && parse_number (value, 0, 3600000, &number)) {
    spec->delay_ms = (guint) number;
    return TRUE;
  }
  if (strcmp (key, "unplug") == 0 && parse_number (value, 0, G_MAXINT, &number)) {
    spec->unplug_after = (gint) number;
    return TRUE;
  }
  return FALSE;
}

static gboolean
apply_text_pair (TestCameraSpec * spec, const gchar * key, const gchar * value)
{
  if (strcmp (key, "format") == 0)
    return test_camera_format_from_string (value, &spec->format);
  if (strcmp (key, "color") == 0)
    return parse_color (value, &spec->color);
  if (strcmp (key, "fail") == 0 && strcmp (value, "start") == 0) {
    spec->fail_start = TRUE;
    return TRUE;
  }
  if (*value == '\0')
    return FALSE;
  if (strcmp (key, "pattern") == 0) {
    g_free (spec->pattern);
    spec->pattern = g_strdup (value);
    return TRUE;
  }
  if (strcmp (key, "path") == 0) {
    g_free (spec->path);
    spec->path = g_strdup (value);
    return TRUE;
  }
  return FALSE;
}

/* A pair that does not parse leaves the setting as it was: the camera still appears. */
static void
apply_pair (TestCameraSpec * spec, gchar * pair)
{
  gchar *equals;
  const gchar *key, *value;

  if (*g_strstrip (pair) == '\0')
    return;
  equals = strchr (pair, '=');
  if (equals == NULL) {
    GST_WARNING ("camera '%s': ignoring '%s', which has no '='", spec->name, pair);
    return;
  }
  *equals = '\0';
  key = g_strstrip (pair);
  value = g_strstrip (equals + 1);
  if (!apply_number_pair (spec, key, value) && !apply_text_pair (spec, key, value))
    GST_WARNING ("camera '%s': ignoring unknown key or bad value '%s=%s'",
        spec->name, key, value);
}

static gboolean
parse_entry (const gchar * entry, TestCameraSpec * spec)
{
  /* g_strsplit gives no fields at all for an empty entry. */
  gchar **fields = g_strsplit (entry, ",", -1);
  gchar *name = fields[0] != NULL ? g_strstrip (fields[0]) : NULL;
  gint i;

  if (name == NULL || *name == '\0') {
    g_strfreev (fields);
    return FALSE;
  }
  test_camera_spec_init (spec);
  /* A display name must be UTF-8; bytes that are not become U+FFFD. */
  spec->name = g_utf8_make_valid (name, -1);
  for (i = 1; fields[i] != NULL; i++)
    apply_pair (spec, fields[i]);
  g_strfreev (fields);
  return TRUE;
}

GArray *
test_camera_spec_parse_list (const gchar * text)
{
  GArray *specs = g_array_new (FALSE, FALSE, sizeof (TestCameraSpec));
  gchar **entries;
  gint i;

  g_array_set_clear_func (specs, (GDestroyNotify) test_camera_spec_clear);
  if (text == NULL)
    return specs;
  entries = g_strsplit (text, ";", -1);
  for (i = 0; entries[i] != NULL; i++) {
    TestCameraSpec spec;

    if (parse_entry (entries[i], &spec))
      g_array_append_val (specs, spec);
    else if (*g_strstrip (entries[i]) != '\0')
      GST_WARNING ("ignoring entry '%s', which has no name", entries[i]);
  }
  g_strfreev (entries);
  return specs;
}
