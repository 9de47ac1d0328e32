// Downloads started by the program's own pages (a canvas exported as a PNG): the user chooses
// where the file goes in a save dialog. Downloads of anything else are cancelled.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace orvex::shell {

class GtkShell;

// Main thread, once at start-up: handles the context's downloads from then on.
void install_downloads(GtkShell& shell, WebKitWebContext* context);

// True for a blob made by the program's own page: the only address a page may download.
bool is_own_download_uri(std::string_view uri);

// The file name a download proposes, reduced to a plain name: its last path component without
// control characters, "download" when nothing is left.
std::string download_file_name(std::string_view suggested);

}  // namespace orvex::shell
