// Reading any file as a data: URL.
#include <glib.h>

#include "common/file_io.hpp"
#include "common/mime_types.hpp"
#include "lib/documents/documents.hpp"
#include "path_utils/document_kinds.hpp"

namespace orvex::documents {

OrderedJson to_json(const FileDataUrlResult& r) {
  OrderedJson out;
  out["dataUrl"] = r.data_url;
  out["mimeType"] = r.mime_type;
  return out;
}

std::string mime_type_for_path(std::string_view path) {
  // Only the final component is searched, so the dot in `a.b/c` does not count as an extension.
  // The type comes from the name, not from the contents.
  const auto extension = path_utils::file_extension(path_utils::final_component(path));
  if (!extension) return std::string(kUnknownMimeType);
  return std::string(mime_type_for_extension(*extension, MimeUse::DataUrl));
}

Result<FileDataUrlResult> read_file_data_url(const std::string& path) {
  if (!is_regular_file(path)) return fail("path is not a file");
  auto bytes = read_file_bytes(path, kMaxDataUrlBytes);
  if (!bytes) return fail("failed to read file: " + bytes.error());
  const std::string mime = mime_type_for_path(path);
  std::string url = "data:" + mime + ";base64,";
  // An empty file leaves the URL ending at the comma, which is a data URL with no content.
  if (!bytes->empty()) {
    // GLib returns a newly allocated, NUL-terminated string that the caller must free. Each 3
    // bytes become 4 characters, with padding at the end: `hi` gives `aGk=`.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes->data()), bytes->size());
    url += encoded;
    g_free(encoded);
  }
  return FileDataUrlResult{std::move(url), mime};
}

}  // namespace orvex::documents
