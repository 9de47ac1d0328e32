// The pieces the preview and the thumbnailer share that need no display: which file of a note is
// read, how its bytes become text, which images of a note may be served, the fonts from the settings file, the page's resources, and
// the thumbnail's size and location rules.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <random>

#include "appearance.hpp"
#include "common/utf8.hpp"
#include "content_fonts.hpp"
#include "common/percent.hpp"
#include "markdown_file_loader.hpp"
#include "note_image.hpp"
#include "renderer_host.hpp"
#include "support/temp_dir.hpp"
#include "thumbnail_request.hpp"

namespace orvex::quicklook {
namespace {

using orvex::testing::ScopedEnv;
using orvex::testing::TempDir;

// Joins copies without a separator, so lengths can be worked out: 100 copies of a two-byte
// character are 200 bytes. Zero copies give an empty string.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Pins the order of the guesses: a byte-order mark decides first and is dropped, valid UTF-8
// passes unchanged, and other bytes fall back to a guess that has to prefer Latin-1 here.
TEST(QuickLookDecoding, EachStepOfTheChain) {
  // Four copies make the size even whatever the length of the sentence. As above, literals are
  // split where the next letter would be read as part of the hex escape.
  const std::string latin1 = repeat("Caf\xE9 cr\xE8me br\xFBl\xE9" "e, \xE0 la fa\xE7on de ma m\xE8re. ", 4);
  ASSERT_EQ(latin1.size() % 2, 0u);  // an even length, which a UTF-16 guess would also take
  const std::string latin1_text = repeat("Café crème brûlée, à la façon de ma mère. ", 4);
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // The UTF-16 rows carry their length, as the constructor would otherwise stop at the first NUL.
  // Little-endian: 2 bytes of mark and 7 units of 2 bytes make 16. Big-endian: the mark and 5
  // units make 12, the last two units being the surrogate pair D83D DE00, which joins into the
  // single character U+1F600.
  const std::vector<Case> cases = {
      {"empty file", "", ""},
      {"valid UTF-8 untouched", "# Grüße\n\nÆble 🍎", "# Grüße\n\nÆble 🍎"},
      {"UTF-8 byte-order mark dropped", "\xEF\xBB\xBF# Title", "# Title"},
      {"UTF-16 little-endian with a mark", std::string("\xFF\xFE#\0 \0G\0r\0\xFC\0\xDF\0" "e\0", 16), "# Grüße"},
      {"UTF-16 big-endian with a mark", std::string("\xFE\xFF\0#\0 \x03\xA9\xD8\x3D\xDE\x00", 12), "# Ω😀"},
      {"Latin-1 guessed, not read as UTF-16", latin1, latin1_text},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded_string(c.bytes), c.text) << c.name;
}

TEST(QuickLookDecoding, AnyBytesGiveValidText) {
  // The seed is fixed and the standard defines the generator's sequence, so a failing input comes
  // back on the next run.
  std::mt19937 random(18);
  // Broken on purpose: a little-endian mark followed by half a unit, a big-endian mark followed by
  // a high surrogate without its partner, and binary data with NULs in it.
  std::vector<std::string> inputs = {std::string("\xFF\xFE\x41", 3), std::string("\xFE\xFF\xD8\x00", 4),
                                     std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)};
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 0 to 299, so empty inputs can occur too.
    std::string bytes(static_cast<std::size_t>(random() % 300), '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    inputs.push_back(bytes);
  }
  for (const auto& bytes : inputs) {
    const std::string text = decoded_string(bytes);
    EXPECT_TRUE(is_valid_utf8(text));
    // Holds in both directions: empty input gives empty text, and none of these inputs may vanish
    // into an empty string, which would look like an empty note.
    EXPECT_EQ(bytes.empty(), text.empty());
  }
}

// A folder counts as a bundle by its extension, in any case, and its text file is found in any
// case too. Whatever does not fit the rule comes back as the path it was, and the error is left to
// the later read.
TEST(QuickLookFileLoader, TextBundleRule) {
  TempDir dir;
  const std::string upper = dir.str() + "/Notes.TEXTBUNDLE";
  dir.write("Notes.TEXTBUNDLE/assets/a.png", "x");
  dir.write("Notes.TEXTBUNDLE/TEXT.MD", "# upper");
  const std::string both = dir.str() + "/Both.textbundle";
  // Both files exist here so that the Markdown one has to be chosen over the HTML one.
  dir.write("Both.textbundle/text.html", "<p>html</p>");
  dir.write("Both.textbundle/text.md", "# md");
  const std::string only_html = dir.str() + "/Html.textbundle";
  dir.write("Html.textbundle/text.html", "<p>html</p>");
  const std::string plain_folder = dir.str() + "/Folder";
  dir.write("Folder/text.md", "# not a bundle");
  const std::string file = dir.write("note.md", "# note");
  const std::string missing = dir.str() + "/Gone.textbundle";

  EXPECT_EQ(resolved_text_file_path(upper), upper + "/TEXT.MD");
  EXPECT_EQ(resolved_text_file_path(both), both + "/text.md");
  // HTML alone does not count as the note's text, so the folder itself is returned. Reading it
  // then fails with "Is a directory", as checked at the end.
  EXPECT_EQ(resolved_text_file_path(only_html), only_html);
  // Holds a text.md, but without the extension the folder is not a bundle.
  EXPECT_EQ(resolved_text_file_path(plain_folder), plain_folder);
  EXPECT_EQ(resolved_text_file_path(file), file);
  EXPECT_EQ(resolved_text_file_path(missing), missing);

  EXPECT_EQ(load_markdown_text(upper).value(), "# upper");
  auto bundle_without_text = load_markdown_text(only_html);
  ASSERT_FALSE(bundle_without_text);
  EXPECT_EQ(bundle_without_text.error(), "failed to read " + only_html + ": Is a directory");
}

// A pipe or a device named like a note answers at once with an error: reading one would block
// the thumbnailer before its watchdog runs, or never end.
TEST(QuickLookFileLoader, OnlyRegularFilesAreRead) {
  TempDir dir;
  const std::string pipe = dir.str() + "/pipe.md";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Creates the bundle's folder, which mkfifo needs and does not make itself.
  dir.write("Piped.textbundle/.keep", "");
  const std::string bundle_pipe = dir.str() + "/Piped.textbundle/text.md";
  ASSERT_EQ(::mkfifo(bundle_pipe.c_str(), 0600), 0);
  const std::string device = dir.str() + "/device.md";
  // Reading /dev/null would end at once with no bytes, so the expected error can only come from a
  // check of the file type. The link also shows that the target's type counts.
  std::filesystem::create_symlink("/dev/null", device);
  // The location is what the loader is given; the file is what it would open, and the name its
  // error must carry. They differ for the URI and for the bundle, whose error names the text.md
  // inside.
  struct Case {
    std::string location;
    std::string file;
  };
  const std::vector<Case> cases = {
      {pipe, pipe},
      {"file://" + pipe, pipe},
      {dir.str() + "/Piped.textbundle", bundle_pipe},
      {device, device},
  };
  for (const auto& c : cases) {
    // Loads on a thread of its own, so that a read that blocks shows up as a timeout here and not
    // as a hanging test.
    auto loading = std::async(std::launch::async, [&] { return load_markdown_text(c.location); });
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << c.location << ": the read blocked";
      // Opening a pipe for writing without blocking succeeds only when a reader is waiting. The
      // blocked open then returns, and closing the writer gives it end of file, so get() below can
      // finish.
      const int writer = ::open(c.file.c_str(), O_WRONLY | O_NONBLOCK);  // lets the blocked open return
      if (writer >= 0) ::close(writer);
    }
    auto text = loading.get();
    ASSERT_FALSE(text) << c.location;
    EXPECT_EQ(text.error(), "failed to read " + c.file + ": not a regular file");
  }
}

TEST(QuickLookFileLoader, Locations) {
  struct Case {
    std::string location;
    std::string path_or_error;
    bool ok;
  };
  // A plain path is taken literally, while a file URI is decoded: %C3%BC%20%E2%9C%93 becomes "ü
  // ✓". The host may be empty or localhost; another host is refused, and so is an escaped NUL,
  // which would cut the path short in C calls.
  const std::vector<Case> cases = {
      {"/notes/a b/ü.md", "/notes/a b/ü.md", true},
      {"file:///notes/a%20b/%C3%BC%20%E2%9C%93.md", "/notes/a b/ü ✓.md", true},
      {"http://example.com/a.md", "unsupported location: http://example.com/a.md", false},
      {"file:///notes/a%00b.md", "", false},
      {"file://elsewhere/notes/a.md", "unsupported location: file://elsewhere/notes/a.md", false},
      {"file://localhost/notes/a.md", "/notes/a.md", true},
  };
  for (const auto& c : cases) {
    auto path = local_path_of(c.location);
    ASSERT_EQ(path.ok(), c.ok) << c.location;
    // An empty expectation in a failing case means that the wording of the error is left open.
    if (c.ok) {
      EXPECT_EQ(*path, c.path_or_error);
    } else if (!c.path_or_error.empty()) {
      EXPECT_EQ(path.error(), c.path_or_error);
    }
  }
}

// The preview's argument is a path; names in the working folder that read like URIs stay files.
TEST(QuickLookFileLoader, CommandLineArguments) {
  TempDir dir;
  dir.write("Meeting: Q3.md", "# meeting");
  dir.write("todo:list.md", "# todo");
  // With a null buffer getcwd allocates the string itself, so it is freed at the end of the test.
  char* previous = ::getcwd(nullptr, 0);
  // The relative names in the table resolve against the working folder, so it has to be the one
  // holding the files.
  ASSERT_EQ(::chdir(dir.str().c_str()), 0);
  struct Case {
    std::string argument;
    std::string location;
    std::string text;  // empty: the load fails
  };
  const std::vector<Case> cases = {
      {"Meeting: Q3.md", dir.str() + "/Meeting: Q3.md", "# meeting"},
      {"todo:list.md", dir.str() + "/todo:list.md", "# todo"},
      {"./todo:list.md", dir.str() + "/todo:list.md", "# todo"},
      {dir.str() + "/todo:list.md", dir.str() + "/todo:list.md", "# todo"},
      {"file://" + dir.str() + "/todo:list.md", "file://" + dir.str() + "/todo:list.md", "# todo"},
      {"gone:note.md", "gone:note.md", ""},
      {"https://example.com/a.md", "https://example.com/a.md", ""},
  };
  for (const auto& c : cases) {
    const std::string location = location_of_argument(c.argument);
    EXPECT_EQ(location, c.location) << c.argument;
    auto text = load_markdown_text(location);
    // A failed load and an empty note would both give an empty string here; the files written
    // above all have text, so empty can only mean failure.
    EXPECT_EQ(text ? *text : std::string(), c.text) << c.argument;
  }
  // The working folder belongs to the whole process, so it is put back for the tests that follow.
  EXPECT_EQ(::chdir(previous), 0);
  std::free(previous);
}

TEST(QuickLookContentFonts, SettingsFileRules) {
  // Exactly at the limit of 160 characters; the table also tries it with one more "a", and 161
  // falls back to the default.
  const std::string long_ok(160, 'a');
  const std::string accented = repeat("\xC3\xA9", 100);           // 100 characters, 200 bytes
  const std::string combined = repeat("e\xCC\x81", 160);          // 160 characters of two code points
  struct Case {
    std::string settings;
    std::string text_font;
    std::string code_font;
  };
  // Each font falls back on its own when it is absent, of the wrong type or blank. Surrounding
  // white space is trimmed, including U+3000 and the no-break space. Only the exact lower-case
  // "jetbrains-mono" is mapped to "sf-mono". The limit counts characters as a reader sees them:
  // 160 accented letters made of 320 code points and 480 bytes still pass.
  const std::vector<Case> cases = {
      {"not json", "system-sans", "sf-mono"},
      {R"(["textFont", "Inter"])", "system-sans", "sf-mono"},
      {R"({"textFont": "  Inter Display\t", "codeFont": "menlo"})", "Inter Display", "menlo"},
      {R"({"textFont": 3, "codeFont": null})", "system-sans", "sf-mono"},
      {R"({"textFont": "   ", "codeFont": ""})", "system-sans", "sf-mono"},
      {R"({"textFont": "jetbrains-mono", "codeFont": "jetbrains-mono"})", "sf-mono", "sf-mono"},
      {R"({"codeFont": "JetBrains-Mono"})", "system-sans", "JetBrains-Mono"},
      {R"({"textFont": "\u3000Family\u00a0"})", "Family", "sf-mono"},
      {R"({"textFont": ")" + long_ok + R"("})", long_ok, "sf-mono"},
      {R"({"textFont": ")" + long_ok + R"(a"})", "system-sans", "sf-mono"},
      {R"({"textFont": ")" + accented + R"("})", accented, "sf-mono"},
      {R"({"textFont": ")" + combined + R"("})", combined, "sf-mono"},
  };
  for (const auto& c : cases) {
    const ContentFonts fonts = content_fonts_from_settings_text(c.settings);
    // Only the first 60 bytes of the settings go into the message, as some rows are hundreds of
    // bytes long.
    EXPECT_EQ(fonts.text_font, c.text_font) << c.settings.substr(0, 60);
    EXPECT_EQ(fonts.code_font, c.code_font) << c.settings.substr(0, 60);
  }
}

TEST(QuickLookFileLoader, DocumentFolder) {
  TempDir dir;
  dir.write("Trip.textbundle/text.md", "# trip");
  dir.write("My Notes/ü.md", "# ü");
  EXPECT_EQ(document_folder_of(dir.str() + "/My Notes/ü.md"), dir.str() + "/My Notes");
  EXPECT_EQ(document_folder_of("file://" + dir.str() + "/My%20Notes/%C3%BC.md"), dir.str() + "/My Notes");
  // A bundle is its own document folder, as its pictures lie inside it, so its parent is not
  // returned.
  EXPECT_EQ(document_folder_of(dir.str() + "/Trip.textbundle"), dir.str() + "/Trip.textbundle");
  // The path is normalised, so the step through ".." leaves no trace in the result.
  EXPECT_EQ(document_folder_of(dir.str() + "/My Notes/../My Notes/ü.md"), dir.str() + "/My Notes");
  // A location that is no local file has no folder, which is reported as an empty string.
  EXPECT_EQ(document_folder_of("https://example.org/a.md"), "");
}

// The URL under which the page asks for the image at `path`.
std::string image_url(const std::string& path) { return std::string(kNoteImagePrefix) + percent_encode(path); }

// A file is served only if its name, its content, its type and its size all fit. Each file below
// breaks one of these rules or shows a form that is still allowed.
TEST(QuickLookNoteImages, ServesImageFilesOnly) {
  TempDir dir;
  // Just the start of a PNG, which is enough because the type is recognised by the leading bytes;
  // no picture is decoded here.
  const std::string png = "\x89PNG\r\n\x1A\n" "IHDR";
  const std::string d = dir.str();
  dir.write("Notes/pic.png", png);
  dir.write("Notes/a b ü.PNG", png);
  dir.write("Notes/photo.jpg", "\xFF\xD8\xFF\xE0 jfif");
  // A byte-order mark, an XML declaration and a comment may all stand before the svg tag.
  dir.write("Notes/drawing.svg", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  dir.write("Notes/page.svg", "<!doctype html><html><body>not a drawing</body></html>");
  // A drawing that declares entities is refused, as entities that refer to each other can expand a
  // small file into a huge one.
  dir.write("Notes/bomb.svg", "<!DOCTYPE svg [<!ENTITY a \"aaaa\">]><svg>&a;</svg>");
  dir.write("Notes/secret.png", "password=hunter2\n");
  // The reverse of secret.png: image bytes under a name that is not an image's. Neither the name
  // nor the content is enough alone.
  dir.write("Notes/image.txt", png);
  dir.write("secret.txt", "password=hunter2\n");
  std::filesystem::create_directory(d + "/Notes/folder.png");
  std::filesystem::create_symlink(d + "/secret.txt", d + "/Notes/link-to-text.png");
  std::filesystem::create_symlink(d + "/Notes/pic.png", d + "/Notes/link-to-image.png");
  ASSERT_EQ(::mkfifo((d + "/Notes/pipe.png").c_str(), 0600), 0);
  const std::string big = dir.write("Notes/big.png", png);
  // Grows the file to one byte over the limit without writing the data. Its signature stays valid,
  // so only the size can be the reason for the refusal.
  ASSERT_EQ(::truncate(big.c_str(), kMaxNoteImageBytes + 1), 0);

  struct Case {
    std::string uri;
    std::string type_or_error;  // the MIME type served, or why nothing is
  };
  // The path is decoded exactly once. "%2e%2e%2f" turns into "../" and is refused, while "%252e"
  // turns into the literal text "%2e", which is merely part of a name that does not exist. A query
  // and a fragment are cut off before the lookup, and ".." is refused even where it would lead
  // back to a valid picture.
  const std::vector<Case> cases = {
      {image_url(d + "/Notes/pic.png"), "image/png"},
      {image_url(d + "/Notes/a b ü.PNG"), "image/png"},
      {image_url(d + "/Notes/pic.png") + "?v=2#top", "image/png"},
      {image_url(d + "/Notes/photo.jpg"), "image/jpeg"},
      {image_url(d + "/Notes/drawing.svg"), "image/svg+xml"},
      {image_url(d + "/Notes/link-to-image.png"), "image/png"},
      {image_url("Notes/pic.png"), "path is not absolute"},
      {image_url(d + "/Notes/../Notes/pic.png"), "path climbs out with .."},
      {std::string(kNoteImagePrefix) + percent_encode(d + "/Notes/") + "%2e%2e%2fNotes%2fpic.png", "path climbs out with .."},
      {std::string(kNoteImagePrefix) + percent_encode(d + "/Notes/") + "%252e%252e%252fNotes%252fpic.png", "file not found"},
      {image_url(d + "/Notes/pic.png") + "%00.txt", "path contains a NUL byte"},
      {image_url(d + "/Notes/gone.png"), "file not found"},
      {image_url(d + "/Notes/secret.png"), "not an image file"},
      {image_url(d + "/Notes/image.txt"), "not an image file"},
      {image_url(d + "/secret.txt"), "not an image file"},
      {image_url(d + "/Notes/link-to-text.png"), "not an image file"},
      {image_url(d + "/Notes/page.svg"), "not an image file"},
      {image_url(d + "/Notes/bomb.svg"), "not an image file"},
      {image_url(d + "/Notes/folder.png"), "not an image file"},
      {image_url(d + "/Notes/pipe.png"), "not an image file"},
      {image_url(d + "/Notes/big.png"), "image file too large"},
      {"file://" + d + "/Notes/pic.png", "not a note image URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    auto image = read_note_image(c.uri);
    // The slash matters: the error "image file too large" also begins with "image", but not with
    // "image/".
    if (c.type_or_error.starts_with("image/")) {
      ASSERT_TRUE(image) << image.error();
      EXPECT_EQ(image->mime_type, c.type_or_error);
      EXPECT_FALSE(image->bytes.empty());
    } else {
      ASSERT_FALSE(image);
      EXPECT_EQ(image.error(), c.type_or_error);
    }
  }
  // The bytes are served exactly as they are on disk.
  EXPECT_EQ(read_note_image(image_url(d + "/Notes/pic.png"))->bytes, png);
}

TEST(QuickLookNoteImages, ContentSignatures) {
  // Two letters are too weak a signature, so the header goes on to offset 14, where a BMP keeps
  // the size of its info header: 0x28, or 40, in little-endian order.
  const std::string bmp_header = std::string("BM") + std::string(12, '\0') + std::string("\x28\0\0\0", 4);
  // An empty type means that the bytes are not recognised. The near misses matter most: text that
  // starts with "BM", a video in the same container format as AVIF, and a tag whose name only
  // begins with "svg".
  const std::pair<std::string, std::string_view> cases[] = {
      {"GIF89a....", "image/gif"},
      {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {bmp_header, "image/bmp"},
      {"BMW drivers, a list", ""},
      {std::string("\0\0\1\0\1\0", 6), "image/x-icon"},
      {std::string("\0\0\0\x1C" "ftypmif1\0\0\0\0mif1avif", 28), "image/avif"},
      {std::string("\0\0\0\x14" "ftypisom\0\0\0\0isom", 20), ""},
      {"<svg>", "image/svg+xml"},
      {"<svgfoo>", ""},
      {"", ""},
  };
  for (const auto& [bytes, type] : cases) EXPECT_EQ(sniff_image_type(bytes), type) << bytes;
}

TEST(QuickLookContentFonts, ReadsTheSettingsFileAtEveryCall) {
  TempDir home;
  // Points the lookup of .orvex/settings.json at the temporary folder, and has to be set before
  // the first load.
  ScopedEnv env("HOME", home.str());
  // No settings file has been written yet, and a missing one means the defaults.
  EXPECT_EQ(load_content_fonts().text_font, "system-sans");
  home.write(".orvex/settings.json", R"({"textFont":"georgia","codeFont":"menlo","fontSize":15})");
  EXPECT_EQ(load_content_fonts().text_font, "georgia");
  // Leaves out the code font on purpose: it must return to "sf-mono". Were "menlo" still there,
  // something from the earlier call would have been kept.
  home.write(".orvex/settings.json", R"({"textFont":"alegreya"})");
  const ContentFonts fonts = load_content_fonts();
  EXPECT_EQ(fonts.text_font, "alegreya");
  EXPECT_EQ(fonts.code_font, "sf-mono");
}

TEST(QuickLookAppearance, DesktopPreference) {
  // A desktop that states no preference is treated as light.
  EXPECT_EQ(appearance_for(std::nullopt), Appearance::light);
  EXPECT_EQ(appearance_for(false), Appearance::light);
  EXPECT_EQ(appearance_for(true), Appearance::dark);
  EXPECT_STREQ(appearance_name(Appearance::dark), "dark");
  EXPECT_STREQ(appearance_name(Appearance::light), "light");
}

TEST(QuickLookThumbnail, SizeRule) {
  struct Case {
    int w, h, width, height;
  };
  // Width and height are raised separately, to at least 320 and 200, and the proportions are not
  // kept: 1024 by 100 becomes 1024 by 200, and 128 by 512 becomes 320 by 512. Sizes above the
  // minimum are not reduced.
  for (const Case c : {Case{64, 64, 320, 200}, Case{256, 256, 320, 256}, Case{1024, 768, 1024, 768},
                       Case{1024, 100, 1024, 200}, Case{128, 512, 320, 512}}) {
    const ThumbnailSize size = thumbnail_size(c.w, c.h);
    EXPECT_EQ(size.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(size.height, c.height) << c.w << "x" << c.h;
  }
}

// Counts line ends, so a last line without one is not included.
std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(QuickLookThumbnail, ExcerptCoversTheVisibleTopOnly) {
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "line " + std::to_string(i) + "\n";
  // 102 lines with its fences, far more than the excerpt's own limit, to show that front matter is
  // not counted against it.
  std::string frontmatter = "---\n";
  for (int i = 0; i < 100; ++i) frontmatter += "key" + std::to_string(i) + ": value\n";
  frontmatter += "---\n";
  // The block opens on the second line and runs for 60 more, so the line limit of 25 falls inside
  // it.
  std::string code = "intro\n```js\n";
  for (int i = 0; i < 60; ++i) code += "code();\n";
  code += "```\nafter\n" + lines;
  std::string diagrams;
  for (int i = 0; i < 200; ++i) diagrams += "```mermaid\ngraph LR\n  A --> B\n```\n\n";
  // Has no line end at all, so the line limit cannot stop it and only the limit in bytes can.
  const std::string huge_line(20 * 1024 * 1024, 'x');
  // The two bytes of "é" straddle the limit of 256 KiB: the first would be the last byte allowed.
  // The character has to go as a whole, which leaves 262143 bytes of valid UTF-8.
  const std::string accents = std::string(256 * 1024 - 1, 'a') + "\xC3\xA9 and more";

  EXPECT_EQ(thumbnail_excerpt("# Short\n\ntext", 200), "# Short\n\ntext");
  // One line for every 8 units of height: 200 / 8 = 25 here, and 1024 / 8 = 128 below.
  EXPECT_EQ(line_count(thumbnail_excerpt(lines, 200)), 25u);
  EXPECT_EQ(line_count(thumbnail_excerpt(lines, 1024)), 128u);
  // The front matter comes through whole, followed by the same 25 lines that the text alone would
  // give.
  EXPECT_EQ(thumbnail_excerpt(frontmatter + lines, 200), frontmatter + thumbnail_excerpt(lines, 200));
  EXPECT_EQ(thumbnail_excerpt(code, 200), code.substr(0, code.find("after\n")));  // the open block is finished
  const std::string top = thumbnail_excerpt(diagrams, 200);
  EXPECT_TRUE(top.ends_with("```\n") || top.ends_with("```\n\n"));
  // One diagram takes 5 lines and 35 bytes, so 25 lines hold five of them, or 175 bytes. The
  // excerpt must end behind a closing fence, not within a diagram.
  EXPECT_LT(top.size(), 300u);
  EXPECT_EQ(thumbnail_excerpt(huge_line, 200).size(), 256u * 1024);
  EXPECT_EQ(thumbnail_excerpt(accents, 200), std::string(256 * 1024 - 1, 'a'));
  // Without a closing fence the opening one is ordinary text, and the usual limit applies.
  // Otherwise the search for the end would pull in the whole note.
  EXPECT_EQ(line_count(thumbnail_excerpt("---\nnever closed\n" + lines, 200)), 25u);
}

// Holds the stylesheet and script tags in exactly the spelling that load_page_resources looks for.
constexpr const char* kShell =
    "<html><head><link rel=\"stylesheet\" href=\"./quicklook.css\" /></head>"
    "<body><div id=\"quicklook-root\"></div><script src=\"./renderer.js\"></script></body></html>";

TEST(QuickLookPageResources, FoldsTheStylesheetAndDropsTheScriptTag) {
  TempDir dir;
  dir.write("quicklook.html", kShell);
  dir.write("quicklook.css", "body{color:red}");
  dir.write("renderer.js", "window.OrvexQuickLookRenderer = {};");
  auto page = load_page_resources(dir.str());
  ASSERT_TRUE(page) << page.error();
  // The style element takes the place of the link tag and the script tag disappears. The script's
  // text comes back in a field of its own, not in the page.
  EXPECT_EQ(page->shell_html,
            "<html><head><style>body{color:red}</style></head><body><div id=\"quicklook-root\"></div></body></html>");
  EXPECT_EQ(page->renderer_js, "window.OrvexQuickLookRenderer = {};");
}

TEST(QuickLookPageResources, Failures) {
  const std::string missing = describe(RendererHostError::missing_shell_html);
  const std::string mismatch = describe(RendererHostError::shell_template_mismatch);
  const std::string link = R"(<link rel="stylesheet" href="./quicklook.css" />)";
  const std::string script = R"(<script src="./renderer.js"></script>)";
  struct Case {
    // Names the case in the failure message. For the two files below, nullopt means that the file
    // is not written at all, which differs from an empty one.
    const char* name;
    std::optional<std::string> html;
    std::optional<std::string> js;
    std::string result;  // the error, or the shell when it loads
  };
  // The tags are matched letter by letter, so a missing blank, other quotes or an extra attribute
  // is reported as a mismatch. Only the first stylesheet tag is replaced. A missing renderer.js
  // gives the same error as a missing page.
  const std::vector<Case> cases = {
      {"no renderer.js", kShell, std::nullopt, missing},
      {"no quicklook.html", std::nullopt, "1", missing},
      {"stylesheet tag without the blank", R"(<link rel="stylesheet" href="./quicklook.css"/>)" + script, "1", mismatch},
      {"stylesheet tag in single quotes", "<link rel='stylesheet' href='./quicklook.css' />" + script, "1", mismatch},
      {"script tag with an attribute", link + R"(<script defer src="./renderer.js"></script>)", "1", mismatch},
      {"renderer.js not UTF-8", kShell, "\xFF\xFE\xFD", "failed to read renderer.js: not valid UTF-8 text"},
      {"second stylesheet tag stays", link + link + script, "1", "<style>p{}</style>" + link},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that no file of an earlier one can fill a gap.
    TempDir dir;
    if (c.html) dir.write("quicklook.html", *c.html);
    dir.write("quicklook.css", "p{}");
    if (c.js) dir.write("renderer.js", *c.js);
    auto page = load_page_resources(dir.str());
    // Merges success and failure into one string, so the table needs a single column for both.
    EXPECT_EQ(page ? page->shell_html : page.error(), c.result) << c.name;
  }
}

}  // namespace
}  // namespace orvex::quicklook
