// Document kinds and the document file commands.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>
#include <tuple>

#include "common/atomic_write.hpp"
#include "lib/documents/document_commands.hpp"
#include "lib/documents/documents.hpp"
#include "path_utils/document_kinds.hpp"
#include "support/command_runner.hpp"
#include "support/file_size_limit.hpp"
#include "support/locked_folder.hpp"
#include "support/temp_dir.hpp"

namespace orvex::documents {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Usable just for a file that exists and whose time is not before 1970. For a missing file the
// result holds an error, and for an earlier time the optional inside is empty; neither is checked
// here.
std::uint64_t mtime_ms(const std::string& path) { return *path_utils::modified_ms(path).value(); }

// Moves a file's modified time so that a test can tell a write from no write.
void set_mtime_ms(const std::string& path, std::uint64_t ms) {
  // Splits milliseconds into seconds and nanoseconds: 1700000000123 becomes 1700000000 s and
  // 123000000 ns. The first entry is the access time and the second the modified time; both get
  // the same value.
  const timespec times[2] = {{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000},
                             {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000}};
  // A failed ASSERT leaves just this helper, so the calling test would go on with the old time.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Counts direct children of every kind, hidden ones included, but not what lies in subfolders. The
// save tests use it to notice a temporary file left beside a note.
int entries_in(const fs::path& folder) {
  return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// ---- Document kinds, read from the table the front end's suite reads too.

TEST(DocumentKinds, AgreeWithTheSharedTable) {
  // Four levels up from this source file's folder is the top of the source tree, so the working
  // directory does not matter.
  const fs::path fixture = fs::path(__FILE__).parent_path() / "../../../../tests/fixtures/document-kinds.json";
  const Json table = Json::parse(read_file(fixture.string()));
  // Without a lower bound, a table that had lost its rows would pass, as the loop below would
  // check nothing.
  ASSERT_GT(table["cases"].size(), 20u);
  for (const auto& row : table["cases"]) {
    const std::string name = row["name"];
    EXPECT_EQ(path_utils::is_editable_document_path(name), row["hostEditable"].get<bool>()) << name;
    EXPECT_EQ(path_utils::is_readable_text_document_path(name), row["hostReadable"].get<bool>()) << name;
    // The two sides differ only for a name that is a dot and an extension alone.
    const std::string kind = row["webKind"];
    const bool web_editable = kind == "markdown" || kind == "canvas";
    const auto final_name = path_utils::final_component(name);
    // True for ".md", which starts with a dot and has no second one; false for ".a.md" and "a.md".
    // Such names are left out of the comparison with the web side, but the two host checks above
    // still cover them.
    const bool dot_and_extension = final_name.starts_with('.') && final_name.find('.', 1) == std::string_view::npos;
    if (!dot_and_extension) EXPECT_EQ(web_editable, row["hostEditable"].get<bool>()) << name;
  }
}

// The host's image kinds are the image rows of its MIME table: a file the front end shows as an
// image is read into a data: URL with an image type, and no other kind of name gets one.
TEST(DocumentKinds, ImagesAgreeWithTheSharedTable) {
  const fs::path fixture = fs::path(__FILE__).parent_path() / "../../../../tests/fixtures/document-kinds.json";
  const Json table = Json::parse(read_file(fixture.string()));
  ASSERT_GT(table["imageExtensions"].size(), 10u);
  for (const auto& extension : table["imageExtensions"]) {
    std::string upper = extension;
    // The cast to unsigned char is needed because toupper is undefined for negative values. For an
    // extension "png" the names tried are "a.png" and "/n/B.PNG", so both cases of letters and a
    // name inside a folder are covered.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& name : {"a." + extension.get<std::string>(), "/n/B." + upper}) {
      EXPECT_TRUE(mime_type_for_path(name).starts_with("image/")) << name << ": " << mime_type_for_path(name);
    }
  }
  for (const auto& row : table["cases"]) {
    const std::string name = row["name"];
    // Compared as an equality, so it fails in both directions: an image row without an image type,
    // and any other row that gets one.
    EXPECT_EQ(mime_type_for_path(name).starts_with("image/"), row["webKind"] == "image") << name;
  }
}

TEST(DocumentKinds, InvalidUtf8NamesAreNoDocuments) {
  // The byte 0xFF never occurs in valid UTF-8. It is tried in the stem and in the extension, so a
  // suffix check on ".md" alone would not be enough.
  EXPECT_FALSE(path_utils::is_editable_document_path("/n/\xff.md"));
  EXPECT_FALSE(path_utils::is_readable_text_document_path("/n/a.\xffmd"));
}

TEST(DocumentKinds, PathKeys) {
  // A key is made by text rules alone. Backslashes become slashes and letters become lower case,
  // but "." and ".." segments stay, so two spellings of one place can still have different keys.
  EXPECT_EQ(path_utils::normalize_path_key("C:\\Notes\\Ä.MD"), "c:/notes/ä.md");
  EXPECT_EQ(path_utils::normalize_path_key("/a/./B/../"), "/a/./b/../");
  // An invalid byte becomes the three-byte replacement character, so the key is valid UTF-8 even
  // when the path is not. Case folding can also lengthen a key: the two bytes of İ become three,
  // an i and a combining dot. The last Σ of a word becomes ς rather than σ.
  EXPECT_EQ(path_utils::normalize_path_key("/\xffX"), "/\xEF\xBF\xBDx");
  EXPECT_EQ(path_utils::normalize_path_key("İ"), "i\xCC\x87");
  EXPECT_EQ(path_utils::normalize_path_key("ΟΔΟΣ"), "οδος");
}

TEST(DocumentKinds, ModifiedTime) {
  TempDir dir;
  const std::string note = dir.write("a.md", "x");
  set_mtime_ms(note, 1'700'000'000'123);
  EXPECT_EQ(path_utils::modified_ms(note).value(), 1'700'000'000'123u);
  // Zero is a real time, the epoch itself, and must not be mistaken for "no time".
  set_mtime_ms(note, 0);
  EXPECT_EQ(path_utils::modified_ms(note).value(), 0u);
  // Set directly, since the helper takes an unsigned value. A time before the epoch cannot be
  // given as unsigned milliseconds, so the call succeeds with an empty optional; a file that
  // cannot be looked up is an error instead.
  const timespec before_epoch[2] = {{-5, 0}, {-5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, note.c_str(), before_epoch, 0), 0);
  EXPECT_EQ(path_utils::modified_ms(note).value(), std::nullopt);
  auto missing = path_utils::modified_ms(dir.str() + "/missing.md");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "failed to stat file: No such file or directory");
}

// ---- read_markdown_file

TEST(ReadMarkdownFile, AnswersAndRefusals) {
  TempDir dir;
  const std::string note = dir.write("n.md", "# Hi\n");
  const std::string drawing = dir.write("d.excalidraw", "{}");
  // A name that is just a dot and an extension is not of a readable kind, so this existing file is
  // refused below.
  dir.write(".md", "hidden");
  dir.write("doc.pdf", "%PDF");
  dir.write("bad.md", "ok \xff\xfe");
  fs::create_directories(dir.path() / "folder.md");
  fs::create_symlink(note, dir.path() / "link.md");
  const std::string root = dir.str() + "/";
  // An empty error text stands for success. The path with a NUL byte matters because system calls
  // stop reading at the NUL: "n.md\0x" would open n.md, a file other than the one named. It is
  // refused as no file.
  const std::pair<std::string, std::string> cases[] = {
      {root + "missing.md", "path is not a file"},
      {root + "folder.md", "path is not a file"},
      {root + "n.md" + std::string(1, '\0') + "x", "path is not a file"},
      {root + ".md", "file is not a supported text document"},
      {root + "doc.pdf", "file is not a supported text document"},
      {root + "bad.md", "failed to read file: stream did not contain valid UTF-8"},
      {root + "n.md", ""},
      {root + "link.md", ""},
      {drawing, ""},
  };
  for (const auto& [path, error] : cases) {
    auto read = read_markdown_file(path);
    EXPECT_EQ(read.ok() ? "" : read.error(), error) << path;
  }
  auto linked = read_markdown_file(root + "link.md");
  ASSERT_TRUE(linked.ok());
  // The answer repeats the path that was asked for, not the link's target, while text and time are
  // those of the target.
  EXPECT_EQ(linked->path, root + "link.md");
  EXPECT_EQ(linked->text, "# Hi\n");
  EXPECT_EQ(linked->modified, mtime_ms(note));
  EXPECT_FALSE(linked->read_only);
}

TEST(ReadMarkdownFile, ReadOnlyIsTheOwnerWriteBit) {
  TempDir dir;
  const std::string note = dir.write("n.md", "x");
  // Write permission for group or others does not count: mode 0422 is still read-only, because the
  // owner's write bit is clear.
  const std::pair<fs::perms, bool> cases[] = {
      {fs::perms::owner_read, true},
      {fs::perms::owner_read | fs::perms::group_write | fs::perms::others_write, true},
      {fs::perms::owner_read | fs::perms::owner_write, false},
      {fs::perms::owner_write, false},
  };
  for (const auto& [mode, read_only] : cases) {
    fs::permissions(note, mode);
    // Without the owner's read bit an ordinary user cannot open the file, so the last mode is
    // tried only as root, whom the mode bits do not stop.
    if (::geteuid() != 0 && (mode & fs::perms::owner_read) == fs::perms::none) continue;
    auto read = read_markdown_file(note);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->read_only, read_only);
  }
}

// ---- read_markdown_file_start

TEST(ReadMarkdownFileStart, RefusesWhatAWholeReadRefuses) {
  TempDir dir;
  dir.write("n.md", "# Hi\n");
  dir.write("doc.pdf", "%PDF");
  // The bad byte lies past the part asked for: the whole file is still checked.
  dir.write("bad.md", std::string(100, 'a') + "\xff");
  fs::create_directories(dir.path() / "folder.md");
  const std::string root = dir.str() + "/";
  // Compares the two functions with each other instead of with fixed texts, so their refusals
  // cannot drift apart. The last name is the control that both accept.
  for (const auto* name : {"missing.md", "folder.md", "doc.pdf", "bad.md", "n.md"}) {
    auto whole = read_markdown_file(root + name);
    auto start = read_markdown_file_start(root + name, 10, std::nullopt);
    EXPECT_EQ(start.ok() ? "" : start.error(), whole.ok() ? "" : whole.error()) << name;
  }
}

TEST(ReadMarkdownFileStart, CutsAtAWholeCharacter) {
  TempDir dir;
  // h, é (2 bytes), l, 🙂 (4 bytes), x: 9 bytes.
  const std::string note = dir.write("n.md", "h\xC3\xA9l\xF0\x9F\x99\x82x");
  // Traced by offset: é fills bytes 1 and 2, and the emoji bytes 4 to 7. A limit of 2 falls inside
  // é and gives "h"; a limit of 7 falls inside the emoji and goes back to the 4 bytes before it.
  // The text counts as complete once the limit reaches the 9 bytes of the file. The size is that
  // of the whole file, whatever the cut.
  const std::tuple<std::size_t, std::string, bool> cases[] = {
      {0, "", false},
      {1, "h", false},
      {2, "h", false},
      {3, "h\xC3\xA9", false},
      {4, "h\xC3\xA9l", false},
      {7, "h\xC3\xA9l", false},
      {8, "h\xC3\xA9l\xF0\x9F\x99\x82", false},
      {9, "h\xC3\xA9l\xF0\x9F\x99\x82x", true},
      {64, "h\xC3\xA9l\xF0\x9F\x99\x82x", true},
  };
  for (const auto& [max_bytes, text, complete] : cases) {
    auto start = read_markdown_file_start(note, max_bytes, std::nullopt);
    ASSERT_TRUE(start.ok()) << start.error();
    EXPECT_EQ(start->text, text) << max_bytes;
    EXPECT_EQ(start->complete, complete) << max_bytes;
    EXPECT_EQ(start->size, 9u);
    EXPECT_EQ(start->modified, mtime_ms(note));
  }
}

TEST(ReadMarkdownFileStart, ReadsNothingWhileTheModifiedTimeIsKnown) {
  TempDir dir;
  const std::string note = dir.write("n.md", "first");
  set_mtime_ms(note, 1'700'000'000'000);
  // A known time equal to the file's gives an answer with a time but no text. An empty optional
  // here means "unchanged" and differs from an empty string, which is what a limit of 0 gives.
  auto unchanged = read_markdown_file_start(note, 64, 1'700'000'000'000);
  ASSERT_TRUE(unchanged.ok()) << unchanged.error();
  EXPECT_EQ(unchanged->text, std::nullopt);
  EXPECT_EQ(unchanged->modified, 1'700'000'000'000u);

  dir.write("n.md", "second");
  // Set after the write, because writing moves the time to now. One millisecond is the smallest
  // difference the interface can show, and it has to be enough for a new read.
  set_mtime_ms(note, 1'700'000'000'001);
  for (const std::optional<std::uint64_t> known : {std::optional<std::uint64_t>(1'700'000'000'000), std::optional<std::uint64_t>()}) {
    auto changed = read_markdown_file_start(note, 64, known);
    ASSERT_TRUE(changed.ok()) << changed.error();
    EXPECT_EQ(changed->text, "second");
    EXPECT_EQ(changed->modified, 1'700'000'000'001u);
  }
}

// ---- write_markdown_file: the save decision table

struct SaveCase {
  const char* name;
  bool overwrite;
  // What the caller believes the file's time to be: nothing given, the time it really has, or a
  // time 5 seconds older.
  enum { Absent, Equal, Stale } expected;
  bool same_text;
  const char* error;  // "" when the save succeeds
  // Whether the file is written at all, which is separate from success: a save can succeed without
  // writing.
  bool writes;
};

// A stale time matters only without overwrite, and then the text decides. If the disk already
// holds the same text, the save succeeds and leaves the file alone; if the text differs, it is
// refused. With an equal time or none given, the file is written even when the text is the same.
const SaveCase kSaveCases[] = {
    {"no expectation, new text", false, SaveCase::Absent, false, "", true},
    {"no expectation, same text", false, SaveCase::Absent, true, "", true},
    {"equal time, new text", false, SaveCase::Equal, false, "", true},
    {"equal time, same text", false, SaveCase::Equal, true, "", true},
    {"stale time, same text", false, SaveCase::Stale, true, "", false},
    {"stale time, new text", false, SaveCase::Stale, false, "file changed on disk", false},
    {"overwrite, stale time, new text", true, SaveCase::Stale, false, "", true},
    {"overwrite, equal time, same text", true, SaveCase::Equal, true, "", true},
    {"overwrite, no expectation", true, SaveCase::Absent, false, "", true},
};

TEST(WriteMarkdownFile, DecisionTable) {
  for (const auto& c : kSaveCases) {
    TempDir dir;
    const std::string note = dir.write("n.md", "on disk");
    // A time in the past, so a write, which sets the present time, always moves it. That is the
    // only way to see a write in the cases where old and new text are the same.
    constexpr std::uint64_t kDiskTime = 1'600'000'000'000;
    set_mtime_ms(note, kDiskTime);
    WriteMarkdownArgs args{note, c.same_text ? "on disk" : "new text", std::nullopt, c.overwrite};
    if (c.expected == SaveCase::Equal) args.expected_modified = kDiskTime;
    if (c.expected == SaveCase::Stale) args.expected_modified = kDiskTime - 5000;

    auto saved = write_markdown_file(args);
    EXPECT_EQ(saved.ok() ? "" : saved.error(), std::string(c.error)) << c.name;
    EXPECT_EQ(read_file(note), c.writes ? args.text : "on disk") << c.name;
    EXPECT_EQ(mtime_ms(note) != kDiskTime, c.writes) << c.name;
    if (saved.ok()) {
      EXPECT_EQ(saved->path, note);
      EXPECT_EQ(saved->modified, mtime_ms(note)) << c.name;  // the file's time after the call
    }
    EXPECT_EQ(entries_in(dir.path()), 1) << c.name;  // no temporary file left
  }
}

TEST(WriteMarkdownFile, Refusals) {
  TempDir dir;
  const std::string drawing = dir.write("d.excalidraw", "{}");
  dir.write("t.txt", "x");
  fs::create_directories(dir.path() / "f.md");
  const std::string root = dir.str() + "/";
  // Each case is tried with overwrite on, so no refusal can come from the time check. In the last
  // one the name ends in ".md" but contains a NUL, at which a system call would stop and reach the
  // drawing instead. The explicit length 4 keeps that NUL in the string.
  const std::pair<std::string, std::string> cases[] = {
      {root + "missing.md", "path is not a file"},
      {root + "f.md", "path is not a file"},
      {drawing, "file is not a supported editable document"},
      {root + "t.txt", "file is not a supported editable document"},
      {drawing + std::string("\0.md", 4), "path is not a file"},
  };
  for (const auto& [path, error] : cases) {
    auto saved = write_markdown_file({path, "x", std::nullopt, true});
    ASSERT_FALSE(saved.ok()) << path;
    EXPECT_EQ(saved.error(), error) << path;
  }
  EXPECT_FALSE(fs::exists(root + "missing.md"));  // saving never creates a file
  // The drawing was the target of two refused saves, one of them through the NUL path, and has to
  // be unchanged.
  EXPECT_EQ(read_file(drawing), "{}");
}

TEST(WriteMarkdownFile, FailedWriteLeavesTheNoteByteIdentical) {
  TempDir dir;
  const std::string original = "# Plan\n\nEvery byte of this must survive.\n";
  const std::string note = dir.write("n.md", original);
  // The placeholder is needed because the result is assigned inside the block below; seeing "not
  // run" in a failure would mean the assignment did not happen.
  Result<WriteMarkdownResult> saved = fail("not run");
  {
    // The note has 41 bytes, so the limit is 51. That is enough to overwrite the whole old text
    // before the write of 4096 bytes fails, so a save that wrote straight into the note would have
    // destroyed it. The block ends the limit before the checks run.
    testing::FileSizeLimit full_disk(original.size() + 10);
    saved = write_markdown_file({note, std::string(4096, 'x'), std::nullopt, true});
  }
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "failed to write file: File too large");
  EXPECT_EQ(read_file(note), original);
  EXPECT_EQ(entries_in(dir.path()), 1);
}

TEST(WriteMarkdownFile, SymlinkedNoteWritesItsTargetAndStaysALink) {
  TempDir dir;
  // The target has a folder of its own, so the count at the end shows that nothing was left beside
  // the real file.
  const std::string target = dir.write("real/n.md", "old");
  const std::string link = (dir.path() / "link.md").string();
  fs::create_symlink(target, link);
  auto saved = write_markdown_file({link, "new", std::nullopt, false});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // Renaming a new file over the link's own path would have turned the link into a regular file
  // and left the target old.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(saved->path, link);
  EXPECT_EQ(entries_in(dir.path() / "real"), 1);
}

TEST(WriteMarkdownFile, KeepsModeBitsAndRefusesAClearedOwnerWriteBit) {
  TempDir dir;
  const std::string note = dir.write("n.md", "old");
  ::chmod(note.c_str(), 0640);
  ASSERT_TRUE(write_markdown_file({note, "new", std::nullopt, false}).ok());
  struct stat info {};
  ::stat(note.c_str(), &info);
  // The mask drops the file type bits. Replacing a note puts a new file in its place, so the old
  // mode has to be carried over on purpose.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  ::chmod(note.c_str(), 0444);
  // Overwrite does not lift the write protection. Renaming needs permission on the folder, not on
  // the note, so a replacement would get through here; the owner's write bit has to be checked for
  // itself.
  auto refused = write_markdown_file({note, "newer", std::nullopt, true});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "failed to write file: Permission denied");
  EXPECT_EQ(read_file(note), "new");
  ::stat(note.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0444u);
}

TEST(AtomicReplace, ACancelledReplacementLeavesTheTargetAlone) {
  TempDir dir;
  const std::string file = dir.write("n.md", "old");
  ReplaceOptions options;
  // The hook can still call off the replacement. Its error reaches the caller word for word, and
  // the new content already prepared has to be removed again, which the count below checks.
  options.before_replace = [] { return Status(fail("file changed on disk")); };
  auto replaced = replace_file_contents(file, "new", options);
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error(), "file changed on disk");
  EXPECT_EQ(read_file(file), "old");
  EXPECT_EQ(entries_in(dir.path()), 1);
}

// A note only its owner may read stays so while its new content is written:
// the temporary copy beside it is never readable by others, not even for a moment.
TEST(AtomicReplace, APrivateNoteIsNeverReadableByOthersWhileItIsWritten) {
  TempDir dir;
  // With this mask a plainly created file gets mode 0644, so a copy made without care would show
  // up as readable by others. The mask belongs to the whole process and is therefore restored
  // before anything can end the test.
  const mode_t saved_mask = ::umask(022);
  const std::string note = dir.write("private.md", "old");
  ::chmod(note.c_str(), 0600);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch is in place before the thread starts and before the write, so the creation cannot
  // slip past.
  ASSERT_GE(::inotify_add_watch(watch, dir.str().c_str(), IN_CREATE), 0);
  mode_t widest = 0;
  bool seen = false;
  std::thread watcher([&] {
    // The buffer is read as an inotify_event, so it needs that type's alignment. It has room for
    // several events, but only the first is looked at.
    alignas(inotify_event) char buffer[4096];
    pollfd ready{watch, POLLIN, 0};
    // The time limit lets the thread end when no file with a name is created; without it the join
    // below would wait for ever.
    if (::poll(&ready, 1, 5000) != 1) return;
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    if (n <= 0) return;
    const auto* event = reinterpret_cast<const inotify_event*>(buffer);
    const std::string temporary = dir.str() + "/" + event->name;
    struct stat info {};
    while (::stat(temporary.c_str(), &info) == 0) {  // until it is renamed over the note
      seen = true;
      // The bits of group and others are gathered over all the looks, so access that was open for
      // one look is still seen at the end.
      widest |= info.st_mode & 077;
    }
  });
  // Eight MiB keep the write going long enough for the watcher to look more than once. The result
  // is kept and not asserted here, because leaving the test with the thread still running would
  // end the process and leave the mask changed.
  const bool written = replace_file_contents(note, std::string(8u << 20, 'x')).ok();
  // The thread writes two plain variables and uses the descriptor, so it has to be finished before
  // they are read and before the descriptor is closed.
  watcher.join();
  ::close(watch);
  ::umask(saved_mask);
  ASSERT_TRUE(written);
  // Where the file system makes unnamed files, the copy gets a name only with its final mode, just
  // before the rename, and may come and go unseen; a named copy is always seen.
  const int unnamed = ::open(dir.str().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) ::close(unnamed);
  else EXPECT_TRUE(seen);
  EXPECT_EQ(widest, 0u) << "the note's text was readable by others while it was written";
  struct stat info {};
  ::stat(note.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // A file that did not exist gets the usual mode of new files.
  ::umask(027);
  const std::string fresh = (dir.path() / "new.json").string();
  const bool created = replace_file_contents(fresh, "{}").ok();
  ::umask(saved_mask);
  ASSERT_TRUE(created);
  ::stat(fresh.c_str(), &info);
  // New files start from 0666, and the mask 027 takes away the group's write bit and all the bits
  // of others, which leaves 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A folder the user may not write to (the note in it writable) leaves no room for a temporary file:
// the save writes the note in place, and the time it answers is the one the note has afterwards,
// so the next save (and the next disk poll) sees no change made by someone else.
TEST(WriteMarkdownFile, WithoutRoomForATemporaryFileWritesInPlaceAndAnswersTheTimeItLeft) {
  TempDir dir;
  const std::string note = dir.write("notes/n.md", "old");
  testing::LockedFolder locked(dir.str() + "/notes");
  if (!locked.locked()) GTEST_SKIP() << "cannot make a folder refuse new files here";
  // Passed as the expected time and renewed after each save. If a save answered an older time than
  // the file really has, the next one would be refused with "file changed on disk", since the text
  // differs.
  std::uint64_t baseline = mtime_ms(note);
  // The second text is shorter than the first, so writing in place has to cut the file: otherwise
  // the end of the longer text would remain.
  for (const std::string text : {"first, longer than before", "short", "third"}) {
    // The pause gives each save a time of its own. Two writes within one tick of the file clock
    // could share a time and hide a wrong answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    auto saved = write_markdown_file({note, text, baseline, false});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(read_file(note), text);
    EXPECT_EQ(saved->modified, mtime_ms(note)) << text;
    baseline = *saved->modified;
  }
  EXPECT_EQ(entries_in(dir.path() / "notes"), 1);
}

TEST(AtomicReplace, StaleTemporaryFilesOfACrashAreRemovedAtTheNextSave) {
  TempDir dir;
  const std::string note = dir.write("n.md", "old");
  // The four files separate the two conditions for removal, name and age. The first has a matching
  // name and is an hour old, so it goes. The second matches but is new and may belong to a save
  // still under way. The third is old but has capitals after the prefix, and the fourth lacks the
  // rest of the prefix, so both stay.
  const std::string stale = dir.write(".orvex-save-abcdefgh12", std::string(100, 'x'));
  const std::string young = dir.write(".orvex-save-0123456789", "being written");
  const std::string other = dir.write(".orvex-save-NOTOURS123", "kept");
  const std::string hidden = dir.write(".orvex-saved", "kept");
  set_mtime_ms(stale, (static_cast<std::uint64_t>(std::time(nullptr)) - 3600) * 1000);
  // Very old, one second after the epoch, so its age cannot be the reason it is kept.
  set_mtime_ms(other, 1000);
  ASSERT_TRUE(replace_file_contents(note, "new").ok());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(hidden));
  EXPECT_EQ(read_file(note), "new");
}

// Where the file system makes files without a name, the new content never has one until it is
// complete: a save that dies half way (here: the disk fills up) leaves nothing beside the note.
TEST(AtomicReplace, AnInterruptedSaveLeavesNoTemporaryFileBehind) {
  TempDir dir;
  // Asks the file system itself whether it can make files without a name, since that depends on
  // where the temporary folder lies.
  const int probe = ::open(dir.str().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "the file system makes no unnamed files";
  ::close(probe);
  const std::string note = dir.write("n.md", "old");
  // Non-blocking, because the expected outcome is that there is nothing to read: a blocking read
  // would hang. Events are queued by the kernel, so one read after the write is enough and no
  // thread is needed.
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.str().c_str(), IN_CREATE), 0);
  Status written = fail("not run");
  {
    testing::FileSizeLimit full_disk(1000);
    written = replace_file_contents(note, std::string(4096, 'x'));
  }
  alignas(inotify_event) char buffer[4096];
  const ssize_t events = ::read(watch, buffer, sizeof buffer);
  ::close(watch);
  EXPECT_FALSE(written.ok());
  // With no event waiting the read returns -1, so a positive count means that some name appeared
  // in the folder.
  EXPECT_LE(events, 0) << "a named temporary file was created";
  EXPECT_EQ(read_file(note), "old");
  EXPECT_EQ(entries_in(dir.path()), 1);
}

// ---- create_markdown_file

TEST(CreateMarkdownFile, CreatesExclusivelyWithParents) {
  TempDir dir;
  const std::string root = dir.str() + "/";
  dir.write("taken.md", "keep");
  fs::create_directories(dir.path() / "folder.md");
  fs::create_symlink(root + "taken.md", root + "live-link.md");
  // Creation has to fail on a link even if its target is missing; following it would make a file
  // in a place the path does not name.
  fs::create_symlink(root + "nowhere.md", root + "dangling.md");
  dir.write("file", "x");
  // The kind of the file is not checked here: "plain.txt" is created although such a file could
  // not be saved as a note. Missing parents are made, and a parent that is a regular file fails at
  // that step. The length 6 keeps the NUL inside "a\0b.md".
  const std::pair<std::string, std::string> cases[] = {
      {root + "taken.md", "file already exists"},
      {root + "folder.md", "file already exists"},
      {root + "live-link.md", "file already exists"},
      {root + "dangling.md", "file already exists"},
      {root + "file/below.md", "failed to create parent directory: Not a directory"},
      {root + std::string("a\0b.md", 6), "failed to write file: Invalid argument"},
      {root + "new/deep/n.md", ""},
      {root + "plain.txt", ""},
  };
  for (const auto& [path, error] : cases) {
    auto created = create_markdown_file(path, "# New\n");
    EXPECT_EQ(created.ok() ? "" : created.error(), error) << path;
    if (created.ok()) {
      EXPECT_EQ(*created, path);
      EXPECT_EQ(read_file(path), "# New\n");
    }
  }
  EXPECT_EQ(read_file(root + "taken.md"), "keep");
  EXPECT_FALSE(fs::exists(root + "nowhere.md"));  // nothing was written through the dangling link
}

TEST(CreateMarkdownFile, AFailedWriteLeavesNoHalfFile) {
  TempDir dir;
  const std::string path = dir.str() + "/n.md";
  Result<std::string> created = fail("not run");
  {
    // Sixteen bytes fit and the rest of the 1000 do not, so the failure comes when the file
    // already exists. It has to be removed again, or a second attempt would be answered with "file
    // already exists".
    testing::FileSizeLimit full_disk(16);
    created = create_markdown_file(path, std::string(1000, 'x'));
  }
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "failed to write file: File too large");
  EXPECT_FALSE(fs::exists(path));
}

TEST(CreateMarkdownFile, ANoteForALinkStaysInsideTheLinkFolderThroughFolderLinks) {
  TempDir dir;
  const std::string notes = dir.str() + "/notes";
  const std::string elsewhere = dir.str() + "/elsewhere";
  fs::create_directories(notes + "/real");
  fs::create_directories(elsewhere);
  fs::create_symlink(elsewhere, notes + "/away");        // a folder link leading out
  fs::create_symlink(notes + "/real", notes + "/alias");  // a folder link that stays inside
  // The folder is compared by whole segments, so "notesx" is outside "notes" although the text
  // begins the same. Paths with "." or ".." segments and relative paths are refused outright, even
  // "/./dot.md", which would stay inside. Links are followed before deciding: "away" leads out,
  // "alias" leads to a folder within.
  const std::pair<std::string, std::string> cases[] = {
      {notes + "/away/escaped.md", "path is outside the link folder"},
      {notes + "/away/deeper/escaped.md", "path is outside the link folder"},
      {notes + "/../elsewhere/climbed.md", "path is outside the link folder"},
      {notes + "/./dot.md", "path is outside the link folder"},
      {elsewhere + "/beside.md", "path is outside the link folder"},
      {notes + "x/sibling.md", "path is outside the link folder"},
      {"relative/n.md", "path is outside the link folder"},
      {notes + "/top.md", ""},
      {notes + "/real/new/deep.md", ""},
      {notes + "/alias/through-link.md", ""},
  };
  for (const auto& [path, error] : cases) {
    // The check has to come before any parent is made. For "away/deeper/escaped.md" creating the
    // parents first would already leave a folder outside.
    auto created = create_markdown_file_within(path, "# New\n", notes);
    EXPECT_EQ(created.ok() ? "" : created.error(), error) << path;
    if (created.ok()) EXPECT_EQ(read_file(path), "# New\n");
  }
  EXPECT_EQ(entries_in(elsewhere), 0);  // nothing, not even a folder, was made through the link
  // The file made through the inner link is looked up by its real place, which shows that the link
  // was followed and not replaced.
  EXPECT_EQ(read_file(notes + "/real/through-link.md"), "# New\n");
}

// ---- write_attachment_file

TEST(Attachments, NameCleaning) {
  // Only the last path component is used, and a run of unusable characters becomes one dash, so
  // the five between a and b give "a-b". Dots, dashes and spaces at the ends are trimmed; if
  // nothing is left, or the name is not UTF-8, the stem is "image". A name without an extension
  // gets ".png". One literal is split so that its b is not read as part of the hex escape.
  const std::pair<const char*, const char*> cases[] = {
      {"", "image.png"},
      {"shots/a:b.png", "a-b.png"},
      {"x***y.jpg", "x-y.jpg"},
      {" .hidden ", "hidden.png"},
      {"photo.", "photo.png"},
      {"...", "image.png"},
      {"-- . --", "image.png"},
      {"a/..", "image.png"},
      {"dir/.", "dir.png"},
      {"Screen Shot 2024.PNG", "Screen Shot 2024.PNG"},
      {"tab\there\x01.gif", "tab-here-.gif"},
      {"a\xC2\x85\xC2\x9F" "b.webp", "a-b.webp"},
      {"\xE2\x80\x83report .pdf", "report.pdf"},
      {"archive.tar.gz", "archive.tar.gz"},
      {"bad\xff.png", "image.png"},
      {"name. png", "name.png"},
      {"a?<>|\"b", "a-b.png"},
  };
  for (const auto& [input, expected] : cases) {
    // Cleaning and splitting are tested as a pair, since the writer needs stem and extension apart
    // to put a number between them.
    const auto [stem, extension] = attachment_stem_and_extension(sanitize_attachment_file_name(input));
    EXPECT_EQ(stem + extension, expected) << input;
  }
}

TEST(Attachments, TakenNamesGetNumbers) {
  TempDir dir;
  // Neither folder exists yet; the first write has to make both.
  const std::string folder = dir.str() + "/assets/deep";
  const std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0};
  const char* expected[] = {"a-b.png", "a-b-1.png", "a-b-2.png"};
  for (const char* name : expected) {
    // The same request three times. The name is cleaned first and only then checked for being
    // taken, so the numbers follow the cleaned form "a-b".
    auto written = write_attachment_file({folder, "shots/a:b.png", bytes});
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->file_name, name);
    EXPECT_EQ(written->path, folder + "/" + name);
    // The length is given because the content ends in a NUL, which a plain literal would lose.
    EXPECT_EQ(read_file(written->path), std::string("\x89PNG\0", 5));
  }
}

TEST(Attachments, AllCandidatesTakenWritesNothing) {
  TempDir dir;
  dir.write("img.png", "0");
  // Together with the plain name this takes 1000 names, the last being img-999.png. No number
  // above that is tried, so the write gives up and the folder still holds 1000 files.
  for (int n = 1; n <= 999; ++n) dir.write("img-" + std::to_string(n) + ".png", "0");
  auto written = write_attachment_file({dir.str(), "img.png", {1, 2, 3}});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "could not choose a unique attachment file name");
  EXPECT_EQ(entries_in(dir.path()), 1000);
}

TEST(Attachments, FailuresLeaveNoPartialFile) {
  TempDir dir;
  dir.write("file", "x");
  // A regular file stands where a parent folder is needed, so the error comes from making the
  // folder and not from writing the attachment.
  auto no_folder = write_attachment_file({dir.str() + "/file/assets", "a.png", {1}});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error(), "failed to create attachment directory: Not a directory");

  // The length 4 keeps the NUL in the folder's name. Cut at the NUL, the path would name a folder
  // "x" that could be made.
  auto nul = write_attachment_file({dir.str() + std::string("/x\0y", 4), "a.png", {1}});
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error(), "failed to create attachment directory: Invalid argument");

  Result<WriteAttachmentResult> written = fail("not run");
  {
    testing::FileSizeLimit full_disk(100);
    written = write_attachment_file({dir.str() + "/assets", "big.png", std::vector<std::uint8_t>(5000, 7)});
  }
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "failed to write attachment file: File too large");
  // The folder made for the attachment stays; the half-written file in it has to be gone.
  EXPECT_EQ(entries_in(dir.path() / "assets"), 0);
}

// ---- read_file_data_url

TEST(DataUrl, MimeTypesAndEncoding) {
  TempDir dir;
  // The type comes from the extension in any case of letters, never from the content. A missing
  // extension, a lone ".png" and a type not in the table fall back to application/octet-stream.
  // Base64 turns 3 bytes into 4 characters, so "abc" has no padding, "ab" ends in one "=" and "a"
  // in two. An empty file gives just the prefix.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"empty.png", "", "data:image/png;base64,"},
      {"photo.JPG", "abc", "data:image/jpeg;base64,YWJj"},
      {"clip.MoV", "ab", "data:video/quicktime;base64,YWI="},
      {"noext", "\xff\xfe\xfd", "data:application/octet-stream;base64,//79"},
      {".png", "a", "data:application/octet-stream;base64,YQ=="},
      {"bad.md", "ok \xff", "data:application/octet-stream;base64,b2sg/w=="},
      {"book.epub", "", "data:application/epub+zip;base64,"},
  };
  for (const auto& [name, content, url] : cases) {
    const std::string path = dir.write(name, content);
    auto read = read_file_data_url(path);
    ASSERT_TRUE(read.ok()) << name << ": " << read.error();
    EXPECT_EQ(read->data_url, url) << name;
  }
  // Larger files are refused before anything is read (a sparse file of 256 MiB and one byte).
  const std::string huge = dir.write("huge.mp4", "");
  // One byte over the limit is the smallest size that must be refused. Truncating upwards sets the
  // length without writing data, so the test needs no real space for it.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxDataUrlBytes) + 1), 0);
  auto too_large = read_file_data_url(huge);
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error(), "failed to read file: file too large");

  auto folder = read_file_data_url(dir.str());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "path is not a file");
}

// ---- Through the dispatcher: exact answers and argument errors

class DocumentCommands : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so each one starts with its own folder, registry and
  // app, and with the real document commands registered.
  DocumentCommands() { commands::register_document_commands(registry); }
  // The outcome's text is the serialized answer on success and the error message on failure, which
  // is why the tests compare the same field for both.
  testing::CommandOutcome run(const std::string& name, Json args) {
    return testing::run_command(registry, app, name, std::move(args));
  }
  TempDir dir;
  commands::CommandRegistry registry;
  testing::FakeApp app;
};

TEST_F(DocumentCommands, AnswersKeepFieldOrder) {
  const std::string note = dir.write("n.md", "héllo\n");
  set_mtime_ms(note, 1'700'000'000'123);
  auto read = run("read_markdown_file", Json{{"path", note}});
  ASSERT_TRUE(read.ok) << read.text;
  EXPECT_EQ(read.text, R"({"path":")" + note + R"(","text":"héllo\n","modified":1700000000123,"readOnly":false})");
  // The note has 7 bytes, as é takes two. A limit of 2 falls inside é, so the text is "h" while
  // the size still says 7.
  auto start = run("read_markdown_file_start", Json{{"path", note}, {"maxBytes", 2u}, {"knownModified", nullptr}});
  EXPECT_EQ(start.text, R"({"path":")" + note + R"(","text":"h","modified":1700000000123,"size":7,"complete":false})");
  // The known time matches, so the text is null. The size is given all the same, and complete is
  // false because no text was delivered.
  auto known = run("read_markdown_file_start", Json{{"path", note}, {"maxBytes", 2u}, {"knownModified", 1'700'000'000'123ull}});
  EXPECT_EQ(known.text, R"({"path":")" + note + R"(","text":null,"modified":1700000000123,"size":7,"complete":false})");


  // The record also comes as an array of its fields in order; null means absent.
  auto saved = run("write_markdown_file", Json{{"args", Json::array({note, "new", 1'700'000'000'123ull, nullptr})}});
  ASSERT_TRUE(saved.ok) << saved.text;
  // The file's time is read again here, since the save has just replaced the one set above.
  EXPECT_EQ(saved.text, R"({"path":")" + note + R"(","modified":)" + std::to_string(mtime_ms(note)) + "}");

  // The fields come in another order than in the array form: an object is read by name. The bytes
  // 104 and 105 are "hi", which the next call reads back as "aGk=", so that call depends on this
  // one.
  auto attached = run("write_attachment_file",
                      Json::parse(R"({"args":{"bytes":[104,105],"fileName":"x.png","directory":")" + dir.str() + R"("}})"));
  ASSERT_TRUE(attached.ok) << attached.text;
  EXPECT_EQ(attached.text, R"({"path":")" + dir.str() + R"(/x.png","fileName":"x.png"})");

  auto data = run("read_file_data_url", Json{{"path", dir.str() + "/x.png"}});
  EXPECT_EQ(data.text, R"({"dataUrl":"data:image/png;base64,aGk=","mimeType":"image/png"})");

  // The unknown key is ignored, and an empty text is a valid new file.
  auto created = run("create_markdown_file", Json{{"path", dir.str() + "/c.md"}, {"text", ""}, {"extra", 1}});
  EXPECT_EQ(created.text, R"({"path":")" + dir.str() + R"(/c.md"})");
}

// The page sends a pasted image as Base64 text in "bytesBase64" (the list of numbers takes
// seconds to build, send and read for a photo of tens of megabytes); the list still works, and
// exactly one of the two is given. Whatever is refused writes nothing.
TEST_F(DocumentCommands, AttachmentBytesComeAsBase64OrAsTheList) {
  const std::string folder = dir.str() + "/assets";
  std::string every_byte;
  // Covers each byte value once, so NUL and the bytes above 127 have to survive the decoding as
  // well.
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  gchar* every_byte_base64 = g_base64_encode(reinterpret_cast<const guchar*>(every_byte.data()), every_byte.size());
  struct Written {
    const char* name;
    Json args;
    std::string content;
  };
  // An empty Base64 text is a given value and makes an empty file, whereas null counts as not
  // given. The array form has the list in third place and the Base64 text in fourth, and may stop
  // after the third.
  const Written written[] = {
      {"b64.png", {{"directory", folder}, {"fileName", "b64.png"}, {"bytesBase64", "aGk="}}, "hi"},
      {"every.bin", {{"directory", folder}, {"fileName", "every.bin"}, {"bytesBase64", every_byte_base64}}, every_byte},
      {"one.png", {{"directory", folder}, {"fileName", "one.png"}, {"bytesBase64", "/w=="}}, "\xff"},
      {"empty.png", {{"directory", folder}, {"fileName", "empty.png"}, {"bytesBase64", ""}}, ""},
      {"list.png", {{"directory", folder}, {"fileName", "list.png"}, {"bytes", Json::array({104u, 105u})}, {"bytesBase64", nullptr}}, "hi"},
      {"array.png", Json::array({folder, "array.png", Json::array({104u, 105u})}), "hi"},
      {"array4.png", Json::array({folder, "array4.png", nullptr, "aGk="}), "hi"},
  };
  // The string belongs to the caller of g_base64_encode. It can be freed here because the table
  // has already copied it into its JSON value.
  g_free(every_byte_base64);
  for (const auto& w : written) {
    auto outcome = run("write_attachment_file", Json{{"args", w.args}});
    ASSERT_TRUE(outcome.ok) << w.name << ": " << outcome.text;
    EXPECT_EQ(outcome.text, R"({"path":")" + folder + "/" + w.name + R"(","fileName":")" + w.name + R"("})");
    EXPECT_EQ(read_file(folder + "/" + w.name), w.content) << w.name;
  }

  const std::string prefix = "invalid args `args` for command `write_attachment_file`: ";
  // The length is checked before the characters, so the text with a line break fails for its 5
  // characters and not for the break. Offsets and lengths count bytes: é is two, which brings
  // "aGé" to a length of 4 and puts the fault at offset 2. Padding may stand only at the very end,
  // so "aGk=aGk=" fails at offset 3, and the URL variant with "-" and "_" is not accepted.
  const std::pair<Json, std::string> refused[] = {
      {"aGk", "field `bytesBase64`: not base64: length 3 is not a multiple of 4"},
      {"aGk=\n", "field `bytesBase64`: not base64: length 5 is not a multiple of 4"},
      {"aG k", "field `bytesBase64`: not base64: character 0x20 at offset 2"},
      {"a=Gk", "field `bytesBase64`: not base64: character \"=\" at offset 1"},
      {"aGk=aGk=", "field `bytesBase64`: not base64: character \"=\" at offset 3"},
      {"====", "field `bytesBase64`: not base64: character \"=\" at offset 0"},
      {"-_8=", "field `bytesBase64`: not base64: character \"-\" at offset 0"},
      {"aG\xC3\xA9", "field `bytesBase64`: not base64: character 0xC3 at offset 2"},
      {5, "field `bytesBase64`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& [base64, error] : refused) {
    auto outcome = run("write_attachment_file",
                       Json{{"args", {{"directory", folder}, {"fileName", "bad.png"}, {"bytesBase64", base64}}}});
    EXPECT_FALSE(outcome.ok) << json_text(base64);
    EXPECT_EQ(outcome.text, prefix + error);
  }
  auto both = run("write_attachment_file",
                  Json{{"args", {{"directory", folder}, {"fileName", "bad.png"}, {"bytes", Json::array({1u})}, {"bytesBase64", "AQ=="}}}});
  EXPECT_EQ(both.text, prefix + "field `bytesBase64`: give either `bytes` or `bytesBase64`, not both");
  // With neither given, the error names the list field, not the Base64 one.
  auto neither = run("write_attachment_file", Json{{"args", {{"directory", folder}, {"fileName", "bad.png"}}}});
  EXPECT_EQ(neither.text, prefix + "field `bytes`: missing field");
  auto long_array = run("write_attachment_file", Json{{"args", Json::array({folder, "bad.png", nullptr, "AQ==", 1})}});
  EXPECT_EQ(long_array.text, prefix + "invalid length 5, expected 3 to 4 elements in sequence");
  // The refused calls share one file name, so this single check covers them together. The folder
  // itself exists from the accepted calls above.
  EXPECT_FALSE(fs::exists(folder + "/bad.png"));
  // Decoding and writing tens of megabytes must not stop the windows from drawing.
  EXPECT_EQ(registry.find("write_attachment_file")->run, commands::RunClass::Pool);
}

TEST_F(DocumentCommands, CreateTakesTheLinkFolderToStayIn) {
  fs::create_directories(dir.path() / "notes");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "notes" / "away");
  const std::string notes = dir.str() + "/notes";
  // The optional key "within" switches on the folder check. "away" leads out of the notes folder,
  // so the call is refused, and the next line makes sure that no file appeared behind the link.
  auto refused = run("create_markdown_file", Json{{"path", notes + "/away/c.md"}, {"text", ""}, {"within", notes}});
  EXPECT_EQ(refused.text, "path is outside the link folder");
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "c.md"));
  auto created = run("create_markdown_file", Json{{"path", notes + "/c.md"}, {"text", ""}, {"within", notes}});
  EXPECT_EQ(created.text, R"({"path":")" + notes + R"(/c.md"})");
}

TEST_F(DocumentCommands, ArgumentErrors) {
  const std::string note = dir.write("n.md", "x");
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // The wording tells where a value was missing: "missing required key" is a top-level argument of
  // the command, "missing field" a part of the record inside "args". The array form of
  // write_markdown_file has to have its 4 elements, with null for the ones left out.
  const Case cases[] = {
      {"read_markdown_file", Json{{"path", nullptr}},
       "invalid args `path` for command `read_markdown_file`: invalid type: null, expected a string"},
      {"read_markdown_file", Json::object(), "invalid args `path` for command `read_markdown_file`: missing required key"},
      {"write_markdown_file", Json{{"args", {{"path", note}, {"text", "y"}, {"expectedModified", -1}}}},
       "invalid args `args` for command `write_markdown_file`: field `expectedModified`: invalid type: integer `-1`, "
       "expected an unsigned integer"},
      {"write_markdown_file", Json{{"args", {{"path", note}, {"text", "y"}, {"expectedModified", 1.5}}}},
       "invalid args `args` for command `write_markdown_file`: field `expectedModified`: invalid type: floating point "
       "`1.5`, expected an unsigned integer"},
      {"write_markdown_file", Json{{"args", {{"path", note}}}},
       "invalid args `args` for command `write_markdown_file`: field `text`: missing field"},
      {"write_markdown_file", Json{{"args", Json::array({note, "y"})}},
       "invalid args `args` for command `write_markdown_file`: invalid length 2, expected 4 elements in sequence"},
      {"write_attachment_file", Json::parse(R"({"args":{"directory":"/tmp","fileName":"a","bytes":[1,256]}})"),
       "invalid args `args` for command `write_attachment_file`: field `bytes`: invalid type: integer `256`, expected u8"},
      {"create_markdown_file", Json{{"path", note}},
       "invalid args `text` for command `create_markdown_file`: missing required key"},
      {"read_markdown_file_start", Json{{"path", note}},
       "invalid args `maxBytes` for command `read_markdown_file_start`: missing required key"},
  };
  for (const auto& c : cases) {
    auto outcome = run(c.command, c.args);
    EXPECT_FALSE(outcome.ok) << c.command;
    EXPECT_EQ(outcome.text, c.error);
  }
  // The faulty saves named this existing note with new text, so its old content shows that they
  // were refused before any file was touched.
  EXPECT_EQ(read_file(note), "x");
}

}  // namespace
}  // namespace orvex::documents
