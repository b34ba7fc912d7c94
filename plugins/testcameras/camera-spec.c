/* Parsing TESTCAMERAS into camera settings; the grammar is in README.md beside this file. */
#include "camera-spec.h"

#include <string.h>

/* Parses a text that describes test cameras into an array of specs, and turns modes into caps or
   back into text. Semicolons separate cameras and commas their fields; the first field is the name
   and the rest are key=value pairs, where modes= holds a list joined by "+". Each spec starts from
   defaults and the pairs are applied in order, so a later pair overrides an earlier one. Parsers
   return FALSE for bad input, and the callers that handle whole pairs, modes and entries warn and
   go on. A spec owns its strings and its mode array. */
#define GST_CAT_DEFAULT test_cameras_debug

/* Overwrites the pointers without freeing them, so a spec already in use must be cleared first. */
void
test_camera_spec_init (TestCameraSpec * spec)
{
  memset (spec, 0, sizeof *spec);
  spec->width = TEST_CAMERA_DEFAULT_WIDTH;
  spec->height = TEST_CAMERA_DEFAULT_HEIGHT;
  spec->format = TEST_CAMERA_DEFAULT_FORMAT;
  spec->fps_n = TEST_CAMERA_DEFAULT_FPS;
  spec->fps_d = 1;
  spec->pattern = g_strdup (TEST_CAMERA_DEFAULT_PATTERN);
  spec->color = TEST_CAMERA_DEFAULT_COLOR;
  spec->unplug_after = TEST_CAMERA_NO_UNPLUG;
}

/* Sets the freed pointers to NULL, so clearing twice does no harm. The numbers keep their values. */
void
test_camera_spec_clear (TestCameraSpec * spec)
{
  g_clear_pointer (&spec->name, g_free);
  g_clear_pointer (&spec->modes, g_array_unref);
  g_clear_pointer (&spec->pattern, g_free);
  g_clear_pointer (&spec->path, g_free);
}

/* Copies the elements rather than taking a reference, so a change to one spec's modes does not
   show in the other. */
static GArray *
copy_modes (const GArray * modes)
{
  GArray *copy;

  if (modes == NULL)
    return NULL;
  copy = g_array_sized_new (FALSE, FALSE, sizeof (TestCameraMode), modes->len);
  g_array_append_vals (copy, modes->data, modes->len);
  return copy;
}

/* The plain assignment first makes dest share src's pointers; each owned one is then replaced by a
   copy. A new pointer field in the spec needs a line here and in test_camera_spec_clear, or two
   specs would share it. Whatever dest held before is not freed. */
void
test_camera_spec_copy (TestCameraSpec * dest, const TestCameraSpec * src)
{
  *dest = *src;
  dest->name = g_strdup (src->name);
  dest->modes = copy_modes (src->modes);
  dest->pattern = g_strdup (src->pattern);
  dest->path = g_strdup (src->path);
}

/* Writes the format only on success, so a caller can pass the live setting directly. */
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
  /* Lets "yuy2" match as "YUY2". */
  if (found == GST_VIDEO_FORMAT_UNKNOWN) {
    upper = g_ascii_strup (text, -1);
    found = gst_video_format_from_string (upper);
    g_free (upper);
  }
  /* GStreamer's own encoded format is refused by name, as "jpeg" is the one spelling for it here. */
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

/* Without a mode list the spec's own format, size and rate count as one mode, so the result is 1,
   not 0. */
guint
test_camera_spec_n_modes (const TestCameraSpec * spec)
{
  return spec->modes != NULL ? spec->modes->len : 1;
}

/* The index must be below test_camera_spec_n_modes, as g_array_index does not check it; without a
   list it is ignored. */
TestCameraMode
test_camera_spec_get_mode (const TestCameraSpec * spec, guint index)
{
  /* Equal smallest and largest values make each side a fixed size. */
  TestCameraMode single = {
    spec->format, spec->width, spec->width, spec->height, spec->height,
    spec->fps_n, spec->fps_d,
  };

  if (spec->modes == NULL)
    return single;
  return g_array_index (spec->modes, TestCameraMode, index);
}

static void
set_size (GstCaps * caps, const gchar * field, gint min, gint max)
{
  /* A GStreamer int range needs its minimum below its maximum, so a fixed size has to be a plain
     int. */
  if (min == max)
    gst_caps_set_simple (caps, field, G_TYPE_INT, min, NULL);
  else
    gst_caps_set_simple (caps, field, GST_TYPE_INT_RANGE, min, max, NULL);
}

GstCaps *
test_camera_mode_caps (const TestCameraMode * mode)
{
  GstCaps *caps;

  if (mode->format == GST_VIDEO_FORMAT_ENCODED)
    caps = gst_caps_new_empty_simple ("image/jpeg");
  else
    caps = gst_caps_new_simple ("video/x-raw", "format", G_TYPE_STRING,
        gst_video_format_to_string (mode->format), NULL);
  set_size (caps, "width", mode->min_width, mode->max_width);
  set_size (caps, "height", mode->min_height, mode->max_height);
  gst_caps_set_simple (caps, "framerate", GST_TYPE_FRACTION, mode->fps_n, mode->fps_d, NULL);
  return caps;
}

/* Appended rather than merged: like a driver's table, two modes may overlap. */
GstCaps *
test_camera_spec_caps (const TestCameraSpec * spec)
{
  GstCaps *caps = gst_caps_new_empty ();
  guint i;

  for (i = 0; i < test_camera_spec_n_modes (spec); i++) {
    TestCameraMode mode = test_camera_spec_get_mode (spec, i);

    /* The append takes ownership of the mode's caps, so they are not released here. */
    gst_caps_append (caps, test_camera_mode_caps (&mode));
  }
  return caps;
}

/* Only digits pass: an empty text, a sign, a space or trailing characters fail, as does a value
   outside min to max, both included. out is untouched on failure. */
static gboolean
parse_number (const gchar * text, guint64 min, guint64 max, guint64 * out)
{
  return g_ascii_string_to_unsigned (text, 10, min, max, out, NULL);
}

static gboolean
parse_color (const gchar * text, guint * color)
{
  guint64 value;

  /* The prefix has to go first because the GLib parser refuses "0x" even in base 16. "#ff0000"
     gives 16711680, with the top byte 0. */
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
  /* "30" gives 30/1 and "30000/1001" keeps both parts. Zero is refused on either side, and
     "30/1/2" fails because the second part is then "1/2". The outputs are written only once both
     parts are good. */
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

  if (!parse_number (text, 1, TEST_CAMERA_MAX_SIZE, &value))
    return FALSE;
  *size = (gint) value;
  return TRUE;
}

/* "N" or "MIN-MAX", MIN not above MAX. */
static gboolean
parse_size_range (const gchar * text, gint * min, gint * max)
{
  gchar **bounds = g_strsplit (text, "-", 2);
  gboolean ok = bounds[0] != NULL && parse_size (bounds[0], min);

  if (ok && bounds[1] != NULL)
    ok = parse_size (bounds[1], max) && *min <= *max;
  else
    *max = *min;
  g_strfreev (bounds);
  return ok;
}

/* "WIDTHxHEIGHT", each a size or a range. */
static gboolean
parse_frame_size (const gchar * text, TestCameraMode * mode)
{
  /* Up to three pieces are split off, so that "640x480x2" shows up as three and is refused by the
     length check. */
  gchar **sides = g_strsplit (text, "x", 3);
  gboolean ok = g_strv_length (sides) == 2
      && parse_size_range (sides[0], &mode->min_width, &mode->max_width)
      && parse_size_range (sides[1], &mode->min_height, &mode->max_height);

  g_strfreev (sides);
  return ok;
}

/* "FORMAT:WIDTHxHEIGHT@FPS"; no part of it contains ':' or '@' but its separators. */
static gboolean
parse_mode (gchar * text, TestCameraMode * mode)
{
  /* Cuts the text in place at both separators: "YUY2:640-1280x480@30" becomes "YUY2",
     "640-1280x480" and "30", each stripped of spaces. The caller's string is changed by this. */
  gchar *colon = strchr (text, ':');
  gchar *at = strchr (text, '@');

  if (colon == NULL || at == NULL || at < colon)
    return FALSE;
  *colon = '\0';
  *at = '\0';
  return test_camera_format_from_string (g_strstrip (text), &mode->format)
      && parse_frame_size (g_strstrip (colon + 1), mode)
      && parse_fps (g_strstrip (at + 1), &mode->fps_n, &mode->fps_d);
}

/* Returns NULL, never an empty array, when no mode is usable; a good mode is kept even when its
   neighbours are bad. The caller owns the array. */
GArray *
test_camera_modes_parse (const gchar * text, const gchar * camera)
{
  GArray *modes = g_array_new (FALSE, FALSE, sizeof (TestCameraMode));
  gchar **items = g_strsplit (text != NULL ? text : "", "+", -1);
  gint i;

  for (i = 0; items[i] != NULL; i++) {
    TestCameraMode mode;
    /* Copied before parsing, because parse_mode cuts the item up and the warning should show it
       whole. */
    gchar *shown = g_strdup (g_strstrip (items[i]));

    if (parse_mode (items[i], &mode))
      g_array_append_val (modes, mode);
    else
      GST_WARNING ("camera '%s': ignoring mode '%s'", camera, shown);
    g_free (shown);
  }
  g_strfreev (items);
  if (modes->len == 0)
    g_clear_pointer (&modes, g_array_unref);
  return modes;
}

static void
append_size (GString * text, gint min, gint max)
{
  if (min == max)
    g_string_append_printf (text, "%d", min);
  else
    g_string_append_printf (text, "%d-%d", min, max);
}

/* Writes the form that test_camera_modes_parse reads, leaving out what parsing fills in: a fixed
   size is one number and a rate over 1 has no denominator. NULL gives an empty string, and the
   caller frees the result. */
gchar *
test_camera_modes_to_string (const GArray * modes)
{
  GString *text = g_string_new (NULL);
  guint i;

  for (i = 0; modes != NULL && i < modes->len; i++) {
    const TestCameraMode *mode = &g_array_index (modes, TestCameraMode, i);

    if (i > 0)
      g_string_append_c (text, '+');
    g_string_append_printf (text, "%s:", test_camera_format_to_string (mode->format));
    append_size (text, mode->min_width, mode->max_width);
    g_string_append_c (text, 'x');
    append_size (text, mode->min_height, mode->max_height);
    g_string_append_printf (text, "@%d", mode->fps_n);
    if (mode->fps_d != 1)
      g_string_append_printf (text, "/%d", mode->fps_d);
  }
  return g_string_free (text, FALSE);
}

/* FALSE means either an unknown key or a bad value. For "delay=x" apply_pair then tries the text
   keys, none of which match, and warns once. */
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
  if (strcmp (key, "stall") == 0 && parse_number (value, 0, TEST_CAMERA_MAX_STALL_MS, &number)) {
    spec->stall_ms = (guint) number;
    return TRUE;
  }
  if (strcmp (key, "unplug") == 0 && parse_number (value, 0, G_MAXINT, &number)) {
    spec->unplug_after = (gint) number;
    return TRUE;
  }
  return FALSE;
}

static gboolean
apply_modes (TestCameraSpec * spec, const gchar * value)
{
  /* Parsed before the old list is released, so a value without one usable mode leaves the earlier
     list in place. */
  GArray *modes = test_camera_modes_parse (value, spec->name);

  if (modes == NULL)
    return FALSE;
  g_clear_pointer (&spec->modes, g_array_unref);
  spec->modes = modes;
  return TRUE;
}

/* Returns TRUE so that callers can set the flag and report success in one statement. */
static gboolean
set_flag (gboolean * flag)
{
  *flag = TRUE;
  return TRUE;
}

/* fail=start and fail=stop are two faults, not two values of one setting: both may be given. */
static gboolean
apply_choice_pair (TestCameraSpec * spec, const gchar * key, const gchar * value)
{
  if (strcmp (key, "fail") == 0 && strcmp (value, "start") == 0)
    return set_flag (&spec->fail_start);
  if (strcmp (key, "fail") == 0 && strcmp (value, "stop") == 0)
    return set_flag (&spec->fail_stop);
  if (strcmp (key, "caps") == 0 && strcmp (value, "late") == 0)
    return set_flag (&spec->late_caps);
  if (strcmp (key, "api") == 0 && strcmp (value, "v4l2") == 0) {
    spec->api = TEST_CAMERA_API_V4L2;
    return TRUE;
  }
  if (strcmp (key, "api") == 0 && strcmp (value, "pipewire") == 0) {
    spec->api = TEST_CAMERA_API_PIPEWIRE;
    return TRUE;
  }
  return FALSE;
}

static gboolean
replace_text (gchar ** field, const gchar * value)
{
  /* An empty value is refused, so the default pattern or an earlier text stays. */
  if (*value == '\0')
    return FALSE;
  g_free (*field);
  *field = g_strdup (value);
  return TRUE;
}

static gboolean
apply_text_pair (TestCameraSpec * spec, const gchar * key, const gchar * value)
{
  if (strcmp (key, "format") == 0)
    return test_camera_format_from_string (value, &spec->format);
  if (strcmp (key, "color") == 0)
    return parse_color (value, &spec->color);
  if (strcmp (key, "modes") == 0)
    return apply_modes (spec, value);
  if (strcmp (key, "pattern") == 0)
    return replace_text (&spec->pattern, value);
  if (strcmp (key, "path") == 0)
    return replace_text (&spec->path, value);
  return apply_choice_pair (spec, key, value);
}

/* A pair that does not parse leaves the setting as it was: the camera still appears. */
static void
apply_pair (TestCameraSpec * spec, gchar * pair)
{
  gchar *equals;
  const gchar *key, *value;

  /* An empty field, as after a trailing comma, is skipped without a warning. */
  if (*g_strstrip (pair) == '\0')
    return;
  /* Only the first "=" separates, so "path=/a=b" gives the value "/a=b". */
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

/* On FALSE the spec has not been initialised, so the caller must neither use nor clear it. On TRUE
   the caller owns what it holds. */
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
  /* Has to come before the name is set, since it zeroes the whole spec. */
  test_camera_spec_init (spec);
  /* A display name must be UTF-8; bytes that are not become U+FFFD. */
  spec->name = g_utf8_make_valid (name, -1);
  for (i = 1; fields[i] != NULL; i++)
    apply_pair (spec, fields[i]);
  g_strfreev (fields);
  return TRUE;
}

/* Returns an array in every case, empty for NULL or when no entry has a name. "Front;;Back;" gives
   two cameras, and the empty entries pass without a warning. */
GArray *
test_camera_spec_parse_list (const gchar * text)
{
  GArray *specs = g_array_new (FALSE, FALSE, sizeof (TestCameraSpec));
  gchar **entries;
  gint i;

  /* Freeing the array, or removing an element, clears the specs in it. */
  g_array_set_clear_func (specs, (GDestroyNotify) test_camera_spec_clear);
  if (text == NULL)
    return specs;
  entries = g_strsplit (text, ";", -1);
  for (i = 0; entries[i] != NULL; i++) {
    TestCameraSpec spec;

    /* The append copies the struct bytes, so the strings now belong to the array and the local
       spec must not be cleared. */
    if (parse_entry (entries[i], &spec))
      g_array_append_val (specs, spec);
    else if (*g_strstrip (entries[i]) != '\0')
      GST_WARNING ("ignoring entry '%s', which has no name", entries[i]);
  }
  g_strfreev (entries);
  return specs;
}
