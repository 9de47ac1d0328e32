// orvex-test-drag X Y PATH...: drags PATHs from a window of this process onto
// the screen point X,Y, as a file manager would: a small window offers the
// files as "text/uri-list" and the pointer is pressed on it, moved to X,Y and
// released through the X server's test extension. Exits 0 when the drop was
// accepted, 1 when it was refused or nothing happened within 10 seconds, 2 on
// bad usage.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Drag {
  std::vector<std::string> uris;
  int target_x = 0, target_y = 0;
  int source_x = 1100, source_y = 40;
  int step = 0;
  int status = 1;
  GtkWidget* window = nullptr;
};

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

void move_pointer(int x, int y) {
  XTestFakeMotionEvent(x_display(), -1, x, y, CurrentTime);
  XFlush(x_display());
}

// One step of the gesture every 30 ms: press on the source, glide to the target, release.
gboolean next_step(gpointer data) {
  auto* drag = static_cast<Drag*>(data);
  constexpr int kGlideSteps = 24;
  const int s = drag->step++;
  if (s == 0) {
    move_pointer(drag->source_x, drag->source_y);
  } else if (s == 1) {
    XTestFakeButtonEvent(x_display(), 1, True, CurrentTime);
    XFlush(x_display());
  } else if (s <= kGlideSteps + 1) {
    const double t = static_cast<double>(s - 1) / kGlideSteps;
    move_pointer(drag->source_x + static_cast<int>((drag->target_x - drag->source_x) * t),
                 drag->source_y + static_cast<int>((drag->target_y - drag->source_y) * t));
  } else if (s <= kGlideSteps + 6) {
    move_pointer(drag->target_x + (s % 2), drag->target_y);  // hover so the target sees motion
  } else {
    XTestFakeButtonEvent(x_display(), 1, False, CurrentTime);
    XFlush(x_display());
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
  auto* drag = static_cast<Drag*>(data);
  std::vector<gchar*> uris;
  for (auto& uri : drag->uris) uris.push_back(uri.data());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(selection, uris.data());
}

void on_drag_end(GtkWidget*, GdkDragContext* context, gpointer data) {
  auto* drag = static_cast<Drag*>(data);
  drag->status = gdk_drag_drop_succeeded(context) ? 0 : 1;
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: orvex-test-drag X Y PATH...\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  Drag drag;
  drag.target_x = std::atoi(argv[1]);
  drag.target_y = std::atoi(argv[2]);
  for (int i = 3; i < argc; ++i) {
    g_autofree char* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    if (uri != nullptr) drag.uris.emplace_back(uri);
  }
  drag.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(drag.window), "orvex-test-drag");
  gtk_window_set_default_size(GTK_WINDOW(drag.window), 120, 80);
  gtk_window_move(GTK_WINDOW(drag.window), drag.source_x - 60, drag.source_y - 40);
  GtkWidget* label = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(drag.window), label);
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  gtk_drag_source_set(label, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_set_target_list(label, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(label, "drag-data-get", G_CALLBACK(on_drag_data_get), &drag);
  g_signal_connect(label, "drag-end", G_CALLBACK(on_drag_end), &drag);
  gtk_widget_show_all(drag.window);
  g_timeout_add(400, +[](gpointer data) -> gboolean {
    g_timeout_add(30, next_step, data);
    return G_SOURCE_REMOVE;
  }, &drag);
  g_timeout_add(10000, +[](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_main();
  return drag.status;
}
