// Workarounds for the desktop stack. Each says why it exists and when it can go.
#include <glib.h>

#include "common/file_io.hpp"
#include "common/json.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk_shell_impl.hpp"
#include "shell/launch_environment.hpp"
#include "shell/rendering_without_gpu.hpp"
#include "shell/silent_speech.hpp"

namespace orvex::shell {

// True when the machine has a GPU render node (/dev/dri/renderD*).
bool has_gpu_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (dir == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

// Without a GPU, GL is rendered in software by Mesa's LLVM pipe. gtk_init then spends about 270 ms
// probing GLX, and WebKit's DMA-BUF renderer starts the web process later and loads the software
// driver again, for nothing: the web views do not composite without a GPU (see the hardware
// acceleration policy in gtk_window.cpp). Measured under Xvfb with WebKitGTK 2.50: the web process
// starts about 270 ms sooner and the note shows about 340 ms sooner; typing and memory unchanged.
// Values the user set are kept. Remove when WebKitGTK stops probing GL on machines without a
// render node (check start-up under Xvfb without these variables).
void configure_rendering_without_gpu() {
  static const bool gpu = has_gpu_render_node();
  if (gpu) return;
  set_program_only_variable("GDK_GL", "disable");
  set_program_only_variable("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  use_egl_without_gpu();
}

// The libglvnd file naming the program's EGL driver for machines without a GPU, when it is
// installed and names a library that exists: beside the program in the build tree, or in the
// program's lib folder (installed, and the build tree of the file-manager programs).
std::optional<std::string> no_gpu_egl_vendor_file() {
  for (const std::string& folder : program_library_folders()) {
    const std::string file = join_path(folder, "no-gpu-egl.json");
    auto text = read_file_bytes(file, 4096);
    if (!text) continue;
    auto json = parse_json(*text);
    if (!json || !json->is_object()) continue;
    const Json path = json->value("ICD", Json::object()).value("library_path", Json());
    if (path.is_string() && g_file_test(path.get<std::string>().c_str(), G_FILE_TEST_IS_REGULAR)) return file;
  }
  return std::nullopt;
}

// WebKitGTK 2.50 ends its web process when it finds no EGL display ("Could not create surfaceless
// EGL display ... Aborting"), even when it never draws with GL: without a GPU the web views do not
// composite (apply_rendering_policy) and paint in software. So Mesa's software rasteriser was
// loaded into every process of the program only to be asked for a display: about 45 MiB of LLVM
// and its relocations, the largest item of the program's memory. Mesa cannot be loaded without
// LLVM (one driver file for all its drivers). Without a GPU the program hands libglvnd its own
// EGL driver instead (src/shell/no_gpu_egl): one display with no configurations, so every GL
// context request fails and WebKit keeps painting in software; WebGL is not offered, which no
// page of the program uses. Measured under Xvfb: about 58 MiB less over the program's processes
// with one window, start-up and typing unchanged. An EGL vendor the user chose is kept.
// Remove when WebKitGTK runs its web process without an EGL display (check that the web process
// starts under Xvfb with __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent), or when this driver stops
// loading (libglvnd's vendor interface changes: the web process then aborts at start-up, which
// every end-to-end test shows).
void use_egl_without_gpu() {
  if (g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES") != nullptr || g_getenv("__EGL_VENDOR_LIBRARY_DIRS") != nullptr) return;
  if (auto file = no_gpu_egl_vendor_file()) set_program_only_variable("__EGL_VENDOR_LIBRARY_FILENAMES", file->c_str());
}

// The other half of the same workaround: without a GPU the web views never composite
// (https://webkitgtk.org/reference/webkit2gtk/stable/method.Settings.set_hardware_acceleration_policy.html);
// compositing in software costs more than it gives under Xvfb. Remove together with the above.
// 2D canvases are drawn in software too: the program's EGL driver (use_egl_without_gpu) has no GL
// to draw them with, and an accelerated canvas then draws nothing (the canvas export's picture
// came out empty). Remove together with use_egl_without_gpu.
void apply_rendering_policy(WebKitSettings* settings) {
  static const bool gpu = has_gpu_render_node();
  if (gpu) return;
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
}

// The program never speaks, and its web processes run with silent stand-ins for WebKit's speech
// libraries (silent_speech.cpp): the page gets no speechSynthesis object, so nothing in it can
// reach them. Remove together with silence_speech_in_web_processes.
void turn_off_speech_synthesis(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "SpeechSynthesisAPI") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

// GTK 3 emits "drag-leave" right before "drag-drop" on the same widget ("Likewise, the
// drag-leave signal is also emitted before the drag-drop signal":
// https://docs.gtk.org/gtk3/signal.Widget.drag-leave.html), so a leave cannot tell by itself
// whether the drag went away or is being dropped. It is judged once the main loop is idle, when a
// drop that follows it has begun. `widget` is kept alive until then. Remove when the shell leaves
// GTK 3's drag signals (check the order of leave and drop on the replacement first).
void after_possible_drop(GtkWidget* widget, std::function<void()> judge) {
  struct Pending {
    GtkWidget* widget;
    std::function<void()> judge;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        guarded("drag-leave", [&] { pending->judge(); });
        return G_SOURCE_REMOVE;
      },
      new Pending{GTK_WIDGET(g_object_ref(widget)), std::move(judge)},
      +[](gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        g_object_unref(pending->widget);
        delete pending;
      });
}

}  // namespace orvex::shell
