#include "note_image.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "common/file_io.hpp"
#include "common/path_components.hpp"
#include "common/percent.hpp"

namespace orvex::quicklook {
namespace {

constexpr std::array kImageExtensions{"png", "jpg", "jpeg", "gif", "webp", "bmp", "ico", "avif", "svg"};

bool has_image_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  std::string extension(path.substr(dot + 1));
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::ranges::find(kImageExtensions, extension) != kImageExtensions.end();
}

std::uint32_t little_endian_u32(std::string_view bytes, std::size_t at) {
  if (bytes.size() < at + 4) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) {
  if (bytes.size() < at + 4) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// "BM" alone is too weak a mark: the header that follows must name one of the known sizes.
bool is_bmp(std::string_view head) {
  if (!head.starts_with("BM")) return false;
  const std::uint32_t info_size = little_endian_u32(head, 14);
  return info_size == 12 || info_size == 40 || info_size == 52 || info_size == 56 || info_size == 64 ||
         info_size == 108 || info_size == 124;
}

bool is_ico(std::string_view head) {
  return head.size() >= 6 && head.starts_with(std::string_view("\0\0\1\0", 4)) && (head[4] != 0 || head[5] != 0);
}

// An ISO media file whose "ftyp" box names an AVIF brand, as its main brand or a compatible one.
bool is_avif(std::string_view head) {
  if (head.size() < 16 || head.substr(4, 4) != "ftyp") return false;
  const std::size_t box = std::min<std::size_t>(big_endian_u32(head, 0), head.size());
  for (std::size_t at = 8; at + 4 <= box; at += 4) {
    const std::string_view brand = head.substr(at, 4);
    if (brand == "avif" || brand == "avis") return true;
  }
  return false;
}

// An SVG document: after an optional byte-order mark, white space, XML declaration, comments and
// a document type without an internal subset, the first element is <svg>.
bool is_svg(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  while (true) {
    const auto start = head.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    head.remove_prefix(start);
    std::string_view close;
    if (head.starts_with("<?")) close = "?>";
    else if (head.starts_with("<!--")) close = "-->";
    else if (head.starts_with("<!DOCTYPE") || head.starts_with("<!doctype")) close = ">";
    else break;
    const auto end = head.find(close);
    if (end == std::string_view::npos) return false;
    // Entities declared in the document would let a small file grow without bound when parsed.
    if (close == ">" && head.substr(0, end).find('[') != std::string_view::npos) return false;
    head.remove_prefix(end + close.size());
  }
  return head.starts_with("<svg") && head.size() > 4 &&
         std::string_view(" \t\r\n>/").find(head[4]) != std::string_view::npos;
}

// Reads the whole regular file behind `fd`, at most `limit` bytes.
Result<std::string> read_regular_file(int fd, std::size_t limit) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return fail(errno_message(errno));
  if (!S_ISREG(info.st_mode)) return fail("not an image file");
  if (static_cast<std::uint64_t>(info.st_size) > limit) return fail("image file too large");
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(errno_message(errno));
    if (got == 0) break;  // the file shrank while it was read
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::string_view sniff_image_type(std::string_view head) {
  if (head.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
  if (head.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return "image/gif";
  if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
  if (is_bmp(head)) return "image/bmp";
  if (is_ico(head)) return "image/x-icon";
  if (is_avif(head)) return "image/avif";
  if (is_svg(head.substr(0, 4096))) return "image/svg+xml";
  return {};
}

Result<NoteImage> read_note_image(std::string_view uri, std::size_t limit) {
  if (!uri.starts_with(kNoteImagePrefix)) return fail("not a note image URL");
  std::string_view encoded = uri.substr(kNoteImagePrefix.size());
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  const std::string path = percent_decode(encoded);
  if (has_nul(path)) return fail("path contains a NUL byte");
  if (path.empty() || path.front() != '/') return fail("path is not absolute");
  const auto components = path_components(path);
  if (std::ranges::find(components, "..") != components.end()) return fail("path climbs out with ..");
  if (!has_image_extension(path)) return fail("not an image file");
  // Non-blocking, so that a FIFO or a device behind the name cannot stall the read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(errno == ENOENT || errno == ENOTDIR ? "file not found" : errno_message(errno));
  auto bytes = read_regular_file(fd, limit);
  ::close(fd);
  if (!bytes) return std::move(bytes).take_error();
  const std::string_view type = sniff_image_type(*bytes);
  if (type.empty()) return fail("not an image file");
  return NoteImage{std::string(type), std::move(*bytes)};
}

}  // namespace orvex::quicklook
