// Answering one request of the "orvex-theme" scheme.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>

#include "common/file_io.hpp"
#include "common/mime_types.hpp"
#include "theme_stylesheet_assets/theme_paths.hpp"
#include "theme_stylesheet_assets/theme_stylesheet_assets.hpp"

namespace orvex::theme_stylesheet_assets {
namespace {

using shell::SchemeRequest;
using shell::SchemeResponse;

// Pages of the program load theme fonts with CORS requests from their own origin.
constexpr const char* kAllowOrigin = "orvex-app://localhost";

SchemeResponse error_response(int status, std::string message) {
  SchemeResponse response;
  response.status = status;
  response.content_type = "text/plain; charset=utf-8";
  response.body = std::move(message);
  response.headers.emplace_back("Access-Control-Allow-Origin", kAllowOrigin);
  return response;
}

// Describes the body as a slice of the file instead of loading it. `length` is the size of the
// slice, not of the file, and Content-Length has to match it.
SchemeResponse file_response(int status, std::string_view mime, const std::string& path, std::uint64_t offset,
                             std::uint64_t length) {
  SchemeResponse response;
  response.status = status;
  response.content_type = std::string(mime);
  response.headers.emplace_back("Content-Length", std::to_string(length));
  response.headers.emplace_back("Access-Control-Allow-Origin", kAllowOrigin);
  response.file = shell::FileSlice{path, offset, length};
  return response;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A decimal of at most 64 bits, optionally preceded by "+".
std::optional<std::uint64_t> range_number(std::string_view text) {
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits that fit: "12x" stops early and 99999999999999999999 overflows,
  // and both give none.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

// The path of the request URL, still percent-encoded, without query or fragment.
std::string_view url_path(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? uri : uri.substr(scheme_end + 3);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  rest = rest.substr(slash);
  return rest.substr(0, rest.find_first_of("?#"));
}

}  // namespace

std::string_view theme_asset_mime_type(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A leading dot does not start an extension, so a file called ".mp4" gets the unknown type.
  if (dot == std::string_view::npos || dot == 0) return kUnknownMimeType;
  return mime_type_for_extension(name.substr(dot + 1), MimeUse::ThemeAsset);
}

// Ignored means the caller sends the whole file, while unsatisfiable means it answers 416. With a
// total of 1000, "bytes=200-" gives 200 to 999 and "bytes=-300" gives 700 to 999. A list such as
// "bytes=0-1,5-6" is ignored, because the text after the first dash, "1,5-6", is not a number.
RangeAnswer parse_bytes_range_header(std::string_view value, std::uint64_t total) {
  // An empty body has no last byte, and `total - 1` below would wrap around.
  if (total == 0) return RangeIgnored{};
  std::string_view spec = trim_ascii(value);
  if (spec.size() < 6) return RangeIgnored{};
  std::string unit(spec.substr(0, 6));
  std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::tolower(c); });
  if (unit != "bytes=") return RangeIgnored{};
  spec = trim_ascii(spec.substr(6));
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeIgnored{};
  const std::string_view start_text = trim_ascii(spec.substr(0, dash));
  const std::string_view end_text = trim_ascii(spec.substr(dash + 1));
  if (!start_text.empty()) {
    const auto start = range_number(start_text);
    if (!start) return RangeIgnored{};
    std::optional<std::uint64_t> end;
    if (!end_text.empty()) {
      end = range_number(end_text);
      if (!end) return RangeIgnored{};
    }
    if (*start >= total) return RangeUnsatisfiable{};
    std::uint64_t last = total - 1;
    // An end beyond the file is cut to its last byte: "0-4999" of 1000 bytes becomes 0 to 999.
    if (end && *end < last) last = *end;
    if (last < *start) return RangeUnsatisfiable{};
    return ByteRangeRequest{*start, last};
  }
  // Without a start the number is a count of bytes from the end; a lone "-" has no number and is
  // ignored.
  const auto n = range_number(end_text);
  if (!n || *n == 0) return RangeIgnored{};
  // A suffix longer than the file selects all of it, and the comparison keeps the subtraction from
  // wrapping below zero.
  return ByteRangeRequest{*n > total ? 0 : total - *n, total - 1};
}

Result<std::string> read_file_range_inclusive(const std::string& path, std::uint64_t first, std::uint64_t last) {
  // This must come before the size is computed, since `last - first + 1` is unsigned and would
  // wrap.
  if (last < first) return fail("bad range");
  if (has_nul(path)) return fail(errno_message(EINVAL));
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno_message(errno));
  std::string out(last - first + 1, '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    // pread may return fewer bytes than asked, so each pass continues at `first + done` until the
    // buffer is full.
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(first + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close, which may overwrite it; a result of 0 is the end of the file
      // and sets no errno.
      const int error = n < 0 ? errno : 0;
      ::close(fd);
      return fail(error != 0 ? errno_message(error) : "unexpected end of file");
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return out;
}

// The checks run in a fixed order: decode, reject by spelling, resolve links, compare with the
// folder, then look at the file type. Each step relies on the one before it, so they should not be
// rearranged.
SchemeResponse theme_asset_response(const Result<std::string>& profile_dir, const SchemeRequest& request) {
  if (!profile_dir) return error_response(404, "theme profile unavailable");
  std::string_view encoded = url_path(request.uri);
  while (!encoded.empty() && encoded.front() == '/') encoded.remove_prefix(1);
  if (encoded.empty()) return error_response(400, "empty path");
  // Decoding comes before the component check so that "%2e%2e" is seen as "..".
  const std::string rel = decode_lossless(encoded);
  if (has_nul(rel) || !only_plain_components(rel)) return error_response(403, "invalid path");
  const auto real = canonical_path(join_path(*profile_dir, rel));
  if (!real) return error_response(404, "not found");
  // The comparison uses the resolved path, so a link inside the profile that leads elsewhere gets
  // 403. The folder itself passes here and is turned away as not a regular file below.
  if (*real != *profile_dir && !relative_inside(*real, *profile_dir)) return error_response(403, "forbidden");
  // Regular files only: a folder, a FIFO or a device is never opened.
  struct stat info {};
  if (::stat(real->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return error_response(404, "not found");
  // The type follows the resolved name, so for a link the target's extension decides.
  const std::string_view mime = theme_asset_mime_type(*real);
  // Opened just to learn whether the file can be read, while a 404 can still be sent; the response
  // carries a path, not this descriptor.
  const int fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return error_response(404, "read failed");
  ::close(fd);
  const auto total = static_cast<std::uint64_t>(info.st_size);
  // Range requests are honoured for the two video types alone; other files are sent whole.
  if (mime != "video/mp4" && mime != "video/webm") return file_response(200, mime, *real, 0, total);

  SchemeResponse response = file_response(200, mime, *real, 0, total);
  if (const auto header = request.header("range"); header && visible_ascii(*header)) {
    const RangeAnswer answer = parse_bytes_range_header(*header, total);
    if (std::holds_alternative<RangeUnsatisfiable>(answer)) {
      SchemeResponse unsatisfiable;
      unsatisfiable.status = 416;
      unsatisfiable.content_type = std::string(mime);
      unsatisfiable.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
      unsatisfiable.headers.emplace_back("Access-Control-Allow-Origin", kAllowOrigin);
      return unsatisfiable;
    }
    if (const auto* range = std::get_if<ByteRangeRequest>(&answer)) {
      // Both ends are inclusive, so 0 to 499 is 500 bytes.
      const std::uint64_t length = range->last - range->first + 1;
      response = file_response(206, mime, *real, range->first, length);
      response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                         std::to_string(range->last) + "/" + std::to_string(total));
    }
  }
  // Reached by both the whole and the partial video answer, since replacing `response` above
  // discards headers added earlier.
  response.headers.emplace_back("Accept-Ranges", "bytes");
  return response;
}

SchemeResponse theme_asset_protocol_response(const SchemeRequest& request) {
  return theme_asset_response(canonical_theme_profile_dir(), request);
}

}  // namespace orvex::theme_stylesheet_assets
