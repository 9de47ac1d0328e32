// The web front end, embedded in the program at build time. Each entry holds a
// file's bytes, as they are (served without a copy) or compressed with brotli (a
// lookup decompresses a fresh copy).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::config {

struct AssetEntry {
  std::string_view key;  // "/index.html", "/assets/index-1a2b3c4d.js", ...
  std::string_view compressed;  // the stored bytes
  std::uint64_t original_size = 0;
  bool is_compressed = true;  // false: `compressed` holds the file as it is
};

class AssetTable {
 public:
  AssetTable() = default;
  // `entries` must be sorted by key.
  explicit AssetTable(std::vector<AssetEntry> entries) : entries_(std::move(entries)) {}

  std::size_t size() const { return entries_.size(); }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The decompressed bytes of `key`, or nothing when the key is absent or its
  // data does not decompress to the recorded size.
  std::optional<std::string> read(std::string_view key) const;
  // The bytes of an entry stored as they are, without a copy (they live as long
  // as the table's storage); nothing for a compressed or absent entry.
  std::optional<std::string_view> stored(std::string_view key) const;
  const std::vector<AssetEntry>& entries() const { return entries_; }

 private:
  const AssetEntry* find(std::string_view key) const;
  std::vector<AssetEntry> entries_;
};

// The table generated from the front end's build output.
AssetTable embedded_asset_table();

struct PageAsset {
  std::string key;
  std::string bytes;               // a decompressed copy, or empty when `stored` is set
  std::string_view stored;         // the table's own bytes for an uncompressed entry
  std::string_view data() const { return stored.data() != nullptr ? stored : std::string_view(bytes); }
};

// Resolves a request path of the program's own origin to an asset: the query is
// dropped, then one trailing "/", the rest is percent-decoded; an empty path is
// "index.html". A missing path is tried with ".html", then "/index.html", then
// the page "index.html" itself.
std::optional<PageAsset> lookup_page_asset(const AssetTable& table, std::string_view request_path);

// The MIME type served for an asset key, by its extension.
std::string_view asset_mime_type(std::string_view key);

}  // namespace orvex::config
