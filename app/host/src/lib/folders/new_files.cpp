// The files the new-note and new-canvas dialogs create.
#include "common/atomic_write.hpp"
#include "common/file_io.hpp"
#include "common/utf8.hpp"
#include "lib/folders/folders.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex::folders {
namespace {

// The name without its last extension; none when the path has no name or it is not UTF-8.
std::optional<std::string> file_stem(std::string_view path) {
  // Works on the last path component alone, so a dot in a folder name is never taken for the start
  // of an extension.
  const std::string_view name = path_utils::final_component(path);
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  const auto extension = path_utils::file_extension(name);
  // The extra 1 drops the dot as well: "plan.v2.md" has 10 characters and the extension "md", so
  // 10 - 2 - 1 keeps the 7 of "plan.v2".
  return std::string(extension ? name.substr(0, name.size() - extension->size() - 1) : name);
}

// Answers the path really written, which can differ from `chosen` once an extension was added or
// swapped. Missing parent folders are created first, as neither way of writing below is asked to
// do so.
Result<std::string> write_chosen(const std::string& chosen, const std::string& path, std::string_view content) {
  if (const std::string parent = parent_path(path); !parent.empty()) {
    if (auto made = create_directories(parent); !made) return fail("failed to create parent directory: " + made.error());
  }
  // A differing path is a name the user never saw in the dialog, so an existing file there is
  // reported and left as it is.
  if (path != chosen) {
    bool existed = false;
    if (auto created = create_file_exclusive(path, content, &existed); !created) {
      if (existed) return fail("file already exists");
      return fail("failed to write file: " + created.error());
    }
    return lossy_utf8(path);
  }
  // The dialog asked before replacing the name the user chose.
  ReplaceOptions options;
  options.allow_in_place = true;
  if (auto written = replace_file_contents(path, content, options); !written) {
    return fail("failed to write file: " + written.error());
  }
  return lossy_utf8(path);
}

}  // namespace

// Keeps whatever extension is there: "a.txt" stays "a.txt", while "a" becomes "a.md".
std::string ensure_markdown_extension(std::string_view path) {
  const std::string_view name = path_utils::final_component(path);
  const bool markdown = !name.empty() && is_valid_utf8(name) && path_utils::is_markdown_name(name);
  if (markdown || path_utils::file_extension(name)) return std::string(path);
  return std::string(path) + ".md";
}

// Unlike the markdown rule, another extension is replaced: "board.txt" is cut to 9 - 3 - 1 = 5
// characters and becomes "board.canvas".
std::string ensure_canvas_extension(std::string_view path) {
  const std::string_view name = path_utils::final_component(path);
  if (!name.empty() && is_valid_utf8(name) && path_utils::is_canvas_name(name)) return std::string(path);
  const auto extension = path_utils::file_extension(name);
  const std::string_view base = extension ? path.substr(0, path.size() - extension->size() - 1) : path;
  return std::string(base) + ".canvas";
}

// The heading comes from the final path, so choosing "Ideas" writes "# Ideas" into "Ideas.md".
Result<std::string> write_new_note(const std::string& chosen) {
  const std::string path = ensure_markdown_extension(chosen);
  return write_chosen(chosen, path, "# " + file_stem(path).value_or("Untitled") + "\n");
}

Result<std::string> write_new_canvas(const std::string& chosen) {
  return write_chosen(chosen, ensure_canvas_extension(chosen), kEmptyCanvas);
}

}  // namespace orvex::folders
