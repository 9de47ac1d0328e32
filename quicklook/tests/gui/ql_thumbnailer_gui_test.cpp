// The thumbnailer as the file manager runs it: a fresh process per file, started with the
// command line of its .thumbnailer entry, answering with its exit status and a PNG.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "gui/gui_support.hpp"
#include "support/temp_dir.hpp"

namespace orvex::quicklook {
namespace {

using orvex::testing::TempDir;
using testing::spin_until;

// What one child process left behind. run_commands fills it in two steps: the child-watch callback
// sets the status while the main loop turns, and the error text is read from the pipe after the
// wait. The tests then compare the status with an expected exit code and print or search the error
// text.
struct ProcessRun {
  // Stays -1 when the program could not be started. No real exit status is negative, so such a run
  // cannot pass for an expected 0, 1 or 2.
  int status = -1;
  // What the child wrote to stderr, or GLib's own message when the spawn failed.
  std::string error_output;
};

// Runs the commands side by side while the main loop turns (the loopback listener answers on it),
// as a file manager runs several thumbnailers at once.
std::vector<ProcessRun> run_commands(const std::vector<std::vector<std::string>>& commands) {
  // Bookkeeping for one process while it runs. Its address is handed to the child-watch callback,
  // so it must stay in place until the wait is over.
  struct Child {
    ProcessRun run;
    bool exited = false;
    // Read end of the child's stderr pipe. It keeps -1 when no process was started, and then both
    // the read and the close below are skipped.
    int err_fd = -1;
  };
  // Sized once and never grown: the spawn call and the watch callback hold pointers to these
  // elements, which a reallocation would leave dangling.
  std::vector<Child> children(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::vector<char*> argv;
    // The pointers borrow the strings in commands, which outlive the spawn call. The cast is there
    // only because GLib takes a non-const argv.
    for (const auto& arg : commands[i]) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    g_autoptr(GError) error = nullptr;
    // The entry's command line keeps its 15 s watchdog unless the machine is busy enough to need more.
    g_auto(GStrv) envp = g_environ_setenv(g_get_environ(), "ORVEX_THUMBNAIL_TIMEOUT_MS", "60000", FALSE);
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would reap the child itself and the watch below could
    // not learn its status. Only stderr gets a pipe. PATH is not searched, so the first word of a
    // command must be a path to the program.
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                  nullptr, nullptr, &children[i].err_fd, &error)) {
      // A failed launch counts as exited at once, as no callback will ever come for it and the
      // wait would otherwise last until its limit.
      children[i].run.error_output = error->message;
      children[i].exited = true;
      continue;
    }
    // Called from the main loop, so it runs while spin_until turns it and needs no locking against
    // the code below.
    g_child_watch_add(pid, +[](GPid pid, gint status, gpointer data) {
      auto* child = static_cast<Child*>(data);
      // A death by signal is reported the way shells do, as 128 plus the signal number: SIGKILL,
      // 9, gives 137. A crash is thus never mistaken for the exit codes 1 and 2 that the failure
      // test expects.
      child->run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      child->exited = true;
      g_spawn_close_pid(pid);
    }, &children[i]);
  }
  spin_until([&] { return std::all_of(children.begin(), children.end(), [](const Child& c) { return c.exited; }); },
             120000);
  std::vector<ProcessRun> runs;
  // Collected in the order of the commands, not the order in which they finished, so runs[i]
  // belongs to commands[i]. The tests index both with the same number.
  for (auto& child : children) {
    char buffer[4096];
    ssize_t n = 0;
    // Reads in pieces of up to 4096 bytes until end of file, where read returns 0, or an error,
    // where it returns -1.
    while (child.err_fd >= 0 && (n = ::read(child.err_fd, buffer, sizeof buffer)) > 0) {
      child.run.error_output.append(buffer, static_cast<std::size_t>(n));
    }
    if (child.err_fd >= 0) ::close(child.err_fd);
    runs.push_back(child.run);
  }
  return runs;
}

// front() is valid because run_commands returns one result for each command, even for one that
// failed to start.
ProcessRun run_command(const std::vector<std::string>& command) { return run_commands({command}).front(); }

// A test-build run of the thumbnailer with a generous watchdog: the machine may be busy.
std::vector<std::string> thumbnailer(std::vector<std::string> arguments) {
  // The caller's arguments follow the timeout option. The failure test builds its commands without
  // this helper, as one of its cases needs a short timeout of its own.
  std::vector<std::string> command{ORVEX_THUMBNAILER_BINARY, "--timeout-ms", "60000"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// The command line of the .thumbnailer entry's Exec key, with its fields filled in and the
// program taken from the build.
std::vector<std::string> exec_line(int size, const std::string& uri, const std::string& output) {
  std::ifstream entry(ORVEX_THUMBNAILER_ENTRY);
  std::string line;
  std::string exec;
  while (std::getline(entry, line)) {
    // The five characters of "Exec=" are cut off. If several lines start that way, the last one
    // wins; without one, or without the file, the command comes back empty.
    if (line.starts_with("Exec=")) exec = line.substr(5);
  }
  std::istringstream words(exec);
  std::vector<std::string> command;
  // The line is split at blanks first and the fields are filled in afterwards, so a path or URI
  // with blanks in it stays one argument. Quotes get no special treatment, and a field is replaced
  // only when it is a whole word.
  for (std::string word; words >> word;) {
    if (command.empty()) word = ORVEX_THUMBNAILER_BINARY;
    else if (word == "%s") word = std::to_string(size);
    else if (word == "%u") word = uri;
    else if (word == "%o") word = output;
    command.push_back(word);
  }
  return command;
}

std::string file_uri(const std::string& path) {
  // GLib percent-escapes blanks and non-ASCII bytes, and accepts absolute paths only. The C string
  // is freed on return, after the std::string has copied it.
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  return uri;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Nothing but what the test put there: no PNG and no temporary file left behind.
std::size_t entries_in(const std::string& folder) {
  // g_dir_read_name leaves out "." and "..", so an empty folder gives 0, while hidden files do
  // count. A folder that cannot be opened gives 0 as well, so callers create it first.
  std::size_t count = 0;
  g_autoptr(GDir) dir = g_dir_open(folder.c_str(), 0, nullptr);
  while (dir != nullptr && g_dir_read_name(dir) != nullptr) ++count;
  return count;
}

// The path of the note holds blanks, accents and a check mark, so it has to survive the escaping
// into a URI, the entry's command line and the decoding in the thumbnailer.
TEST(QuickLookThumbnailer, ExecLineOnANoteWithSpacesAndAccents) {
  TempDir dir;
  // The angle brackets around the picture's path let Markdown accept the blank in it.
  const std::string note = dir.write("My Notes/Ünïcode plan ✓.md",
                                     "# Weekly plan\n\n![map](<pictures/red map.png>)\n\n- [ ] write the report\n"
                                     "- [x] call Ana\n\n| day | task |\n|---|---|\n| Mon | gym |\n\n```js\nconsole.log(1)\n```\n");
  g_mkdir_with_parents((dir.str() + "/My Notes/pictures").c_str(), 0755);
  testing::write_colour_png(dir.str() + "/My Notes/pictures/red map.png", 255, 0, 0);
  const std::string out = dir.str() + "/out/thumb.png";
  g_mkdir_with_parents((dir.str() + "/out").c_str(), 0755);
  const std::string uri = file_uri(note);
  // Checks the fixture itself: without an escaped blank in the URI the test would not cover the
  // decoding it is meant for.
  ASSERT_NE(uri.find("%20"), std::string::npos);

  ProcessRun run = run_command(exec_line(256, uri, out));
  ASSERT_EQ(run.status, 0) << run.error_output;
  auto png = testing::summarize_png(out);
  ASSERT_TRUE(png);
  // Size 256 stands for a 256 by 256 box. The width is raised to the minimum of 320, while the
  // height is already above its minimum of 200 and stays.
  EXPECT_EQ(png->width, 320);
  EXPECT_EQ(png->height, 256);
  EXPECT_GT(png->painted, 200);  // the note's text, not an empty image
  EXPECT_GT(testing::count_colour_in_png(out, 255, 0, 0), 1500);  // the picture beside the note
  // Exactly the PNG: a temporary file left beside it would make this 2.
  EXPECT_EQ(entries_in(dir.str() + "/out"), 1u);
}

TEST(QuickLookThumbnailer, HostileNoteRunsNothingAndFetchesNothing) {
  // Has to exist before the note, whose text is built from it, and to live until its count is read
  // at the end.
  testing::ConnectionCounter server;
  TempDir dir;
  const std::string note = dir.write("hostile.md", testing::hostile_note(server));
  const std::string out = dir.str() + "/hostile.png";
  ProcessRun run = run_command(exec_line(128, file_uri(note), out));
  ASSERT_EQ(run.status, 0) << run.error_output;
  // The note must still be drawn; refusing it altogether would also leave the counter at 0.
  EXPECT_TRUE(testing::summarize_png(out).has_value());
  EXPECT_EQ(server.count(), 0);
}

TEST(QuickLookThumbnailer, SizesAndAppearance) {
  TempDir dir;
  const std::string note = dir.write("note.md", "# Dark or light\n\nA paragraph of text that fills a line or two.");
  struct Case {
    std::vector<std::string> options;
    int width, height;
    bool dark;
  };
  // The first case asks for 64 and gets the minimum of 320 by 200. The second also passes -s 64,
  // but --max-size overrides it and both sides are above the minimum, so 1024 by 768 comes out
  // unchanged.
  const std::vector<Case> cases = {
      {{"-s", "64", "--appearance", "light"}, 320, 200, false},
      {{"-s", "64", "--max-size", "1024x768", "--appearance", "dark"}, 1024, 768, true},
  };
  std::vector<std::vector<std::string>> commands;
  for (const auto& c : cases) {
    auto arguments = c.options;
    arguments.push_back(note);
    // The width names the output file, so it must differ between cases: they run side by side and
    // would otherwise overwrite each other.
    arguments.push_back(dir.str() + "/" + std::to_string(c.width) + ".png");
    commands.push_back(thumbnailer(arguments));
  }
  const auto runs = run_commands(commands);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string out = dir.str() + "/" + std::to_string(c.width) + ".png";
    ASSERT_EQ(runs[i].status, 0) << runs[i].error_output;
    auto png = testing::summarize_png(out);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, c.width);
    EXPECT_EQ(png->height, c.height);
    // Fatal on purpose: the brightness of a nearly empty picture would say nothing about the text
    // colour.
    ASSERT_GT(png->painted, 100);
    if (c.dark) EXPECT_GT(png->brightness, 128) << "light text on a dark desktop";
    else EXPECT_LT(png->brightness, 128) << "dark text on a light desktop";
  }
}

TEST(QuickLookThumbnailer, BadInputStillGivesAThumbnail) {
  TempDir dir;
  std::string latin1;
  // The literals are split after \xE9 and \xE7 because a hex escape takes every hex digit that
  // follows, and the "e" and "a" of the words would be swallowed.
  for (int i = 0; i < 20; ++i) latin1 += "Caf\xE9 cr\xE8me br\xFBl\xE9" "e \xE0 la fran\xE7" "aise. ";
  std::string diagrams;
  for (int i = 0; i < 200; ++i) diagrams += "```mermaid\ngraph LR\n  A" + std::to_string(i) + " --> B\n```\n\n";
  std::string huge;
  while (huge.size() < 20 * 1024 * 1024) huge += "A long note's line with **bold** words and a [[link]].\n";
  std::string binary(4096, '\0');
  // 7919 is odd, so its multiples modulo 256 run through every byte value before repeating: 0,
  // 239, 222 and so on, 16 rounds in 4096 bytes. The content is the same on each run.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) & 0xFF);
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"empty.md", ""},
      {"invalid.md", "# Bad \xFF\xFE bytes \xC3\x28 here\n"},
      {"utf16.md", std::string("\xFF\xFE#\0 \0H\0i\0", 10)},
      {"latin1.md", latin1},
      {"binary.md", binary},
      {"diagrams.md", diagrams},
      {"huge.md", huge},
  };
  dir.write("Bundle.textbundle/text.markdown", "# Inside a bundle");
  // The bundle is passed as a folder, not as the text file within it, and its PNG lands beside the
  // folder.
  std::vector<std::string> notes{dir.str() + "/Bundle.textbundle"};
  for (const auto& [name, bytes] : inputs) notes.push_back(dir.write(name, bytes));
  std::vector<std::vector<std::string>> commands;
  for (const auto& note : notes) commands.push_back(thumbnailer({"-s", "128", file_uri(note), note + ".png"}));
  const auto runs = run_commands(commands);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const std::string& note = notes[i];
    // Not fatal, so one failing note does not hide the result of the others.
    EXPECT_EQ(runs[i].status, 0) << note << ": " << runs[i].error_output;
    auto png = testing::summarize_png(note + ".png");
    ASSERT_TRUE(png) << note;
    EXPECT_EQ(png->width, 320) << note;
  }
}

// Each case must end with its own status and message, 1 for an error and 2 for the timeout, and
// leave the output folder empty.
TEST(QuickLookThumbnailer, FailuresExitCleanlyWithoutAPng) {
  TempDir dir;
  const std::string note = dir.write("note.md", "# Note");
  dir.write("hang/quicklook.html",
            "<link rel=\"stylesheet\" href=\"./quicklook.css\" /><div id=\"quicklook-root\"></div>"
            "<script src=\"./renderer.js\"></script>");
  dir.write("hang/quicklook.css", "");
  // The promise never settles, so only the watchdog can end the run. The other page files are
  // present, which keeps this case apart from the one with a missing page.
  dir.write("hang/renderer.js",
            "window.OrvexQuickLookRenderer = { renderMarkdownDocument() { return new Promise(() => {}); } };");
  // The file only brings the folder into being, so the lookup fails on the missing page and not on
  // the folder.
  dir.write("empty-page/.keep", "");
  dir.write("not-a-folder", "x");
  g_mkdir_with_parents((dir.str() + "/out").c_str(), 0755);
  const std::string out = dir.str() + "/out/t.png";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // An empty message matches any output, since find("") returns 0; the case with the NUL therefore
  // checks the status alone. The 1500 of the endless render must win over the 60000 that
  // run_commands puts in the environment.
  const std::vector<Case> cases = {
      {"missing note", {"-s", "128", file_uri(dir.str() + "/gone.md"), out}, 1, "No such file or directory"},
      {"remote location", {"-s", "128", "https://example.com/a.md", out}, 1, "unsupported location"},
      {"NUL in the location", {"-s", "128", "file://" + dir.str() + "/note%00.md", out}, 1, ""},
      {"output folder missing", {"-s", "128", note, dir.str() + "/nowhere/t.png"}, 1, "failed to write thumbnail"},
      {"output folder is a file", {"-s", "128", note, dir.str() + "/not-a-folder/t.png"}, 1, "failed to write thumbnail"},
      {"page missing", {"-s", "128", "--resources", dir.str() + "/empty-page", note, out}, 1, "Missing quicklook.html"},
      {"render never ends", {"-s", "128", "--resources", dir.str() + "/hang", "--timeout-ms", "1500", note, out}, 2,
       "thumbnail timed out"},
      {"no size", {note, out}, 1, "usage"},
  };
  std::vector<std::vector<std::string>> commands;
  for (const auto& c : cases) {
    std::vector<std::string> command{ORVEX_THUMBNAILER_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    commands.push_back(command);
  }
  // Most cases name the same output file and still run side by side, because none of them may
  // write it.
  const auto runs = run_commands(commands);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(runs[i].status, cases[i].status) << cases[i].name << ": " << runs[i].error_output;
    EXPECT_NE(runs[i].error_output.find(cases[i].message), std::string::npos) << cases[i].name << ": " << runs[i].error_output;
  }
  EXPECT_EQ(entries_in(dir.str() + "/out"), 0u);

  if (geteuid() != 0) {  // permission bits do not stop root
    g_mkdir_with_parents((dir.str() + "/locked").c_str(), 0755);
    // Mode 0555 lets the process enter and list the folder but not create files in it, so the
    // write itself has to fail.
    chmod((dir.str() + "/locked").c_str(), 0555);
    ProcessRun run = run_command({ORVEX_THUMBNAILER_BINARY, "-s", "128", note, dir.str() + "/locked/t.png"});
    EXPECT_EQ(run.status, 1) << run.error_output;
    EXPECT_EQ(entries_in(dir.str() + "/locked"), 0u);
    chmod((dir.str() + "/locked").c_str(), 0755);
  }
}

}  // namespace
}  // namespace orvex::quicklook
