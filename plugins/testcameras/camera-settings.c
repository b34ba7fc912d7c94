/* A test camera's settings: the fields of its structure that hold what they should. */
#include "testcameras.h"

#include <string.h>

/* Builds a test camera's settings from a structure given by the caller, keeping only what is known
   and well formed. test_camera_settings looks each given field up in the table and lets keep_field
   check and copy it; what fails is dropped with a warning, so a bad field does not cost the
   camera. The modes are completed last and are always set. The remaining functions read the
   result, with a fallback for what is absent. */
#define GST_CAT_DEFAULT test_cameras_debug

typedef enum {
  FIELD_STRING,
  FIELD_FLAG,
  FIELD_INT,
  FIELD_COLOR,
  FIELD_MODES,
  FIELD_FRAMES,
} FieldKind;

typedef struct {
  const gchar *name;
  FieldKind kind;
  /* An int's largest value; its smallest is 0. */
  gint max;
} Field;

/* The only names accepted, compared with case. A new setting needs an entry here, or it is dropped
   with a warning; max is read for FIELD_INT alone. */
static const Field fields[] = {
  {"name", FIELD_STRING, 0}, {"modes", FIELD_MODES, 0}, {"pattern", FIELD_STRING, 0},
  {"color", FIELD_COLOR, 0}, {"delay", FIELD_INT, 3600000}, {"late-caps", FIELD_FLAG, 0},
  {"fail-start", FIELD_FLAG, 0}, {"fail-stop", FIELD_FLAG, 0}, {"stall", FIELD_INT, 60000},
  {"unplug", FIELD_INT, G_MAXINT}, {"api", FIELD_STRING, 0}, {"path", FIELD_STRING, 0},
  {"frames", FIELD_FRAMES, 0}, {"busy-starts", FIELD_INT, 1000},
};

/* One mode with what it leaves out filled in, its fields in the order drivers list them;
 * NULL for a media type other than the two a test camera sends. */
static GstStructure *
complete_mode (const GstStructure * given)
{
  gboolean raw = gst_structure_has_name (given, "video/x-raw");
  GstStructure *mode;
  gint i;

  if (!raw && !gst_structure_has_name (given, "image/jpeg"))
    return NULL;
  mode = gst_structure_new_empty (gst_structure_get_name (given));
  if (raw)
    gst_structure_set (mode, "format", G_TYPE_STRING, "YUY2", NULL);
  /* Defaults go in first and the loop below overwrites them in place, which keeps the field order.
     "image/jpeg, width=1280" thus ends with width 1280, the default height and 30/1. */
  gst_structure_set (mode, "width", G_TYPE_INT, TEST_CAMERA_DEFAULT_WIDTH,
      "height", G_TYPE_INT, TEST_CAMERA_DEFAULT_HEIGHT,
      "framerate", GST_TYPE_FRACTION, 30, 1, NULL);
  for (i = 0; i < gst_structure_n_fields (given); i++) {
    const gchar *field = gst_structure_nth_field_name (given, i);

    gst_structure_set_value (mode, field, gst_structure_get_value (given, field));
  }
  return mode;
}

/* Appended, not merged: like a driver's table, two modes may overlap. */
static GstCaps *
complete_modes (const GstCaps * given, const gchar * camera)
{
  GstCaps *modes = gst_caps_new_empty ();
  guint i;

  /* A NULL caps skips the loop and ends in the default mode below. */
  for (i = 0; given != NULL && i < gst_caps_get_size (given); i++) {
    const GstStructure *mode = gst_caps_get_structure (given, i);
    GstStructure *complete = complete_mode (mode);

    /* The caps take ownership of the completed structure, so it is not freed here. */
    if (complete != NULL)
      gst_caps_append_structure (modes, complete);
    else
      GST_WARNING ("camera '%s': ignoring mode %" GST_PTR_FORMAT, camera, (gpointer) mode);
  }
  /* The result always has at least one mode: when nothing usable was given, a bare video/x-raw is
     completed with the defaults. */
  if (gst_caps_is_empty (modes)) {
    GstStructure *raw = gst_structure_new_empty ("video/x-raw");

    gst_caps_append_structure (modes, complete_mode (raw));
    gst_structure_free (raw);
  }
  return modes;
}

/* Copies one field when its value is of its kind. The GStreamer parser reads 0xffff0000 as
 * a negative int, so a colour is taken as either int or uint. */
static gboolean
keep_field (GstStructure * settings, const Field * field, const GValue * value)
{
  switch (field->kind) {
    case FIELD_STRING:
      if (!G_VALUE_HOLDS_STRING (value) || g_value_get_string (value) == NULL
          || *g_value_get_string (value) == '\0')
        return FALSE;
      {
        /* A structure refuses strings that are not valid UTF-8, so bad bytes are replaced before
           the text is stored. */
        gchar *text = g_utf8_make_valid (g_value_get_string (value), -1);

        gst_structure_set (settings, field->name, G_TYPE_STRING, text, NULL);
        g_free (text);
      }
      return TRUE;
    case FIELD_FLAG:
      if (!G_VALUE_HOLDS_BOOLEAN (value))
        return FALSE;
      gst_structure_set_value (settings, field->name, value);
      return TRUE;
    case FIELD_INT:
      /* Both ends are included: delay takes 0 and 3600000 but neither -1 nor 3600001. */
      if (!G_VALUE_HOLDS_INT (value) || g_value_get_int (value) < 0
          || g_value_get_int (value) > field->max)
        return FALSE;
      gst_structure_set_value (settings, field->name, value);
      return TRUE;
    case FIELD_COLOR:
      /* The cast restores the bits: 0xffff0000 read as -65536 becomes 4294901760 again. Either way
         the stored field is a uint, so readers meet one type. */
      if (G_VALUE_HOLDS_INT (value))
        gst_structure_set (settings, field->name, G_TYPE_UINT, (guint) g_value_get_int (value), NULL);
      else if (G_VALUE_HOLDS_UINT (value))
        gst_structure_set_value (settings, field->name, value);
      else
        return FALSE;
      return TRUE;
    case FIELD_MODES:
      /* Nothing is copied here; TRUE only keeps the field from being reported as ignored. */
      return GST_VALUE_HOLDS_CAPS (value);      /* completed once every field is read */
    case FIELD_FRAMES:
      if (!GST_VALUE_HOLDS_CAPS (value) || gst_value_get_caps (value) == NULL)
        return FALSE;
      gst_structure_set_value (settings, field->name, value);
      return TRUE;
  }
  return FALSE;
}

static const Field *
find_field (const gchar * name)
{
  guint i;

  for (i = 0; i < G_N_ELEMENTS (fields); i++) {
    if (strcmp (fields[i].name, name) == 0)
      return &fields[i];
  }
  return NULL;
}

/* A missing api counts as known, since the setting is optional. */
static gboolean
is_known_api (const GstStructure * settings)
{
  const gchar *api = gst_structure_get_string (settings, "api");

  return api == NULL || strcmp (api, "v4l2") == 0 || strcmp (api, "pipewire") == 0;
}

/* Accepts NULL, which gives a camera with the default modes only. The caller owns the result. */
GstStructure *
test_camera_settings (const GstStructure * given)
{
  GstStructure *settings;
  const gchar *camera;
  const GstCaps *given_modes = NULL;
  GstCaps *modes;
  gint i;

  settings = gst_structure_new_empty ("camera");
  /* Read from the given structure because the warnings need the name before the loop has copied
     it. */
  camera = given != NULL ? gst_structure_get_string (given, "name") : NULL;
  camera = camera != NULL ? camera : "";
  for (i = 0; given != NULL && i < gst_structure_n_fields (given); i++) {
    const gchar *name = gst_structure_nth_field_name (given, i);
    const Field *field = find_field (name);
    const GValue *value = gst_structure_get_value (given, name);

    if (field == NULL || !keep_field (settings, field, value)) {
      gchar *shown = gst_value_serialize (value);

      GST_WARNING ("camera '%s': ignoring %s=%s", camera, name, shown);
      g_free (shown);
    }
  }
  /* keep_field takes any non-empty string for api, so its value is checked once the loop is done.
     The warning comes before the removal, which frees the string it shows. */
  if (!is_known_api (settings)) {
    GST_WARNING ("camera '%s': ignoring api=%s", camera, gst_structure_get_string (settings, "api"));
    gst_structure_remove_field (settings, "api");
  }
  /* Borrowed from the given structure, so there is nothing to release; the type check leaves it
     NULL for a field of another type. */
  if (given != NULL && gst_structure_has_field_typed (given, "modes", GST_TYPE_CAPS))
    given_modes = gst_value_get_caps (gst_structure_get_value (given, "modes"));
  modes = complete_modes (given_modes, camera);
  gst_structure_set (settings, "modes", GST_TYPE_CAPS, modes, NULL);
  /* The structure holds its own reference by now, so this one is dropped. */
  gst_caps_unref (modes);
  return settings;
}

/* The caller must unref the caps in both cases, whether they come from the settings or are made up
   as the default. */
GstCaps *
test_camera_modes (const GstStructure * settings)
{
  GstCaps *modes = NULL;

  if (!gst_structure_get (settings, "modes", GST_TYPE_CAPS, &modes, NULL))
    return complete_modes (NULL, "");
  return modes;
}

/* The fallback covers a field that is missing or not an int; the range was checked when the
   settings were built. */
gint
test_camera_int (const GstStructure * settings, const gchar * field, gint fallback)
{
  gint value;

  return gst_structure_get_int (settings, field, &value) ? value : fallback;
}

/* A missing flag reads as FALSE. */
gboolean
test_camera_flag (const GstStructure * settings, const gchar * field)
{
  gboolean value;

  return gst_structure_get_boolean (settings, field, &value) && value;
}
