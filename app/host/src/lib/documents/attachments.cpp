// Storing a pasted or dropped attachment under a unique, clean file name.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_io.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "lib/documents/documents.hpp"

namespace orvex::documents {
namespace {

// The plain name is tried first, then the suffixes 1 to 999, which makes 1000 attempts.
constexpr int kMaxNumberedCandidates = 999;

bool is_forbidden(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      return false;
  }
}

// The last component of a path as the system names it: "." segments are
// skipped, and a path that ends in ".." (or names no file at all) has none.
std::optional<std::string_view> last_component(std::string_view path) {
  std::optional<std::string_view> last;
  std::size_t at = 0;
  // With no slash left, `slash` becomes the path's size and `at` moves past it, which ends the
  // loop. `a/b/.` visits `a`, `b` and `.`, and leaves `b`.
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(at, slash - at);
    at = slash + 1;
    if (segment.empty() || segment == ".") continue;
    last = segment;
  }
  if (!last || *last == "..") return std::nullopt;
  return last;
}

// Trims white space, "-" and "." from both ends.
std::string_view trim_name(std::string_view text) {
  // Trimming one kind of character can expose the other, so passes repeat until one changes
  // nothing: ` - .a` becomes ` .a`, then `a`.
  for (;;) {
    const std::string_view before = text;
    text = trim_unicode_whitespace(text);
    while (!text.empty() && (text.front() == '-' || text.front() == '.')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '-' || text.back() == '.')) text.remove_suffix(1);
    if (text == before) return text;
  }
}

std::string_view trim_dots(std::string_view text) {
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

}  // namespace

OrderedJson to_json(const WriteAttachmentResult& r) {
  OrderedJson out;
  out["path"] = r.path;
  out["fileName"] = r.file_name;
  return out;
}

// A run of forbidden characters becomes a single `-`. Only `/` separates components, so
// `C:\x\a.png` is taken whole and becomes `C-x-a.png`.
std::string sanitize_attachment_file_name(std::string_view file_name) {
  const auto component = last_component(file_name);
  // Invalid UTF-8 is turned away before the loop below decodes the name code point by code point.
  if (!component || component->empty() || !is_valid_utf8(*component)) return "image.png";
  std::string cleaned;
  bool in_run = false;
  for (std::size_t i = 0; i < component->size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(*component, i);
    if (is_forbidden(c)) {
      if (!in_run) cleaned += '-';
      in_run = true;
      continue;
    }
    in_run = false;
    // Copies the original bytes of the code point, so multi-byte characters stay as they were.
    cleaned.append(component->substr(start, i - start));
  }
  const std::string_view trimmed = trim_name(cleaned);
  return trimmed.empty() ? "image.png" : std::string(trimmed);
}

std::pair<std::string, std::string> attachment_stem_and_extension(std::string_view name) {
  std::string_view stem = name;
  std::optional<std::string_view> extension;
  // Splits at the last dot: `a.tar.gz` gives `a.tar` and `.gz`. A dot at position 0 starts no
  // extension, so `.env` gives `env` and the default `.png`.
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
  std::string_view clean_stem = trim_dots(trim_unicode_whitespace(stem));
  std::string out_stem = clean_stem.empty() ? "image" : std::string(clean_stem);
  std::string out_extension = ".png";
  if (extension) {
    const std::string_view clean_extension = trim_unicode_whitespace(*extension);
    if (!clean_extension.empty()) out_extension = "." + std::string(clean_extension);
  }
  return {out_stem, out_extension};
}

Result<WriteAttachmentResult> write_attachment_file(const WriteAttachmentArgs& args) {
  // The system calls take C strings and would stop at a NUL, naming a different directory.
  if (has_nul(args.directory)) return fail("failed to create attachment directory: " + errno_message(EINVAL));
  if (auto made = create_directories(args.directory); !made) {
    return fail("failed to create attachment directory: " + made.error());
  }
  const auto [stem, extension] = attachment_stem_and_extension(sanitize_attachment_file_name(args.file_name));
  // With `photo.png` and `photo-1.png` taken, the third pass tries `photo-2.png`.
  for (int n = 0; n <= kMaxNumberedCandidates; ++n) {
    const std::string name = n == 0 ? stem + extension : stem + "-" + std::to_string(n) + extension;
    const std::string path = join_path(args.directory, name);
    // `O_EXCL` makes the test for an existing file and its creation one step, so an existing file
    // is not overwritten and two writers cannot both take a name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Only a taken name is worth another number; any other error ends the call.
      if (errno == EEXIST) continue;
      return fail("failed to create attachment file: " + errno_message(errno));
    }
    const std::string_view bytes(reinterpret_cast<const char*>(args.bytes.data()), args.bytes.size());
    Status written = write_all(fd, bytes);
    // `close` can report a write error that was delayed. It counts only if the write itself
    // succeeded, so the earlier error is kept.
    if (::close(fd) != 0 && written) written = fail(errno_message(errno));
    if (!written) {
      ::unlink(path.c_str());  // a half-written attachment is worse than none
      return fail("failed to write attachment file: " + written.error());
    }
    // The returned path is made valid UTF-8 for the JSON answer, so it can differ from the bytes
    // on disk when the directory name is not UTF-8.
    return WriteAttachmentResult{lossy_utf8(path), name};
  }
  return fail("could not choose a unique attachment file name");
}

}  // namespace orvex::documents
