/* The device provider that lists the cameras TESTCAMERAS describes, hiding the real ones. */
#include "testcameraprovider.h"

#include "camera-spec.h"
#include "testcameradevice.h"
#include "testcameras-debug.h"

struct _GstTestCameraProvider
{
  GstDeviceProvider parent;
  gboolean hiding;
};

G_DEFINE_TYPE (GstTestCameraProvider, gst_test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

static const gchar *const real_providers[] = {
  "v4l2deviceprovider", "pipewiredeviceprovider", "libcameraprovider",
};

/* The monitor reads the hidden list before it probes, so a change of the variable
 * is seen here at creation and at each probe, for the listings after it. */
static void
follow_variable (GstTestCameraProvider * self)
{
  gboolean wanted = g_getenv ("TESTCAMERAS") != NULL;
  guint i;

  if (wanted == self->hiding)
    return;
  self->hiding = wanted;
  for (i = 0; i < G_N_ELEMENTS (real_providers); i++) {
    if (wanted)
      gst_device_provider_hide_provider (GST_DEVICE_PROVIDER (self), real_providers[i]);
    else
      gst_device_provider_unhide_provider (GST_DEVICE_PROVIDER (self), real_providers[i]);
  }
}

static GList *
probe (GstDeviceProvider * provider)
{
  GArray *specs;
  GList *devices = NULL;
  guint i;

  follow_variable (GST_TEST_CAMERA_PROVIDER (provider));
  specs = test_camera_spec_parse_list (g_getenv ("TESTCAMERAS"));
  for (i = 0; i < specs->len; i++) {
    GstDevice *device =
        gst_test_camera_device_new (&g_array_index (specs, TestCameraSpec, i), i);

    /* Handed over as full references: GStreamer versions differ on sinking them. */
    devices = g_list_prepend (devices, gst_object_ref_sink (device));
  }
  g_array_unref (specs);
  return g_list_reverse (devices);
}

static void
gst_test_camera_provider_init (GstTestCameraProvider * self)
{
  follow_variable (self);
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
