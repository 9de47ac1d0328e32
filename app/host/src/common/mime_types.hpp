// The host's one table of file extensions and MIME types. Each place that names a
// type knows its own part of the table: files served to the page, theme assets,
// and data: URLs; an extension outside a place's part is "application/octet-stream".
#pragma once

#include <string_view>

namespace orvex {

enum class MimeUse : unsigned {
  ServedFile = 1,  // local files the page loads (images, media, documents, fonts)
  ThemeAsset = 2,  // files a theme's stylesheet refers to
  DataUrl = 4,     // files read into data: URLs
};

inline constexpr std::string_view kUnknownMimeType = "application/octet-stream";

// The type of `extension` (any letter case) for `use`.
std::string_view mime_type_for_extension(std::string_view extension, MimeUse use);

}  // namespace orvex
