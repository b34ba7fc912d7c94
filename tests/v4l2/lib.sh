# End-to-end helpers for the real program on emulated USB webcams (see Webcams.h): a test sets
# EMULATED_WEBCAMS, then sources this file, which runs the test again inside with-webcams (it
# skips with code 77 where that cannot run). No test camera is in reach, and no device
# provider but V4L2's, so the machine's own cameras stay out.
V4L2_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "${V4L2_TEST_INSIDE:-}" != 1 ]; then
  export V4L2_TEST_INSIDE=1
  exec "$V4L2_TESTS/with-webcams" "${CAPTURAR_BUILD_DIR:?}" bash "$0" "$@"
fi
. "$V4L2_TESTS/../e2e/lib.sh"

unset GST_PLUGIN_PATH TESTCAMERAS
. "$V4L2_TESTS/../../scripts/lib/gst-plugins.sh"
gst_hide_plugins "$CAPTURAR_BUILD_DIR/tests/v4l2" pipewire libcamera || exit 1

. "$V4L2_TESTS/../e2e/webcam_checks.sh"
