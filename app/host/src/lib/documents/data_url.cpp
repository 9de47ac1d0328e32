// Reading any file as a data: URL.
#include <glib.h>

#include <array>

#include "common/file_io.hpp"
#include "lib/documents/documents.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex::documents {
namespace {

struct MimeRow {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<MimeRow, 21> kMimeTypes = {{
    {"bmp", "image/bmp"},       {"gif", "image/gif"},          {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},     {"png", "image/png"},          {"svg", "image/svg+xml"},
    {"tif", "image/tiff"},      {"tiff", "image/tiff"},        {"apng", "image/apng"},
    {"avif", "image/avif"},     {"heic", "image/heic"},        {"heif", "image/heif"},
    {"webp", "image/webp"},     {"mp3", "audio/mpeg"},         {"wav", "audio/wav"},
    {"m4a", "audio/mp4"},       {"mp4", "video/mp4"},          {"mov", "video/quicktime"},
    {"webm", "video/webm"},     {"pdf", "application/pdf"},    {"epub", "application/epub+zip"},
}};

}  // namespace

OrderedJson to_json(const FileDataUrlResult& r) {
  OrderedJson out;
  out["dataUrl"] = r.data_url;
  out["mimeType"] = r.mime_type;
  return out;
}

std::string mime_type_for_path(std::string_view path) {
  const auto extension = path_utils::file_extension(path_utils::final_component(path));
  if (extension) {
    std::string lower(*extension);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& row : kMimeTypes) {
      if (row.extension == lower) return std::string(row.type);
    }
  }
  return "application/octet-stream";
}

Result<FileDataUrlResult> read_file_data_url(const std::string& path) {
  if (!is_regular_file(path)) return fail("path is not a file");
  auto bytes = read_file_bytes(path, kMaxDataUrlBytes);
  if (!bytes) return fail("failed to read file: " + bytes.error());
  const std::string mime = mime_type_for_path(path);
  std::string url = "data:" + mime + ";base64,";
  if (!bytes->empty()) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes->data()), bytes->size());
    url += encoded;
    g_free(encoded);
  }
  return FileDataUrlResult{std::move(url), mime};
}

}  // namespace orvex::documents
