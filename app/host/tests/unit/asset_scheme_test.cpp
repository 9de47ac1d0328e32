/*
 * Checks which asset URLs resolve to a local file and how that file is answered when a byte range
 * is asked for. The scope tests resolve URLs against a folder tree on disk, because the outcome
 * depends on where a path leads and on HOME. The range tests first check the arithmetic as plain
 * data and then through a served file, where the same decision shows up as a status, a
 * Content-Range header and a slice of the file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/percent.hpp"
#include "config/asset_scope.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/byte_range.hpp"
#include "shell/local_file_response.hpp"
#include "support/temp_dir.hpp"

namespace orvex::shell {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

std::string asset_url(const std::string& path) { return std::string(kAssetSchemePrefix) + percent_encode(path); }

TEST(AssetScope, ServesOnlyFilesInsideTheScope) {
  TempDir root;
  // The tree has two sibling folders, home and elsewhere. Only home should be in scope, so each
  // symlink below crosses from one side to the other.
  const std::string home = root.str() + "/home";
  const std::string image = root.write("home/notes/a b.png", "png");
  const std::string hidden = root.write("home/.orvex/themes/bg.png", "bg");
  const std::string outside = root.write("elsewhere/secret.txt", "secret");
  std::filesystem::create_symlink(outside, home + "/notes/link-out.txt");
  std::filesystem::create_symlink(image, root.str() + "/elsewhere/link-in.png");
  std::filesystem::create_directories(home + "/folder");
  // The scope is worked out from HOME, so it has to point at the temporary folder before the first
  // URL is resolved.
  ScopedEnv env("HOME", home);

  struct Case {
    std::string url;
    bool served;
  };
  // The third URL is put together by hand with plain slashes and only the space escaped, which
  // shows that resolving does not depend on the exact form percent_encode produces. The "%00" row
  // must fail although the path before it names a servable file.
  const Case cases[] = {
      {asset_url(image), true},
      {asset_url(hidden), true},
      {std::string(kAssetSchemePrefix) + "/" + home.substr(1) + "/notes/a%20b.png", true},
      {asset_url(outside), false},
      {asset_url("/etc/hosts"), false},
      {asset_url(home + "/notes/../../elsewhere/secret.txt"), false},
      {asset_url(home + "/notes/../notes/a b.png"), false},  // ".." is refused even when it stays inside
      {asset_url(home + "/notes/link-out.txt"), false},      // a symlink out of the scope
      {asset_url(root.str() + "/elsewhere/link-in.png"), true},  // judged by where it leads
      {std::string(kAssetSchemePrefix) + percent_encode(image) + "%00.png", false},
      {asset_url(home + "/folder"), false},                  // folders are not served
      {asset_url(home + "/notes/missing.png"), false},
      {asset_url("notes/a b.png"), false},                   // relative
      {std::string("orvex-app://localhost/") + percent_encode(image), false},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_asset_path(c.url).ok(), c.served) << c.url;
}

// The second argument is the home folder as named and the third is the same folder with symlinks
// resolved; a path under either one is allowed. "/home/user2" shows that a home of "/home/u" has
// to match a whole path component, not just leading characters.
TEST(AssetScope, PatternsCompareLetterCaseExactly) {
  EXPECT_TRUE(config::asset_scope_allows("/media/usb/a.png", "/home/u", "/home/u"));
  EXPECT_TRUE(config::asset_scope_allows("/run/media/u/Backup/a.png", "/home/u", "/home/u"));
  EXPECT_TRUE(config::asset_scope_allows("/mnt/data/a.png", "/home/u", "/home/u"));
  EXPECT_FALSE(config::asset_scope_allows("/Media/usb/a.png", "/home/u", "/home/u"));
  EXPECT_FALSE(config::asset_scope_allows("/HOME/u/a.png", "/home/u", "/home/u"));
  EXPECT_FALSE(config::asset_scope_allows("/home/user2/a.png", "/home/u", "/home/u"));
  EXPECT_TRUE(config::asset_scope_allows("/data/u/a.png", "/home/u", "/data/u"));  // home through a symlink
  EXPECT_FALSE(config::asset_scope_allows("/etc/passwd", "/", "/"));  // a home of "/" grants nothing
}

// Range ends are inclusive. A malformed, reversed or multiple range is ignored and gives the whole
// body, while a well-formed range that selects no byte is unsatisfiable. For 100 bytes,
// "bytes=-10" means the last ten: 100 - 10 = 90 up to 99. The long number is 2^64, one more than a
// uint64 can hold, and counts as malformed.
TEST(ByteRanges, DecidesOneRangeForABodyOfKnownSize) {
  struct Case {
    const char* header;  // nullptr: no header
    std::uint64_t size;
    RangeKind kind;
    std::uint64_t start, end;
  };
  const Case cases[] = {
      {nullptr, 100, RangeKind::Whole, 0, 0},
      {"bytes=0-9", 100, RangeKind::Partial, 0, 9},
      {"bytes=10-", 100, RangeKind::Partial, 10, 99},
      {"bytes=-10", 100, RangeKind::Partial, 90, 99},
      {"bytes=-500", 100, RangeKind::Partial, 0, 99},
      {"bytes=90-500", 100, RangeKind::Partial, 90, 99},
      {"bytes=100-", 100, RangeKind::Unsatisfiable, 0, 0},
      {"bytes=150-160", 100, RangeKind::Unsatisfiable, 0, 0},
      {"bytes=-0", 100, RangeKind::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, RangeKind::Unsatisfiable, 0, 0},
      {"bytes=5-2", 100, RangeKind::Whole, 0, 0},
      {"bytes=0-1,5-6", 100, RangeKind::Whole, 0, 0},
      {"items=0-1", 100, RangeKind::Whole, 0, 0},
      {"bytes=x-1", 100, RangeKind::Whole, 0, 0},
      {"bytes=18446744073709551616-", 100, RangeKind::Whole, 0, 0},
  };
  for (const Case& c : cases) {
    // A null header has to become nullopt here, since building a string_view from a null pointer
    // is undefined.
    const auto decision =
        decide_range(c.header ? std::optional<std::string_view>(c.header) : std::nullopt, c.size);
    SCOPED_TRACE(c.header ? c.header : "(none)");
    EXPECT_EQ(decision.kind, c.kind);
    // Start and end only carry meaning for a partial answer, so the zeros in the other rows are
    // not compared.
    if (c.kind == RangeKind::Partial) {
      EXPECT_EQ(decision.range.start, c.start);
      EXPECT_EQ(decision.range.end, c.end);
    }
  }
}

// Returns the first header whose name matches exactly, letter case included. An absent header
// reads as an empty string, so a check against expected text fails instead of crashing.
std::string header_of(const SchemeResponse& response, const std::string& name) {
  for (const auto& [n, v] : response.headers) {
    if (n == name) return v;
  }
  return {};
}

TEST(ByteRanges, LocalFileAnswersCarryStatusAndContentRange) {
  TempDir dir;
  const std::string path = dir.write("clip.webm", std::string(1000, 'v'));
  SchemeRequest request;
  request.uri = "asset://localhost/x";

  SchemeResponse whole = serve_local_file(path, request, "");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.content_type, "video/webm");
  ASSERT_TRUE(whole.file.has_value());
  EXPECT_EQ(whole.file->length, 1000u);

  // The request header is keyed in lower case, unlike the response headers read back below.
  request.headers["range"] = "bytes=100-199";
  SchemeResponse part = serve_local_file(path, request, "orvex-app://localhost");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(header_of(part, "Content-Range"), "bytes 100-199/1000");
  EXPECT_EQ(header_of(part, "Access-Control-Allow-Origin"), "orvex-app://localhost");
  ASSERT_TRUE(part.file.has_value());
  EXPECT_EQ(part.file->offset, 100u);
  // Both ends count: 199 - 100 + 1 = 100 bytes, starting at offset 100.
  EXPECT_EQ(part.file->length, 100u);

  request.headers["range"] = "bytes=5000-";
  SchemeResponse beyond = serve_local_file(path, request, "");
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(header_of(beyond, "Content-Range"), "bytes */1000");
  EXPECT_FALSE(beyond.file.has_value());
}

}  // namespace
}  // namespace orvex::shell
