/* The testcameras plugin: the test camera provider and its source element. */
#include "testcameraprovider.h"
#include "testcamerasrc.h"

GST_DEBUG_CATEGORY (test_cameras_debug);

static gboolean
plugin_init (GstPlugin * plugin)
{
  GST_DEBUG_CATEGORY_INIT (test_cameras_debug, "testcameras", 0, "Test cameras");
  /* Above none, or the device monitor never asks it; above the real providers, so
   * the test cameras come first should the real ones be shown too. */
  return gst_element_register (plugin, "testcamerasrc", GST_RANK_NONE, GST_TYPE_TEST_CAMERA_SRC)
      && gst_device_provider_register (plugin, "testcamerasdeviceprovider",
      GST_RANK_PRIMARY + 1, GST_TYPE_TEST_CAMERA_PROVIDER);
}

/* GST_PLUGIN_DEFINE names the package and leaves the descriptor's padding implicit. */
#define PACKAGE "capturar-imagem"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
GST_PLUGIN_DEFINE (GST_VERSION_MAJOR, GST_VERSION_MINOR, testcameras,
    "Test cameras described by the TESTCAMERAS variable",
    plugin_init, TESTCAMERAS_VERSION, "unknown", PACKAGE, "capturar-imagem")
