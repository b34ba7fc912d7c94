/* The testcameras plugin: the provider that lists the TESTCAMERAS cameras, and their devices. */
#include "testcameras.h"

#include <string.h>

GST_DEBUG_CATEGORY (test_cameras_debug);
#define GST_CAT_DEFAULT test_cameras_debug

/* ---- The device: one listed camera ---- */

G_DECLARE_FINAL_TYPE (GstTestCameraDevice, gst_test_camera_device, GST, TEST_CAMERA_DEVICE, GstDevice)

struct _GstTestCameraDevice
{
  GstDevice parent;
  /* test_camera_settings of its entry, handed to each element it makes. */
  GstStructure *settings;
};

G_DEFINE_TYPE (GstTestCameraDevice, gst_test_camera_device, GST_TYPE_DEVICE)

static GstElement *
create_element (GstDevice * device, const gchar * name)
{
  GstTestCameraDevice *self = GST_TEST_CAMERA_DEVICE (device);
  GstElement *element = gst_element_factory_make ("testcamerasrc", name);

  if (element != NULL)
    g_object_set (element, "camera", self->settings, NULL);
  return element;
}

static void
finalize_device (GObject * object)
{
  g_clear_pointer (&GST_TEST_CAMERA_DEVICE (object)->settings, gst_structure_free);
  G_OBJECT_CLASS (gst_test_camera_device_parent_class)->finalize (object);
}

static void
gst_test_camera_device_init (GstTestCameraDevice * self)
{
  (void) self;
}

static void
gst_test_camera_device_class_init (GstTestCameraDeviceClass * klass)
{
  G_OBJECT_CLASS (klass)->finalize = finalize_device;
  GST_DEVICE_CLASS (klass)->create_element = create_element;
}

/* The first mode's format, "jpeg" for MJPEG; NULL when the mode leaves it open. */
static const gchar *
first_format (const GstStructure * settings)
{
  GstCaps *modes = test_camera_modes (settings);
  const GstStructure *first = gst_caps_get_structure (modes, 0);
  const gchar *format = gst_structure_has_name (first, "image/jpeg") ? "jpeg"
      : gst_structure_get_string (first, "format");

  /* An interned copy: the caps go before the caller reads it. */
  format = format != NULL ? g_intern_string (format) : NULL;
  gst_caps_unref (modes);
  return format;
}

static GstStructure *
own_properties (const GstStructure * settings, const gchar * path, guint index)
{
  GstStructure *properties = gst_structure_new ("testcameras-device",
      "device.api", G_TYPE_STRING, "testcameras",
      "testcameras.index", G_TYPE_UINT, index, NULL);
  const gchar *format = first_format (settings);

  if (format != NULL)
    gst_structure_set (properties, "testcameras.format", G_TYPE_STRING, format, NULL);
  if (path != NULL)
    gst_structure_set (properties, "device.path", G_TYPE_STRING, path, NULL);
  return properties;
}

/* A V4L2 camera always has a node; one the entry does not name is numbered after it. */
static gchar *
v4l2_path (const gchar * path, guint index)
{
  return path != NULL ? g_strdup (path) : g_strdup_printf ("/dev/video%u", index);
}

/* As v4l2deviceprovider lists a webcam that udev reported. */
static GstStructure *
v4l2_properties (const gchar * name, const gchar * node, guint index)
{
  gchar *path = v4l2_path (node, index);
  gchar *bus = g_strdup_printf ("usb-testcameras-%u", index);
  GstStructure *properties = gst_structure_new ("v4l2deviceprovider",
      "udev-probed", G_TYPE_BOOLEAN, TRUE,
      "device.bus", G_TYPE_STRING, "usb",
      "device.subsystem", G_TYPE_STRING, "video4linux",
      "device.product.name", G_TYPE_STRING, name,
      "device.capabilities", G_TYPE_STRING, ":capture:",
      "device.api", G_TYPE_STRING, "v4l2",
      "device.path", G_TYPE_STRING, path,
      "v4l2.device.driver", G_TYPE_STRING, "uvcvideo",
      "v4l2.device.card", G_TYPE_STRING, name,
      "v4l2.device.bus_info", G_TYPE_STRING, bus,
      NULL);

  g_free (bus);
  g_free (path);
  return properties;
}

/* As pipewiredeviceprovider lists a camera node: every node property, as a string. A camera
 * with a node is one PipeWire reaches through V4L2; one without, through libcamera. */
static GstStructure *
pipewire_properties (const gchar * camera, const gchar * path, guint index)
{
  GstStructure *properties = gst_structure_new ("pipewire-proplist",
      "media.class", G_TYPE_STRING, "Video/Source",
      "media.role", G_TYPE_STRING, "Camera",
      "node.description", G_TYPE_STRING, camera,
      "node.nick", G_TYPE_STRING, camera,
      NULL);
  gchar *name, *object_path;

  if (path != NULL) {
    name = g_strdup_printf ("v4l2_input.testcameras-%u", index);
    object_path = g_strdup_printf ("v4l2:%s", path);
    gst_structure_set (properties, "device.api", G_TYPE_STRING, "v4l2",
        "factory.name", G_TYPE_STRING, "api.v4l2.source",
        "api.v4l2.path", G_TYPE_STRING, path, NULL);
  } else {
    name = g_strdup_printf ("libcamera_input.testcameras-%u", index);
    object_path = g_strdup_printf ("libcamera:/base/testcameras/camera@%u", index);
    gst_structure_set (properties, "device.api", G_TYPE_STRING, "libcamera",
        "factory.name", G_TYPE_STRING, "api.libcamera.source",
        "api.libcamera.path", G_TYPE_STRING, object_path + strlen ("libcamera:"), NULL);
  }
  gst_structure_set (properties, "node.name", G_TYPE_STRING, name,
      "object.path", G_TYPE_STRING, object_path, NULL);
  g_free (object_path);
  g_free (name);
  return properties;
}

static GstStructure *
device_properties (const GstStructure * settings, guint index)
{
  const gchar *api = gst_structure_get_string (settings, "api");
  const gchar *name = gst_structure_get_string (settings, "name");
  const gchar *path = gst_structure_get_string (settings, "path");

  if (g_strcmp0 (api, "v4l2") == 0)
    return v4l2_properties (name, path, index);
  if (g_strcmp0 (api, "pipewire") == 0)
    return pipewire_properties (name, path, index);
  return own_properties (settings, path, index);
}

/* index: the camera's position in TESTCAMERAS. Takes the settings; returns a floating
 * reference. */
static GstDevice *
device_new (GstStructure * settings, guint index)
{
  GstCaps *caps = test_camera_modes (settings);
  GstStructure *properties = device_properties (settings, index);
  GstTestCameraDevice *device = g_object_new (gst_test_camera_device_get_type (),
      "display-name", gst_structure_get_string (settings, "name"), "device-class", "Video/Source",
      "caps", caps, "properties", properties, NULL);

  device->settings = settings;
  gst_caps_unref (caps);
  gst_structure_free (properties);
  return GST_DEVICE (device);
}

/* The cameras TESTCAMERAS lists, as settings; NULL or "" lists none. */
static GPtrArray *
listed_cameras (const gchar * text)
{
  GPtrArray *cameras = g_ptr_array_new ();
  GstCaps *entries = text != NULL && *text != '\0' ? gst_caps_from_string (text) : NULL;
  guint i;

  if (entries == NULL) {
    if (text != NULL && *text != '\0')
      GST_WARNING ("TESTCAMERAS does not parse as caps, listing no camera: %s", text);
    return cameras;
  }
  for (i = 0; i < gst_caps_get_size (entries); i++) {
    const GstStructure *entry = gst_caps_get_structure (entries, i);
    GstStructure *settings;

    if (!gst_structure_has_name (entry, "camera")) {
      GST_WARNING ("skipping %" GST_PTR_FORMAT ", which is not a camera", (gpointer) entry);
      continue;
    }
    settings = test_camera_settings (entry);
    if (gst_structure_get_string (settings, "name") == NULL) {
      GST_WARNING ("skipping %" GST_PTR_FORMAT ", which has no name", (gpointer) entry);
      gst_structure_free (settings);
      continue;
    }
    g_ptr_array_add (cameras, settings);
  }
  gst_caps_unref (entries);
  return cameras;
}

/* ---- The provider ---- */

G_DECLARE_FINAL_TYPE (GstTestCameraProvider, gst_test_camera_provider, GST, TEST_CAMERA_PROVIDER,
    GstDeviceProvider)

struct _GstTestCameraProvider
{
  GstDeviceProvider parent;
};

G_DEFINE_TYPE (GstTestCameraProvider, gst_test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

#define PROVIDER_NAME "testcamerasdeviceprovider"

/* Named even when their plugins are not installed yet: the registry may learn of them later
 * in the process. */
static const gchar *const real_providers[] = {
  "v4l2deviceprovider", "pipewiredeviceprovider", "libcameraprovider",
};

/* Any other provider that says it lists video sources, so that a webcam behind a provider
 * not named above stays out too. */
static void
hide_other_video_providers (GstDeviceProvider * provider)
{
  GList *factories = gst_device_provider_factory_list_get_device_providers (GST_RANK_NONE);
  GList *l;

  for (l = factories; l != NULL; l = l->next) {
    GstDeviceProviderFactory *factory = l->data;

    if (g_strcmp0 (GST_OBJECT_NAME (factory), PROVIDER_NAME) != 0
        && gst_device_provider_factory_has_classes (factory, "Video/Source"))
      gst_device_provider_hide_provider (provider, GST_OBJECT_NAME (factory));
  }
  gst_plugin_feature_list_free (factories);
}

/* Hidden for as long as the provider exists, not only while TESTCAMERAS is set: the
 * monitor reads the hidden lists before it probes, so hiding that followed the variable
 * would lag one listing behind it; and a test that sets no cameras must see none on a
 * machine with a webcam too. */
static void
hide_real_providers (GstDeviceProvider * provider)
{
  guint i;

  for (i = 0; i < G_N_ELEMENTS (real_providers); i++)
    gst_device_provider_hide_provider (provider, real_providers[i]);
  hide_other_video_providers (provider);
}

static GList *
probe (GstDeviceProvider * provider)
{
  GPtrArray *cameras = listed_cameras (g_getenv ("TESTCAMERAS"));
  GList *devices = NULL;
  guint i;

  (void) provider;
  for (i = 0; i < cameras->len; i++) {
    GstDevice *device = device_new (g_ptr_array_index (cameras, i), i);

    /* Handed over as full references: GStreamer versions differ on sinking them. */
    devices = g_list_prepend (devices, gst_object_ref_sink (device));
  }
  g_ptr_array_unref (cameras);
  return g_list_reverse (devices);
}

static void
gst_test_camera_provider_init (GstTestCameraProvider * self)
{
  hide_real_providers (GST_DEVICE_PROVIDER (self));
}

static void
gst_test_camera_provider_class_init (GstTestCameraProviderClass * klass)
{
  GstDeviceProviderClass *provider_class = GST_DEVICE_PROVIDER_CLASS (klass);

  provider_class->probe = probe;
  gst_device_provider_class_set_static_metadata (provider_class, "Test cameras",
      "Video/Source", "Lists the test cameras that TESTCAMERAS describes",
      "capturar-imagem developers");
}

/* ---- The plugin ---- */

static gboolean
plugin_init (GstPlugin * plugin)
{
  GST_DEBUG_CATEGORY_INIT (test_cameras_debug, "testcameras", 0, "Test cameras");
  /* Above none, or the device monitor never asks it; above every real provider (PipeWire's
   * is primary + 1), so the test cameras come first should the real ones be shown too. */
  return gst_element_register (plugin, "testcamerasrc", GST_RANK_NONE,
      gst_test_camera_src_get_type ())
      && gst_device_provider_register (plugin, PROVIDER_NAME, GST_RANK_PRIMARY + 2,
      gst_test_camera_provider_get_type ());
}

/* GST_PLUGIN_DEFINE names the package and leaves the descriptor's padding implicit. */
#define PACKAGE "capturar-imagem"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
GST_PLUGIN_DEFINE (GST_VERSION_MAJOR, GST_VERSION_MINOR, testcameras,
    "Test cameras described by the TESTCAMERAS variable",
    plugin_init, TESTCAMERAS_VERSION, "unknown", PACKAGE, "capturar-imagem")
