// The "orvex-theme" scheme: statuses, headers and bytes, byte ranges,
// containment by real path, and the url() rewriting of stylesheets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.hpp"
#include "theme_stylesheet_assets/theme_stylesheet_assets.hpp"

namespace orvex::theme_stylesheet_assets {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Compares names with exact case and returns the first match. A missing header gives an empty
// string, which is how the range table below expresses that no Content-Range is sent.
std::string header_of(const shell::SchemeResponse& r, const std::string& name) {
  for (const auto& [key, value] : r.headers) {
    if (key == name) return value;
  }
  return "";
}

// The bytes a response carries (its streamed slice or its body).
std::string bytes_of(const shell::SchemeResponse& r) {
  if (!r.file) return r.body;
  // The end of the range is inclusive, so a slice at offset 900 with length 100 is read as 900 to
  // 999. An empty slice has no such end, which is why the next line tests the length before it
  // looks at the result.
  auto bytes = read_file_range_inclusive(r.file->path, r.file->offset, r.file->offset + r.file->length - 1);
  return r.file->length == 0 ? "" : bytes ? *bytes : "<read failed>";
}

// Builds a profile folder "dark" together with the things that must stay out of reach: a sibling
// profile, a file above the themes folder, symbolic links leading to both, a plain folder and a
// named pipe. get() sends a request for a path in this profile straight to the response function,
// with no web view involved.
class ThemeScheme : public ::testing::Test {
 protected:
  TempDir temp;
  std::string profile;  // canonical
  std::string video;

  void SetUp() override {
    temp.write("themes/dark/theme-colors.css", ":root{}");
    temp.write("themes/dark/fonts/My Font \u00e9.woff2", "font");
    // The sibling's name begins with the profile's own name, so a containment check that merely
    // compared text prefixes would take "dark2" for a part of "dark".
    temp.write("themes/dark2/secret.png", "secret");
    temp.write("outside.txt", "outside");
    std::string data(1000, '\0');
    // The bytes repeat the alphabet, so a slice taken at a wrong offset shows up unless it is off
    // by a multiple of 26. Byte 900, for example, is 'q', since 900 % 26 is 16.
    for (int i = 0; i < 1000; ++i) data[i] = static_cast<char>('a' + i % 26);
    video = data;
    temp.write("themes/dark/clip.mp4", data);
    // The real path is needed because containment is judged by real paths, and the temporary
    // folder may itself be reached through a link.
    profile = fs::canonical(temp.path() / "themes" / "dark").string();
    fs::create_symlink("../dark2/secret.png", temp.path() / "themes/dark/sneaky.png");
    fs::create_symlink(temp.path() / "outside.txt", temp.path() / "themes/dark/out.css");
    fs::create_directories(temp.path() / "themes/dark/folder");
    // Opening a pipe for reading normally blocks until a writer appears, so the code has to see
    // that this is no regular file before it opens it.
    ASSERT_EQ(::mkfifo((temp.path() / "themes/dark/pipe.css").c_str(), 0600), 0);
  }

  shell::SchemeResponse get(const std::string& path, const std::string& range = "") const {
    shell::SchemeRequest request{"orvex-theme://localhost" + path, "GET", {}};
    // The header name is given in lower case, the form in which the response function looks it up.
    if (!range.empty()) request.headers["range"] = range;
    return theme_asset_response(Result<std::string>(profile), request);
  }
};

TEST_F(ThemeScheme, AnswersEveryRequestWithItsStatus) {
  struct Case {
    const char* path;
    int status;
    const char* body;  // the message of an error answer, or the file's bytes
  };
  // One request per line.
  const Case cases[] = {
      {"/theme-colors.css", 200, ":root{}"},
      {"/theme-colors.css?v=3#x", 200, ":root{}"},
      {"/fonts/My%20Font%20%C3%A9.woff2", 200, "font"},
      {"///", 400, "empty path"},
      {"/../outside.txt", 403, "invalid path"},
      {"/%2e%2e/outside.txt", 403, "invalid path"},
      {"/fonts/%2E%2E/%2E%2E/outside.txt", 403, "invalid path"},
      {"/%2Fetc%2Fpasswd", 403, "invalid path"},
      {"/theme-colors.css%00.png", 403, "invalid path"},
      {"/sneaky.png", 403, "forbidden"},
      {"/out.css", 403, "forbidden"},
      {"/missing.png", 404, "not found"},
      {"/folder", 404, "not found"},
      {"/pipe.css", 404, "not found"},
      {"/./theme-colors.css", 200, ":root{}"},
  };
  for (const Case& c : cases) {
    // Queries and fragments are cut off, and percent signs are decoded before the path is judged,
    // so "%2e%2e" is refused just like "..". A path that is malformed or climbs gives "invalid
    // path", and a link whose real target lies outside gives "forbidden". Folders and pipes answer
    // 404 like a missing file, while a "." part is harmless and accepted.
    const auto r = get(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(bytes_of(r), c.body) << c.path;
    if (c.status >= 400) {
      EXPECT_EQ(r.content_type, "text/plain; charset=utf-8") << c.path;
    }
  }
  const auto css = get("/theme-colors.css");
  EXPECT_EQ(css.content_type, "text/css");
  EXPECT_EQ(header_of(css, "Content-Length"), "7");
  EXPECT_EQ(get("/fonts/My%20Font%20%C3%A9.woff2").content_type, "font/woff2");
  // The host part of the URL plays no role in finding the file.
  shell::SchemeRequest other_host{"orvex-theme://anything/theme-colors.css", "GET", {}};
  EXPECT_EQ(theme_asset_response(Result<std::string>(profile), other_host).status, 200);
  // When the profile itself could not be determined, the request ends in a 404 with its own
  // message, and the inner error "x" is not passed on.
  EXPECT_EQ(theme_asset_response(Result<std::string>(fail("x")), other_host).status, 404);
  EXPECT_EQ(theme_asset_response(Result<std::string>(fail("x")), other_host).body, "theme profile unavailable");
}

TEST_F(ThemeScheme, VideosAnswerByteRanges) {
  struct Case {
    const char* range;
    int status;
    const char* content_range;
    std::uint64_t first, length;
  };
  // Range header of a 1,000-byte video -> answer.
  const Case cases[] = {
      {"bytes=0-99", 206, "bytes 0-99/1000", 0, 100},
      {"bytes=-100", 206, "bytes 900-999/1000", 900, 100},
      {"bytes=900-", 206, "bytes 900-999/1000", 900, 100},
      {"bytes=0-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"BYTES= +5 - +9 ", 206, "bytes 5-9/1000", 5, 5},
      {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=5-3", 416, "bytes */1000", 0, 0},
      {"bytes=-0", 200, "", 0, 1000},
      {"items=0-1", 200, "", 0, 1000},
      {"bytes=x-1", 200, "", 0, 1000},
      {"bytes=0-99,200-299", 200, "", 0, 1000},
      {"bytes=99999999999999999999-", 200, "", 0, 1000},
      {"bytes=0-99\x01", 200, "", 0, 1000},
      {"", 200, "", 0, 1000},
  };
  for (const Case& c : cases) {
    // A suffix range counts from the end: "bytes=-100" starts at 1000 - 100 = 900. An end beyond
    // the file is clamped to 999. A start at or past the end, or after its own end, gives 416.
    // Ranges that cannot be parsed, several ranges at once and "-0" are ignored, and the whole
    // file is sent with 200.
    const auto r = get("/clip.mp4", c.range);
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.content_type, "video/mp4") << c.range;
    EXPECT_EQ(header_of(r, "Content-Range"), c.content_range) << c.range;
    // A 416 answer has no slice to send, so the checks on length and bytes below do not apply to
    // it. Its Content-Range names just the total size.
    if (c.status == 416) {
      EXPECT_FALSE(r.file) << c.range;
      continue;
    }
    EXPECT_EQ(header_of(r, "Accept-Ranges"), "bytes") << c.range;
    EXPECT_EQ(header_of(r, "Content-Length"), std::to_string(c.length)) << c.range;
    EXPECT_EQ(bytes_of(r), video.substr(c.first, c.length)) << c.range;
  }
  // A range on an image is ignored.
  const auto image = get("/fonts/My%20Font%20%C3%A9.woff2", "bytes=0-1");
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(bytes_of(image), "font");
}

TEST_F(ThemeScheme, LargeFilesAreStreamedNotRead) {
  // A sparse 2 GB video: the answer names a slice of the file instead of holding its bytes.
  const std::string big = (temp.path() / "themes/dark/big.webm").string();
  // truncate() extends the empty file without writing data, so the test needs hardly any disk
  // space. The size, 2147483648, is one more than a signed 32-bit integer can hold, so a length
  // kept in one would overflow.
  ASSERT_EQ(::truncate(temp.write("themes/dark/big.webm", "").c_str(), 2LL << 30), 0);
  const auto whole = get("/big.webm");
  EXPECT_EQ(whole.status, 200);
  ASSERT_TRUE(whole.file);
  EXPECT_EQ(whole.file->length, 2ULL << 30);
  EXPECT_TRUE(whole.body.empty());
  const auto tail = get("/big.webm", "bytes=2147483000-");
  EXPECT_EQ(tail.status, 206);
  // The last position is the size minus one, so this open-ended range covers 2147483648 -
  // 2147483000 = 648 bytes.
  EXPECT_EQ(header_of(tail, "Content-Range"), "bytes 2147483000-2147483647/2147483648");
  // An end before the start is an error here, not an empty read.
  EXPECT_EQ(read_file_range_inclusive(big, 10, 9).error(), "bad range");
  EXPECT_FALSE(read_file_range_inclusive(big, 2147483640, 2147483650));  // runs past the end
}

TEST_F(ThemeScheme, UrlsRoundTripNamesWithBlanksAndAccents) {
  EXPECT_EQ(encode_rel_path_for_uri("fonts/My Font \u00e9.woff2"), "fonts/My%20Font%20%C3%A9.woff2");
  EXPECT_EQ(encode_rel_path_for_uri("a~b/c-d_e.f"), "a~b/c-d_e.f");
  // A path part that is not valid UTF-8 is left out together with its slash, and the parts around
  // it are joined.
  EXPECT_EQ(encode_rel_path_for_uri(std::string("ok/\xff/x")), "ok/x");
}

TEST_F(ThemeScheme, BackdropPrefersVideoThenImage) {
  EXPECT_FALSE(theme_background_backdrop_in(profile));
  temp.write("themes/dark/background.png", "png");
  temp.write("themes/dark/background.mp4", "mp4");
  // Both files exist at this point, so the result shows that a video is preferred to an image.
  const auto video_backdrop = theme_background_backdrop_in(profile);
  ASSERT_TRUE(video_backdrop);
  EXPECT_EQ(video_backdrop->url, "orvex-theme://localhost/background.mp4");
  EXPECT_TRUE(video_backdrop->is_video);
  fs::remove(temp.path() / "themes/dark/background.mp4");
  fs::remove(temp.path() / "themes/dark/background.png");
  // A video link that leads out of the profile must not count as a backdrop. The search has to go
  // on to the image instead of stopping at the refused video.
  fs::create_symlink(temp.path() / "outside.txt", temp.path() / "themes/dark/background.webm");  // leads out
  temp.write("themes/dark/background.jpg", "jpg");
  const auto image = theme_background_backdrop_in(profile);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->url, "orvex-theme://localhost/background.jpg");
  EXPECT_FALSE(image->is_video);
}

TEST_F(ThemeScheme, RewritesRelativeUrlsInsideTheProfileOnly) {
  // Names written raw and names already percent-encoded must give this same URL, so the text is
  // decoded before it is encoded again; otherwise "%20" would turn into "%2520".
  const std::string font = "url(\"orvex-theme://localhost/fonts/My%20Font%20%C3%A9.woff2\")";
  // stylesheet text -> rewritten text
  const std::pair<std::string, std::string> cases[] = {
      {"src: url(fonts/My%20Font%20%C3%A9.woff2);", "src: " + font + ";"},
      {"src: url( 'fonts/My Font \u00e9.woff2' );", "src: " + font + ";"},
      {"src: URL (\"fonts/My Font \u00e9.woff2\")", "src: URL (\"orvex-theme://localhost/fonts/My%20Font%20%C3%A9.woff2\")"},
      {"a: url(#clip)", "a: url(#clip)"},
      {"a: url(data:image/png;base64,AA==)", "a: url(data:image/png;base64,AA==)"},
      {"a: url(blob:xyz)", "a: url(blob:xyz)"},
      {"a: url(https://example.com/x.png)", "a: url(https://example.com/x.png)"},
      {"a: url(/etc/passwd)", "a: url(/etc/passwd)"},
      {"a: url(var(--x))", "a: url(var(--x))"},
      {"a: url(missing.png)", "a: url(missing.png)"},
      {"a: url(../dark2/secret.png)", "a: url(../dark2/secret.png)"},
      {"a: url(sneaky.png)", "a: url(sneaky.png)"},
      {"a: url(.)", "a: url(.)"},
      {"a: url(  missing.png  )", "a: url(missing.png)"},
      {"a: url(\"a.svg#frag\")", "a: url(\"a.svg#frag\")"},
      {"a: url(theme-colors.css%00)", "a: url(theme-colors.css%00)"},
      {"a: url(theme-colors.css) b: url(clip.mp4 c", "a: url(\"orvex-theme://localhost/theme-colors.css\") b: url(clip.mp4 c"},
      {"a: url(\"clip.mp4\" x) url(clip.mp4)", "a: url(\"clip.mp4\" x) url(clip.mp4)"},
      {"a: url(   ", "a: url(   "},
      {"curl(clip.mp4)", "curl(\"orvex-theme://localhost/clip.mp4\")"},
  };
  // References with a scheme, an absolute path, a bare fragment, a missing file or a target
  // outside the profile keep their value, though blanks around an unquoted one are trimmed. A
  // malformed url( ends the rewriting: in the row with a stray x after the quoted name, the
  // well-formed url(clip.mp4) that follows stays as it was, while a good one ahead of a broken one
  // is still rewritten.
  for (const auto& [css, expected] : cases) EXPECT_EQ(expand_theme_stylesheet_urls_in(css, profile), expected) << css;
}

}  // namespace
}  // namespace orvex::theme_stylesheet_assets
