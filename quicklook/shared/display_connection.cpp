#include "display_connection.hpp"

#include <gtk/gtk.h>

namespace orvex::quicklook {

bool open_display(int* argc, char*** argv) {
  constexpr gulong kWaitsMicroseconds[] = {100'000, 300'000};
  if (gtk_init_check(argc, argv)) return true;
  for (const gulong wait : kWaitsMicroseconds) {
    g_usleep(wait);
    // GTK keeps what it set up on the first call; a later call only opens the display again.
    if (gtk_init_check(argc, argv)) return true;
  }
  return false;
}

}  // namespace orvex::quicklook
