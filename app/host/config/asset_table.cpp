/*
 * Finds embedded files by key and resolves page requests to them. A request path is reduced to a
 * name, which yields up to four candidate keys; for each, the table is asked first for a view of
 * the stored bytes and then for a decompressed copy. Both lookups go through one binary search, so
 * they depend on the entries being sorted by key.
 */
#include "config/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "common/percent.hpp"

namespace orvex::config {

// lower_bound gives the first entry not below the key, which may be a different, larger one, hence
// the second comparison. The pointer refers into `entries_`.
const AssetEntry* AssetTable::find(std::string_view key) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string_view> AssetTable::stored(std::string_view key) const {
  const AssetEntry* entry = find(key);
  // An uncompressed entry whose length differs from its recorded size is treated as absent, here
  // and in read().
  if (entry == nullptr || entry->is_compressed || entry->compressed.size() != entry->original_size) return std::nullopt;
  return entry->compressed;
}

std::optional<std::string> AssetTable::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  if (!entry->is_compressed) {
    if (entry->compressed.size() != entry->original_size) return std::nullopt;
    return std::string(entry->compressed);
  }
  // The buffer has exactly the recorded size: longer data makes the decoder fail, and shorter data
  // is caught by comparing `decoded`.
  std::string out(entry->original_size, '\0');
  std::size_t decoded = out.size();
  const auto status = BrotliDecoderDecompress(
      entry->compressed.size(), reinterpret_cast<const std::uint8_t*>(entry->compressed.data()),
      &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->original_size) return std::nullopt;
  return out;
}

std::optional<PageAsset> lookup_page_asset(const AssetTable& table, std::string_view request_path) {
  // Cutting comes before decoding, so an encoded "%3F" stays part of the name. "/notes/?x=1"
  // becomes "notes" and is tried as "/notes", "/notes.html", "/notes/index.html" and
  // "/index.html".
  std::string_view path = request_path.substr(0, request_path.find('?'));
  path = path.substr(0, path.find('#'));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }
  for (const std::string& candidate :
       {decoded, decoded + ".html", decoded + "/index.html", std::string("index.html")}) {
    const std::string key = "/" + candidate;
    // A stored entry is returned without a copy, so that result must not outlive the table's
    // storage. An entry that neither call can deliver moves the search to the next candidate.
    if (auto view = table.stored(key)) return PageAsset{key, {}, *view};
    if (auto bytes = table.read(key)) return PageAsset{key, std::move(*bytes), {}};
  }
  return std::nullopt;
}

std::string_view asset_mime_type(std::string_view key) {
  // Only the text after the last dot counts, so "/a.min.js" is looked up as "js". The comparison
  // is case-sensitive; an unknown or absent extension gets the general binary type.
  const auto dot = key.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : key.substr(dot + 1);
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"}, {"map", "application/json"},
      {"svg", "image/svg+xml"},     {"png", "image/png"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},         {"webp", "image/webp"},
      {"ico", "image/x-icon"},      {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},          {"otf", "font/otf"},          {"wasm", "application/wasm"},
      {"txt", "text/plain"},        {"webm", "video/webm"},       {"mp4", "video/mp4"},
  };
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace orvex::config
