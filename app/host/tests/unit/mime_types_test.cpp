// The three places that name a file's type share one table; each keeps its own
// part of it and its own rule for a name that starts with a dot.
#include <gtest/gtest.h>

#include <string>

#include "lib/documents/documents.hpp"
#include "shell/local_file_response.hpp"
#include "theme_stylesheet_assets/theme_stylesheet_assets.hpp"

namespace orvex {
namespace {

struct MimeCase {
  const char* path;
  const char* served;  // a local file the page loads
  const char* theme;   // a theme asset
  const char* data;    // a data: URL
};

TEST(MimeTypes, EachUseAnswersFromItsPartOfTheTable) {
  constexpr const char* kNone = "application/octet-stream";
  const MimeCase cases[] = {
      {"/n/a.png", "image/png", "image/png", "image/png"},
      {"/n/A.PNG", "image/png", "image/png", "image/png"},
      {"/n/a.JpEg", "image/jpeg", "image/jpeg", "image/jpeg"},
      {"/n/a.txt", "text/plain", kNone, kNone},
      {"/n/a.md", "text/markdown", kNone, kNone},
      {"/n/a.css", "text/css", "text/css", kNone},
      {"/n/a.svgz", kNone, "image/svg+xml", kNone},
      {"/n/a.epub", kNone, kNone, "application/epub+zip"},
      {"/n/a.heif", kNone, kNone, "image/heif"},
      {"/n/a.ogg", "audio/ogg", kNone, kNone},
      {"/n/a.woff2", "font/woff2", "font/woff2", kNone},
      {"/n/.png", "image/png", kNone, kNone},
      {"/n.d/a", kNone, kNone, kNone},
      {"/n/a.", kNone, kNone, kNone},
      {"/n/a.exe", kNone, kNone, kNone},
  };
  for (const MimeCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(shell::local_file_mime_type(c.path), c.served);
    EXPECT_EQ(theme_stylesheet_assets::theme_asset_mime_type(c.path), c.theme);
    EXPECT_EQ(documents::mime_type_for_path(c.path), c.data);
  }
}

}  // namespace
}  // namespace orvex
