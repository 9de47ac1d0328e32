// Native file dialogs as the rest of the host sees them: a request (open files,
// save a file, pick a folder) answered through a callback once the user closes
// the dialog. The GTK implementation lives in gtk_dialogs.cpp; tests script
// the answers instead.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace orvex::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; matched in any letter case
};

struct DialogRequest {
  enum class Kind { Open, Save, PickFolder };
  Kind kind = Kind::Open;
  bool multiple = false;                     // Open: several files may be chosen
  std::vector<FileFilter> filters;           // none: every file is shown
  std::string suggested_name;                // Save: the proposed file name
  std::optional<std::string> start_folder;   // an existing folder to start in
  std::string parent_label;                  // the window the dialog belongs to
};

// The chosen paths, empty when the user cancelled; or why no dialog could be shown.
using DialogAnswer = Result<std::vector<std::string>>;
using DialogCallback = std::function<void(DialogAnswer)>;

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  // Main thread only. Shows the dialog without waiting for it; `done` runs
  // once, on the main thread, when the dialog closes. A save dialog asks the
  // user before a chosen existing file is replaced.
  virtual void show(const DialogRequest& request, DialogCallback done) = 0;
};

// A glob that matches the extension in any letter case: "md" gives "*.[mM][dD]".
std::string case_insensitive_glob(std::string_view extension);

}  // namespace orvex::shell
