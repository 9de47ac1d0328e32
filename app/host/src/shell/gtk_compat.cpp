// Workarounds for the desktop stack. Each says why it exists and when it can go.
#include <glib.h>

#include "shell/callback_guard.hpp"
#include "shell/gtk_shell_impl.hpp"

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
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

// The other half of the same workaround: without a GPU the web views never composite
// (https://webkitgtk.org/reference/webkit2gtk/stable/method.Settings.set_hardware_acceleration_policy.html);
// compositing in software costs more than it gives under Xvfb. Remove together with the above.
void apply_rendering_policy(WebKitSettings* settings) {
  static const bool gpu = has_gpu_render_node();
  if (!gpu) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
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
