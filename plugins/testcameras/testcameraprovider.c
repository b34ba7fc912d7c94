/* The device provider that lists the cameras TESTCAMERAS describes, hiding the real ones. */
#include "testcameraprovider.h"

#include "camera-spec.h"
#include "testcameradevice.h"
#include "testcameras-debug.h"

struct _GstTestCameraProvider
{
  GstDeviceProvider parent;
};

G_DEFINE_TYPE (GstTestCameraProvider, gst_test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

static const gchar *const real_providers[] = {
  "v4l2deviceprovider", "pipewiredeviceprovider", "libcameraprovider",
};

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
}

static GList *
probe (GstDeviceProvider * provider)
{
  GArray *specs;
  GList *devices = NULL;
  guint i;

  (void) provider;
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
