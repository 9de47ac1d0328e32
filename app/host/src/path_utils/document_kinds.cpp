/*
 * Decides from a path's text whether it names a document, and supplies a file's modified time and
 * a key for comparing paths. The path tests cut the path to its final component and compare the
 * extension with fixed lists, ignoring ASCII case. They never look at the disk, so a folder or a
 * missing file can pass; callers that need a real file must check that themselves.
 */
#include "path_utils/document_kinds.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "common/file_io.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace orvex::path_utils {
namespace {

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool has_extension(std::string_view file_name, std::string_view wanted) {
  // A name that is not valid UTF-8 is no document, even when its last bytes spell a known
  // extension.
  if (file_name.empty() || !is_valid_utf8(file_name)) return false;
  const auto ext = file_extension(file_name);
  return ext && equals_ascii_nocase(*ext, wanted);
}

}  // namespace

std::optional<std::string_view> file_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  // ".md" therefore has no extension and is not markdown, while "a.b.md" gives "md".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

// Trailing slashes are dropped, so "a/b.md//" gives "b.md"; a lone "/" is kept and gives the empty
// name. The result points into the caller's text and must not outlive it.
std::string_view final_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  return name;
}

bool is_markdown_name(std::string_view file_name) {
  for (const auto ext : kMarkdownExtensions) {
    if (has_extension(file_name, ext)) return true;
  }
  return false;
}

bool is_canvas_name(std::string_view file_name) { return has_extension(file_name, kCanvasExtension); }

bool is_editable_document_path(std::string_view path) {
  const auto name = final_component(path);
  return is_markdown_name(name) || is_canvas_name(name);
}

bool is_readable_text_document_path(std::string_view path) {
  const auto name = final_component(path);
  return is_editable_document_path(path) || has_extension(name, "excalidraw");
}

Result<std::optional<std::uint64_t>> modified_ms(const std::string& path) {
  const auto info = stat_path(path);
  // errno has to be read before another call can change it.
  if (!info) return fail("failed to stat file: " + errno_message(errno));
  const timespec& t = info->st_mtim;
  // A negative time cast to unsigned would wrap to a huge value. Otherwise 2 s and 345678901 ns
  // give 2000 + 345 = 2345, the fraction cut off.
  if (t.tv_sec < 0) return std::optional<std::uint64_t>{};
  return std::optional<std::uint64_t>{static_cast<std::uint64_t>(t.tv_sec) * 1000 +
                                      static_cast<std::uint64_t>(t.tv_nsec) / 1000000};
}

std::string normalize_path_key(std::string_view path) {
  std::string text = lossy_utf8(path);
  // Replacing single bytes is sound because no byte of a multi-byte UTF-8 character equals a
  // backslash. The key is for comparison only: two different files can share one.
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return unicode_lower(text);
}

}  // namespace orvex::path_utils
