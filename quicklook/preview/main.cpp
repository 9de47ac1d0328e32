// orvex-quicklook-preview: a window that shows one note rendered, read-only, without starting the
// editor; it follows the desktop between light and dark.
//   orvex-quicklook-preview FILE
// Exits 1 when the note cannot be read; otherwise the window stays until it is closed.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "desktop_appearance.hpp"
#include "display_connection.hpp"
#include "preview_controller.hpp"
#include "guarded_main.hpp"
#include "markdown_file_loader.hpp"
#include "resource_folder.hpp"
#include "shell/rendering_without_gpu.hpp"

namespace {

using namespace orvex::quicklook;

int run(int argc, char** argv) {
  std::string resource_folder = default_resource_folder();
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
#ifdef ORVEX_TEST_BUILD
    if (arg == "--resources" && i + 1 < argc) {
      resource_folder = argv[++i];
      continue;
    }
#endif
    files.push_back(arg);
  }
  if (files.size() != 1) {
    std::fputs("usage: orvex-quicklook-preview FILE\n", stderr);
    return 1;
  }
  // Without a GPU, no GL probing and no Mesa in any process (see the program's gtk_compat.cpp).
  orvex::shell::configure_rendering_without_gpu();
  if (!orvex::quicklook::open_display(&argc, &argv)) {
    std::fputs("no display available\n", stderr);
    return 1;
  }

  PreviewController controller(resource_folder, [] { return appearance_for(desktop_prefers_dark()); });
  auto watch = watch_desktop_appearance([&controller] { controller.appearance_changed(); });

  // The desktop entry passes a path (%f); a relative name such as "Meeting: Q3.md" is that file.
  const std::string location = location_of_argument(files.front());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_autofree char* name = g_path_get_basename(location.c_str());
  gtk_window_set_title(GTK_WINDOW(window), name);
  gtk_window_set_default_size(GTK_WINDOW(window), kPreviewWidth, kPreviewHeight);
  gtk_container_add(GTK_CONTAINER(window), controller.view());
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  int status = 0;
  bool failed = false;
  controller.prepare_preview(location, [&](orvex::Status prepared) {
    if (prepared) return;
    std::fprintf(stderr, "%s\n", prepared.error().c_str());
    status = 1;
    failed = true;
    if (gtk_main_level() > 0) gtk_main_quit();
  });
  if (failed) return status;
  gtk_widget_show_all(window);
  gtk_main();
  return status;
}

}  // namespace

int main(int argc, char** argv) { return orvex::quicklook::guarded_main(run, argc, argv); }
