# GStreamer with some of the system's plugins out of reach, so that a test sees only the device
# providers it means to: on a desktop the machine's own webcam is offered by V4L2's, PipeWire's
# and libcamera's providers, and GST_PLUGIN_FEATURE_RANK does not take a device provider out
# (in GStreamer 1.22 it ranks element factories only). Sourced, not run; needs pkg-config and
# GStreamer's .pc file (the build's own dependencies).
#   gst_hide_plugins FOLDER PLUGIN...   e.g. gst_hide_plugins "$BUILD/tests" video4linux2 libcamera
# exports GST_PLUGIN_SYSTEM_PATH_1_0, a folder of links to every system plugin but those
# (libgstPLUGIN.so), and GST_REGISTRY, a registry of its own beside it (a registry shared with
# other plugin sets would be scanned again at each change). Both are kept below FOLDER, one
# pair a set of hidden plugins, and made again when the system's plugins change. The user's
# own plugins (~/.local/share/gstreamer-1.0) stay out as well.

gst_hide_plugins() {
  local folder=$1 name=gst-without plugin system
  shift
  for plugin in "$@"; do name+=-$plugin; done
  system=$(pkg-config --variable=pluginsdir gstreamer-1.0) && [ -d "$system" ] ||
    { echo "gst-plugins.sh: GStreamer's plugin folder is unknown (pkg-config gstreamer-1.0)" >&2; return 1; }
  mkdir -p "$folder/$name" || return 1
  # Tests run in parallel: one makes the links, the others wait for it.
  (
    flock 9
    [ -d "$folder/$name/plugins" ] && [ ! "$system" -nt "$folder/$name/plugins" ] && exit 0
    rm -rf "$folder/$name/plugins" "$folder/$name/plugins.new"
    mkdir "$folder/$name/plugins.new"
    for plugin in "$system"/*.so; do
      gst_plugin_hidden "$(basename "$plugin")" "$@" || ln -s "$plugin" "$folder/$name/plugins.new/"
    done
    mv "$folder/$name/plugins.new" "$folder/$name/plugins"
  ) 9>"$folder/$name/.lock" || return 1
  unset GST_PLUGIN_SYSTEM_PATH
  export GST_PLUGIN_SYSTEM_PATH_1_0=$folder/$name/plugins GST_REGISTRY=$folder/$name/registry.bin
}

# gst_plugin_hidden FILE PLUGIN...: whether the file is one of those plugins'.
gst_plugin_hidden() {
  local file=$1 plugin
  shift
  for plugin in "$@"; do
    [ "$file" = "libgst$plugin.so" ] && return 0
  done
  return 1
}
