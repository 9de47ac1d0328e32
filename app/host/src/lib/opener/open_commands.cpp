/*
 * Checks what a command was asked to open or show, then hands it to the system opener. Files are
 * resolved through their links and turned into URIs first, and both ways of opening refuse program
 * files. Showing an item asks the file manager over D-Bus and falls back to opening the parent
 * folder when no such service is there.
 */
#include "lib/opener/open_commands.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "lib/opener/system_open.hpp"

namespace orvex::commands {
namespace {

// C functions stop at the first NUL, so a string with one inside would be checked as a shorter
// path than the one it holds.
bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The path with links resolved, or as given when that fails.
std::string canonical_or_given(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which is why it is freed here after the
  // copy.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

Answer app_open_path(const CommandEnv&, const Args& args) {
  auto path = args.string("filePath");
  if (!path) return std::move(path).take_error();
  struct stat info{};
  if (path->empty() || has_nul(*path) || ::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail("file does not exist");
  }
  // The program check and the launch both use the resolved path, so a link called "note.pdf" that
  // leads to a script is judged as the script.
  const std::string target = canonical_or_given(*path);
  // Opening a note's attachment must never start a program.
  if (is_program_file(target)) return fail("failed to open file: refusing to open an executable file");
  // Fails for a relative path, which can only remain here when resolving the links failed.
  g_autofree char* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (uri == nullptr) return fail("failed to open file: not an absolute path");
  if (auto launched = system_opener().launch_uri(uri); !launched) {
    return fail("failed to open file: " + launched.error());
  }
  return OrderedJson{{"ok", true}};
}

Answer app_open_external(const CommandEnv&, const Args& args) {
  auto url = args.string("url");
  if (!url) return std::move(url).take_error();
  // Text with a NUL gets no scheme and so ends in the same error as text without one.
  g_autofree char* scheme = has_nul(*url) ? nullptr : g_uri_parse_scheme(url->c_str());
  if (scheme == nullptr) return fail("failed to open url: not an absolute URL with a scheme");
  // A file URL is held to the same rule as "app_open_path".
  if (g_ascii_strcasecmp(scheme, "file") == 0) {
    g_autofree char* path = g_filename_from_uri(url->c_str(), nullptr, nullptr);
    if (path != nullptr && is_program_file(canonical_or_given(path))) {
      return fail("failed to open url: refusing to open an executable file");
    }
  }
  if (auto launched = system_opener().launch_uri(*url); !launched) {
    return fail("failed to open url: " + launched.error());
  }
  return OrderedJson(nullptr);
}

Answer app_reveal_in_finder(const CommandEnv&, const Args& args) {
  auto path = args.string("filePath");
  if (!path) return std::move(path).take_error();
  struct stat info{};
  // Any existing item will do, folders included, as it is shown and not opened.
  if (path->empty() || has_nul(*path) || ::stat(path->c_str(), &info) != 0) return fail("path does not exist");
  const std::string target = canonical_or_given(*path);

  // The reference belongs to this function and is released on return. A null bus counts as a
  // missing file manager below.
  g_autoptr(GDBusConnection) bus = system_opener().session_bus();
  bool missing = false;
  bool ok = file_manager_show_item(bus, target, kFileManagerTimeoutMs, &missing);
  if (!ok && missing) {
    // Without a file manager service, open the folder that holds the item.
    g_autofree char* parent = g_path_get_dirname(target.c_str());
    g_autofree char* uri = g_filename_to_uri(parent, nullptr, nullptr);
    ok = uri != nullptr && system_opener().launch_uri(uri).ok();
  }
  // Failing to show an existing item is answered as "ok" false, not as an error.
  return OrderedJson{{"ok", ok}};
}

}  // namespace

void register_open_commands(CommandRegistry& registry) {
  registry.add({"app_open_path", {"filePath"}, RunClass::Loop, app_open_path});
  registry.add({"app_open_external", {"url"}, RunClass::Loop, app_open_external});
  registry.add({"app_reveal_in_finder", {"filePath"}, RunClass::Loop, app_reveal_in_finder});
}

}  // namespace orvex::commands
