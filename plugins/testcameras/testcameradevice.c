/* One listed test camera: its name, caps and properties, and the element that plays it. */
#include "testcameradevice.h"

#include "testcamerasrc.h"

/* Presents one parsed camera spec as a GstDevice. The constructor publishes the spec's caps and
   properties on the device and fills the device's own spec, which create_element later passes to
   every testcamerasrc it makes. */
struct _GstTestCameraDevice
{
  GstDevice parent;
  TestCameraSpec spec;
};

G_DEFINE_TYPE (GstTestCameraDevice, gst_test_camera_device, GST_TYPE_DEVICE)

static GstElement *
create_element (GstDevice * device, const gchar * name)
{
  GstTestCameraDevice *self = GST_TEST_CAMERA_DEVICE (device);
  GstElement *element = gst_element_factory_make ("testcamerasrc", name);

  /* NULL when the factory cannot make the element; the caller then gets that NULL. */
  if (element != NULL)
    gst_test_camera_src_set_spec (GST_TEST_CAMERA_SRC (element), &self->spec);
  return element;
}

static void
finalize (GObject * object)
{
  /* Must come before chaining up, since the instance memory holding the spec is freed further up. */
  test_camera_spec_clear (&GST_TEST_CAMERA_DEVICE (object)->spec);
  G_OBJECT_CLASS (gst_test_camera_device_parent_class)->finalize (object);
}

static void
gst_test_camera_device_init (GstTestCameraDevice * self)
{
  test_camera_spec_init (&self->spec);
}

static void
gst_test_camera_device_class_init (GstTestCameraDeviceClass * klass)
{
  G_OBJECT_CLASS (klass)->finalize = finalize;
  GST_DEVICE_CLASS (klass)->create_element = create_element;
}

static GstStructure *
device_properties (const TestCameraSpec * spec, guint index)
{
  GstStructure *properties = gst_structure_new ("testcameras-device",
      "device.api", G_TYPE_STRING, "testcameras",
      "testcameras.index", G_TYPE_UINT, index,
      "testcameras.format", G_TYPE_STRING, test_camera_format_to_string (spec->format),
      NULL);

  /* Without a node the field is absent, not present with a NULL string. */
  if (spec->path != NULL)
    gst_structure_set (properties, "device.path", G_TYPE_STRING, spec->path, NULL);
  return properties;
}

GstDevice *
gst_test_camera_device_new (const TestCameraSpec * spec, guint index)
{
  GstCaps *caps = test_camera_spec_caps (spec);
  GstStructure *properties = device_properties (spec, index);
  GstTestCameraDevice *device = g_object_new (GST_TYPE_TEST_CAMERA_DEVICE,
      "display-name", spec->name, "device-class", "Video/Source",
      "caps", caps, "properties", properties, NULL);

  /* Instance init already filled this spec, so it is cleared before the copy overwrites it. */
  test_camera_spec_clear (&device->spec);
  test_camera_spec_copy (&device->spec, spec);
  /* The device keeps its own caps reference and structure copy, so both local ones are released. */
  gst_caps_unref (caps);
  gst_structure_free (properties);
  return GST_DEVICE (device);
}
