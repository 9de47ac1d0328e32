// Workarounds for the desktop stack. Each says why it exists and when it can go.
#include <glib.h>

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

}  // namespace orvex::shell
