/*
 * Runs the commands that open a file, open a URL and reveal a path, with the system launcher
 * replaced by a recorder. The fixture swaps the hooks of the process-wide opener before each test
 * and puts them back afterwards. A test writes real files to a temporary folder, calls a command
 * by name through the dispatcher, and compares the answer's text and the list of launched URIs.
 * Setting `launch_error` makes later launches fail, which shows how each command passes a failure
 * on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lib/opener/open_commands.hpp"
#include "lib/opener/system_open.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace orvex {
namespace {

using testing::FakeApp;
using testing::TempDir;

// Records what would have been launched instead of starting applications.
class OpenCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the hooks are replaced. The new launch hook captures this fixture, so leaving
    // it in the shared opener would have later calls use a destroyed object.
    saved_ = system_opener();
    system_opener().launch_uri = [this](const std::string& uri) -> Status {
      // Recorded before the error check, so a launch that fails is in the list too.
      launched.push_back(uri);
      if (!launch_error.empty()) return fail(launch_error);
      return {};
    };
    // Without a session bus no file manager can be asked, which sends reveal down its fallback of
    // opening a folder.
    system_opener().session_bus = []() -> GDBusConnection* { return nullptr; };
    commands::register_open_commands(registry);
  }
  void TearDown() override { system_opener() = saved_; }

  // Gives the answer as JSON, or "!" and the message for an error. "no answer" remains if the
  // callback has not run when dispatch returns, so these commands must answer right away.
  std::string call(std::string_view name, const Json& args) {
    std::string text = "no answer";
    ManagedState state;
    commands::CommandEnv env{&app, &state, "main"};
    (void)commands::dispatch_command(registry, env, name, args,
                                     [&](commands::Answer a) { text = a ? a->dump() : "!" + a.error(); });
    return text;
  }

  // Escapes the path as a file URI, with a space as "%20". GLib wants an absolute path here, and
  // the string it allocates is freed after the copy into the result.
  std::string uri_of(const std::string& path) {
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    return uri;
  }

  FakeApp app;
  commands::CommandRegistry registry;
  TempDir dir;
  std::vector<std::string> launched;
  std::string launch_error;

 private:
  SystemOpener saved_;
};

TEST_F(OpenCommandsTest, OpenPathOpensRegularFilesThroughTheirCanonicalPath) {
  const std::string note = dir.write("notes/a b.md", "# a");
  std::filesystem::create_symlink(note, dir.path() / "link.md");
  EXPECT_EQ(call("app_open_path", Json{{"filePath", (dir.path() / "link.md").string()}}), R"({"ok":true})");
  ASSERT_EQ(launched.size(), 1u);
  // The URI is that of the link's target, not of link.md.
  EXPECT_EQ(launched[0], uri_of(note));
  EXPECT_NE(launched[0].find("a%20b.md"), std::string::npos);

  // A document with the execute bit (as on a FAT drive) still opens.
  const std::string pdf = dir.write("paper.pdf", "%PDF-1.4\n");
  ::chmod(pdf.c_str(), 0755);
  EXPECT_EQ(call("app_open_path", Json{{"filePath", pdf}}), R"({"ok":true})");
}

TEST_F(OpenCommandsTest, OpenPathRefusesWhatIsNotAFileAndEveryProgram) {
  std::filesystem::create_directories(dir.path() / "folder");
  // The test sets no execute bit on the three files it writes, so they must be recognised
  // otherwise: "tool" has only its "#!" line to give it away, run.sh only its name.
  const std::string script = dir.write("tool", "#!/bin/sh\necho hi\n");
  const std::string named_script = dir.write("run.sh", "echo hi\n");
  const std::string launcher = dir.write("app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
  // A real program under a name without an ending, so the name says nothing about it.
  std::filesystem::copy_file("/bin/true", dir.path() / "binary");
  struct Case {
    std::string path;
    const char* expected;
  };
  const Case cases[] = {
      {(dir.path() / "folder").string(), "!file does not exist"},
      {dir.str() + "/missing.md", "!file does not exist"},
      {"", "!file does not exist"},
      {dir.write("n.md", "x") + std::string("\0", 1), "!file does not exist"},
      {script, "!failed to open file: refusing to open an executable file"},
      {named_script, "!failed to open file: refusing to open an executable file"},
      {launcher, "!failed to open file: refusing to open an executable file"},
      {(dir.path() / "binary").string(), "!failed to open file: refusing to open an executable file"},
  };
  for (const Case& c : cases) EXPECT_EQ(call("app_open_path", Json{{"filePath", c.path}}), c.expected) << c.path;
  // Each refusal has to come before the launcher is reached.
  EXPECT_TRUE(launched.empty());

  // The launcher's own message is passed on behind the command's prefix.
  launch_error = "No application is registered as handling this file";
  EXPECT_EQ(call("app_open_path", Json{{"filePath", dir.write("x.md", "x")}}),
            "!failed to open file: No application is registered as handling this file");
}

TEST_F(OpenCommandsTest, OpenExternalPassesAbsoluteUrlsUnchanged) {
  const std::string script = dir.write("run.sh", "echo hi\n");
  struct Case {
    std::string url;
    const char* expected;
  };
  // The accepted URLs keep their escapes, query and fragment as written. A file URI gets the same
  // check as a path, so it is no way round the refusal of programs.
  const Case cases[] = {
      {"https://example.com/a%20b?q=1#top", "null"},
      {"mailto:someone@example.com", "null"},
      {"obsidian://open?vault=x", "null"},
      {"example.com/page", "!failed to open url: not an absolute URL with a scheme"},
      {"--help", "!failed to open url: not an absolute URL with a scheme"},
      {"", "!failed to open url: not an absolute URL with a scheme"},
      {uri_of(script), "!failed to open url: refusing to open an executable file"},
  };
  for (const Case& c : cases) EXPECT_EQ(call("app_open_external", Json{{"url", c.url}}), c.expected) << c.url;
  // Order and number both count: a rejected URL must not have been launched.
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.com/a%20b?q=1#top", "mailto:someone@example.com",
                                                "obsidian://open?vault=x"}));
  launch_error = "Operation not supported";
  EXPECT_EQ(call("app_open_external", Json{{"url", "https://example.com"}}),
            "!failed to open url: Operation not supported");
}

TEST_F(OpenCommandsTest, RevealWithoutAFileManagerOpensTheFolder) {
  const std::string note = dir.write("notes/today.md", "x");
  EXPECT_EQ(call("app_reveal_in_finder", Json{{"filePath", note}}), R"({"ok":true})");
  EXPECT_EQ(call("app_reveal_in_finder", Json{{"filePath", (dir.path() / "notes").string()}}), R"({"ok":true})");
  // A file opens the folder it lies in. A folder is treated likewise: revealing notes opens its
  // parent, not notes itself.
  EXPECT_EQ(launched, (std::vector<std::string>{uri_of((dir.path() / "notes").string()), uri_of(dir.str())}));

  launch_error = "Operation not supported";
  // A failed launch is answered with `ok` false, whereas a missing path, next, is an error.
  EXPECT_EQ(call("app_reveal_in_finder", Json{{"filePath", note}}), R"({"ok":false})");
  EXPECT_EQ(call("app_reveal_in_finder", Json{{"filePath", dir.str() + "/missing.md"}}), "!path does not exist");
  EXPECT_TRUE(call("app_reveal_in_finder", Json::object()).starts_with("!invalid args `filePath`"));
}

}  // namespace
}  // namespace orvex
