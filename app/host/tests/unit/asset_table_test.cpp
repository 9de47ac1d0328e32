/*
 * Checks how a request path finds a page asset, how its bytes are read and which MIME type it
 * gets. A small helper compresses files with Brotli and builds a table over them; one test instead
 * builds its table by hand from uncompressed entries. A lookup tries the requested path, then
 * page-like variants, and falls back to the main page, so it fails only when that page is absent
 * too. Stored bytes stay outside the table, so their storage has to outlive it.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "config/asset_table.hpp"

namespace orvex::config {
namespace {

// A table built in the test the way the build step builds the real one.
class TestAssets {
 public:
  explicit TestAssets(std::vector<std::pair<std::string, std::string>> files) {
    // Pairs sort by key first, so the entries reach the table in key order, as they also do in the
    // table written by hand further down.
    std::sort(files.begin(), files.end());
    for (auto& [key, content] : files) {
      std::string packed(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      // The encoder reads size as the room available and overwrites it with the compressed length,
      // which is why the buffer is cut to size afterwards.
      std::size_t size = packed.size();
      BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const uint8_t*>(content.data()), &size,
                            reinterpret_cast<uint8_t*>(packed.data()));
      packed.resize(size);
      keys_.push_back(key);
      blobs_.push_back(std::move(packed));
      sizes_.push_back(content.size());
    }
    // Entries are made in a second pass, when keys_ and blobs_ no longer grow, so what refers to
    // those strings stays valid.
    std::vector<AssetEntry> entries;
    // The fourth field is left at its default, which marks the bytes as compressed; sizes_ holds
    // the length before compression.
    for (std::size_t i = 0; i < keys_.size(); ++i) entries.push_back({keys_[i], blobs_[i], sizes_[i]});
    table_ = AssetTable(std::move(entries));
  }
  const AssetTable& table() const { return table_; }

 private:
  std::deque<std::string> keys_, blobs_;
  std::vector<std::uint64_t> sizes_;
  // Declared after the strings it refers to, so it is destroyed before them.
  AssetTable table_;
};

TEST(AssetTable, LooksUpPagesWithTheFallbackRules) {
  const TestAssets assets({{"/index.html", "<main page>"},
                           {"/assets/index-1a2b3c4d.js", "console.log(1)"},
                           {"/assets/a b-00000000.css", "body{}"},
                           {"/guide.html", "<guide>"},
                           {"/docs/index.html", "<docs>"}});
  struct Case {
    const char* request;
    const char* key;
  };
  // A query is dropped and escapes are decoded before the search. "/guide" has no entry of its own
  // and finds "/guide.html"; "/docs" finds "/docs/index.html". Whatever matches nothing, even a
  // missing script, gets the main page.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html?settingsWindow=1", "/index.html"},
      {"/?aboutWindow=1", "/index.html"},
      {"/assets/index-1a2b3c4d.js", "/assets/index-1a2b3c4d.js"},
      {"/assets/a%20b-00000000.css", "/assets/a b-00000000.css"},
      {"/guide", "/guide.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/notes/today", "/index.html"},
      {"/assets/missing.js", "/index.html"},
  };
  for (const Case& c : cases) {
    const auto asset = lookup_page_asset(assets.table(), c.request);
    ASSERT_TRUE(asset.has_value()) << c.request;
    EXPECT_EQ(asset->key, c.key) << c.request;
  }
  EXPECT_EQ(lookup_page_asset(assets.table(), "/guide")->bytes, "<guide>");
}

TEST(AssetTable, DecompressesAFreshCopyPerRead) {
  std::string big(200000, 'x');
  // Every seventh byte is varied, so the text is not one long run and misplaced output would show
  // in the comparison.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  const TestAssets assets(std::vector<std::pair<std::string, std::string>>{{"/index.html", big}});
  auto first = assets.table().read("/index.html");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, big);
  // Changing the first result must not affect the second read, which would happen if both shared
  // one buffer.
  first->assign("changed");
  EXPECT_EQ(*assets.table().read("/index.html"), big);
  EXPECT_FALSE(assets.table().read("/nope").has_value());
}

TEST(AssetTable, ServesUncompressedEntriesFromTheirStorageWithoutACopy) {
  static const std::string kPage = "<main page>";
  static const std::string kScript = "console.log(1)";
  // The last field, false, marks an entry as uncompressed. "/broken.js" holds 3 bytes but records
  // a size of 14.
  const AssetTable table({{"/assets/a.js", kScript, kScript.size(), false},
                          {"/broken.js", std::string_view(kScript).substr(0, 3), kScript.size(), false},
                          {"/index.html", kPage, kPage.size(), false}});
  const auto script = lookup_page_asset(table, "/assets/a.js");
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->data(), kScript);
  EXPECT_EQ(script->stored.data(), kScript.data());  // the table's own bytes
  // This field is where decompressed content goes; a stored entry leaves it empty and data()
  // returns the stored bytes instead.
  EXPECT_TRUE(script->bytes.empty());
  EXPECT_EQ(*table.read("/index.html"), kPage);
  // An entry whose stored size does not match is never served as it is.
  EXPECT_FALSE(table.stored("/broken.js").has_value());
  EXPECT_FALSE(table.read("/broken.js").has_value());
  // A broken entry counts as absent, so the lookup moves on to the main page instead of failing.
  EXPECT_EQ(lookup_page_asset(table, "/broken.js")->key, "/index.html");
}

TEST(AssetTable, WithoutAPageNothingIsServed) {
  const TestAssets assets(std::vector<std::pair<std::string, std::string>>{{"/assets/x.js", "1"}});
  EXPECT_FALSE(lookup_page_asset(assets.table(), "/").has_value());
}

// The type follows from the file extension; a name without one is served as plain binary data.
TEST(AssetTable, MimeTypes) {
  EXPECT_EQ(asset_mime_type("/index.html"), "text/html");
  EXPECT_EQ(asset_mime_type("/assets/a-1.js"), "text/javascript");
  EXPECT_EQ(asset_mime_type("/assets/a-1.css"), "text/css");
  EXPECT_EQ(asset_mime_type("/assets/KaTeX_Main-1.woff2"), "font/woff2");
  EXPECT_EQ(asset_mime_type("/assets/blob"), "application/octet-stream");
}

}  // namespace
}  // namespace orvex::config
