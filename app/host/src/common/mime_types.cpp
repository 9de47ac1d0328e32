/*
 * Finds the MIME type of a file extension for a given purpose. A compile-time table holds one row
 * per extension with a bit mask of purposes, and the lookup walks it from the top until a row fits
 * both the extension and the requested bit. Without such a row the answer is kUnknownMimeType, so
 * callers need no empty case. The answers view string literals and stay valid for the whole run.
 */
#include "common/mime_types.hpp"

#include <array>

namespace orvex {
namespace {

// Plain integers, because a scoped enum has no built-in | operator. Each purpose is its own bit,
// so kServed | kData is 1 | 4 = 5.
constexpr unsigned kServed = static_cast<unsigned>(MimeUse::ServedFile);
constexpr unsigned kTheme = static_cast<unsigned>(MimeUse::ThemeAsset);
constexpr unsigned kData = static_cast<unsigned>(MimeUse::DataUrl);

struct MimeRow {
  // Written without the dot, so a lookup of ".png" finds nothing.
  std::string_view extension;
  std::string_view type;
  unsigned uses;
};

// Leaving a purpose out of a row hides the extension from it: "svgz" is known to themes, but a
// served file of that kind gets the unknown type. Were an extension listed twice for the same
// purpose, the upper row would win.
constexpr std::array kMimeTypes = {
    MimeRow{"png", "image/png", kServed | kTheme | kData},
    MimeRow{"jpg", "image/jpeg", kServed | kTheme | kData},
    MimeRow{"jpeg", "image/jpeg", kServed | kTheme | kData},
    MimeRow{"gif", "image/gif", kServed | kTheme | kData},
    MimeRow{"webp", "image/webp", kServed | kTheme | kData},
    MimeRow{"svg", "image/svg+xml", kServed | kTheme | kData},
    MimeRow{"svgz", "image/svg+xml", kTheme},
    MimeRow{"bmp", "image/bmp", kServed | kData},
    MimeRow{"ico", "image/x-icon", kServed | kTheme},
    MimeRow{"avif", "image/avif", kServed | kTheme | kData},
    MimeRow{"apng", "image/apng", kData},
    MimeRow{"tif", "image/tiff", kServed | kData},
    MimeRow{"tiff", "image/tiff", kServed | kData},
    MimeRow{"heic", "image/heic", kServed | kData},
    MimeRow{"heif", "image/heif", kData},
    MimeRow{"mp4", "video/mp4", kServed | kTheme | kData},
    MimeRow{"m4v", "video/mp4", kServed},
    MimeRow{"webm", "video/webm", kServed | kTheme | kData},
    MimeRow{"mov", "video/quicktime", kServed | kData},
    MimeRow{"ogv", "video/ogg", kServed},
    MimeRow{"mp3", "audio/mpeg", kServed | kData},
    MimeRow{"m4a", "audio/mp4", kServed | kData},
    MimeRow{"wav", "audio/wav", kServed | kData},
    MimeRow{"ogg", "audio/ogg", kServed},
    MimeRow{"flac", "audio/flac", kServed},
    MimeRow{"pdf", "application/pdf", kServed | kData},
    MimeRow{"epub", "application/epub+zip", kData},
    MimeRow{"json", "application/json", kServed},
    MimeRow{"css", "text/css", kServed | kTheme},
    MimeRow{"txt", "text/plain", kServed},
    MimeRow{"md", "text/markdown", kServed},
    MimeRow{"html", "text/html", kServed},
    MimeRow{"woff", "font/woff", kServed | kTheme},
    MimeRow{"woff2", "font/woff2", kServed | kTheme},
    MimeRow{"ttf", "font/ttf", kServed | kTheme},
    MimeRow{"otf", "font/otf", kServed | kTheme},
};

// Folds only A-Z and does not consult the locale, so "PNG" equals "png" everywhere; other bytes
// must match exactly.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view mime_type_for_extension(std::string_view extension, MimeUse use) {
  for (const MimeRow& row : kMimeTypes) {
    // For "css" and DataUrl the mask is 1 | 2 = 3, and 3 & 4 is 0, so the row is passed over.
    if ((row.uses & static_cast<unsigned>(use)) != 0 && same_ignoring_ascii_case(row.extension, extension)) {
      return row.type;
    }
  }
  return kUnknownMimeType;
}

}  // namespace orvex
