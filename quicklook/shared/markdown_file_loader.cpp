/*
 * Turns a note's location, a plain path or a file URI, into its text and its folder. Loading runs
 * in one line: local_path_of settles the path, resolved_text_file_path picks the file inside a
 * text bundle, and the bytes read from it go through decoded_string. document_folder_of repeats
 * the first two steps, so the folder it gives belongs to the file that was read. Command-line
 * arguments are meant to pass through location_of_argument first, since local_path_of would take a
 * name with a colon for a URI. No state is kept between calls.
 */
#include "markdown_file_loader.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <uchardet/uchardet.h>

#include <cstring>
#include <optional>

#include "common/file_io.hpp"
#include "common/utf8.hpp"

namespace orvex::quicklook {
namespace {

// Judges the last path component by name alone, without looking at the disk:
// "/notes/A.TextBundle/" loses its slash, then its folders, and "TextBundle" matches once lowered.
// A name that is only ".textbundle" has its dot at 0 and counts as having no extension.
bool has_textbundle_extension(const std::string& path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  const auto slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  g_autofree char* extension = g_ascii_strdown(name.data() + dot + 1, static_cast<gssize>(name.size() - dot - 1));
  return g_strcmp0(extension, "textbundle") == 0;
}

// `bytes` converted from `charset` to UTF-8; none when the conversion fails anywhere.
std::optional<std::string> convert(std::string_view bytes, const char* charset) {
  gsize written = 0;
  g_autoptr(GError) error = nullptr;
  g_autofree char* out = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset, nullptr,
                                   &written, &error);
  if (out == nullptr) return std::nullopt;
  // The length comes from `written`, so a NUL character in the converted text does not cut it
  // short.
  std::string text(out, written);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Gives none when there is no mark, but also when the UTF-16 after it is broken: FF FE 41 00
// becomes "A", while FF FE 41 ends in half a unit and leaves decoded_string to its next steps.
std::optional<std::string> decode_by_bom(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return lossy_utf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return convert(bytes.substr(2), "UTF-16LE");
  if (bytes.starts_with("\xFE\xFF")) return convert(bytes.substr(2), "UTF-16BE");
  return std::nullopt;
}

std::optional<std::string> decode_by_guess(std::string_view bytes) {
  uchardet_t detector = uchardet_new();
  if (detector == nullptr) return std::nullopt;
  std::optional<std::string> text;
  if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
    // The detector settles on a charset only once it is told that the data has ended; an empty
    // name then means that it found none.
    uchardet_data_end(detector);
    const char* charset = uchardet_get_charset(detector);
    if (charset != nullptr && charset[0] != '\0') text = convert(bytes, charset);
  }
  uchardet_delete(detector);
  return text;
}

}  // namespace

std::string resolved_text_file_path(const std::string& path) {
  if (!has_textbundle_extension(path)) return path;
  g_autoptr(GDir) dir = g_dir_open(path.c_str(), 0, nullptr);
  if (dir == nullptr) return path;
  while (const char* entry = g_dir_read_name(dir)) {
    g_autofree char* lower = g_utf8_strdown(entry, -1);
    if (g_str_has_prefix(lower, "text.") && g_strcmp0(lower, "text.html") != 0) {
      // The entry is joined in its own spelling, as the lowered copy may name no file on a
      // case-sensitive disk.
      g_autofree char* joined = g_build_filename(path.c_str(), entry, nullptr);
      return joined;
    }
  }
  return path;
}

std::string decoded_string(std::string_view bytes) {
  if (auto text = decode_by_bom(bytes)) return std::move(*text);
  if (is_valid_utf8(bytes)) return std::string(bytes);
  if (auto text = decode_by_guess(bytes)) return std::move(*text);
  return lossy_utf8(bytes);
}

Result<std::string> local_path_of(const std::string& location) {
  if (has_nul(location)) return fail("invalid path");
  g_autofree char* scheme = g_uri_parse_scheme(location.c_str());
  // Without a scheme the location is a plain path and is returned as it stands, with no
  // percent-decoding.
  if (scheme == nullptr) return location;
  if (g_ascii_strcasecmp(scheme, "file") != 0) return fail("unsupported location: " + location);
  g_autoptr(GError) error = nullptr;
  g_autofree char* host = nullptr;
  g_autofree char* path = g_filename_from_uri(location.c_str(), &host, &error);
  if (path == nullptr) return fail(error->message);
  // A file of another machine is not the file of the same path here.
  if (host != nullptr && g_strcmp0(host, "localhost") != 0 && g_strcmp0(host, g_get_host_name()) != 0) {
    return fail("unsupported location: " + location);
  }
  // A percent-encoded NUL would cut the path short at the system's door.
  if (has_nul(std::string_view(path, std::strlen(path))) || location.find("%00") != std::string::npos) {
    return fail("invalid path");
  }
  return std::string(path);
}

std::string location_of_argument(const std::string& argument) {
  if (argument.empty() || has_nul(argument) || !g_file_test(argument.c_str(), G_FILE_TEST_EXISTS)) return argument;
  // An absolute path starts with "/", so local_path_of finds no scheme in it, whatever colons the
  // name holds.
  g_autofree char* absolute = g_canonicalize_filename(argument.c_str(), nullptr);
  return absolute;
}

Result<std::string> load_markdown_text(const std::string& location) {
  auto path = local_path_of(location);
  if (!path) return std::move(path).take_error();
  const std::string file = resolved_text_file_path(*path);
  // A pipe would block the open until a writer comes and a device never ends: only regular
  // files (and folders, which fail the read below) are read.
  struct stat info{};
  // A failing stat is passed over here, so that the read below reports the reason.
  if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return fail("failed to read " + file + ": not a regular file");
  }
  auto bytes = read_file_bytes(file);
  if (!bytes) return fail("failed to read " + file + ": " + bytes.error());
  return decoded_string(*bytes);
}

std::string document_folder_of(const std::string& location) {
  auto path = local_path_of(location);
  if (!path) return {};
  std::string folder = parent_path(resolved_text_file_path(*path));
  // A bare "note.md" has no parent part; "." then stands for the working directory, which the next
  // step makes absolute.
  if (folder.empty()) folder = ".";
  g_autofree char* absolute = g_canonicalize_filename(folder.c_str(), nullptr);
  return absolute;
}

}  // namespace orvex::quicklook
