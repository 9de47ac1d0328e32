// File dialogs on GTK: GtkFileChooserNative (the desktop portal where there is
// one, else GTK's own dialog), shown on the main loop, answering on response.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string_view>

#include "shell/dialogs.hpp"

namespace orvex::shell {

// `parent_of` finds the window a request names by label (null: no parent).
std::unique_ptr<DialogProvider> make_gtk_dialog_provider(std::function<GtkWindow*(std::string_view)> parent_of);

// A GTK filter that matches the request filter's extensions in any letter case.
GtkFileFilter* make_gtk_file_filter(const FileFilter& filter);

}  // namespace orvex::shell
