// The default icon of every window: the 32×32 packaging icon, embedded at build time.
#include <gtk/gtk.h>

#include "shell/gtk_shell_impl.hpp"

// The two labels enclose the PNG's bytes in read-only data, so their distance is the file's
// length. The closing .previous returns the assembler to the section it was in, which keeps later
// output out of .rodata.
__asm__(".section .rodata\n"
        ".global orvex_window_icon_png\n"
        "orvex_window_icon_png:\n"
        ".incbin \"" ORVEX_WINDOW_ICON_PNG "\"\n"
        ".global orvex_window_icon_png_end\n"
        "orvex_window_icon_png_end:\n"
        ".previous\n");
extern "C" const unsigned char orvex_window_icon_png[];
extern "C" const unsigned char orvex_window_icon_png_end[];

namespace orvex::shell {

void install_default_window_icon() {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  const auto size = static_cast<gsize>(orvex_window_icon_png_end - orvex_window_icon_png);
  if (gdk_pixbuf_loader_write(loader, orvex_window_icon_png, size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    // The pixbuf belongs to the loader, but GTK takes its own reference, so the icon outlives the
    // unref below.
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

}  // namespace orvex::shell
