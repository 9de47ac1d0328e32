// A second launch of the program hands its documents (or a reopen) to the
// running instance, which routes them as the file manager's opens.
#include <filesystem>

#include "gui/shell_harness.hpp"
#include "lib/windows/app_windows.hpp"
#include "support/temp_dir.hpp"

namespace orvex {
namespace {

using testing::harness;
using testing::pump_until;

// Runs the program binary with `args` in `cwd` and answers its exit status
// once it has ended (the event loop keeps running meanwhile).
int launch_second(const std::vector<std::string>& args, const std::string& cwd) {
  g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_set_cwd(launcher, cwd.c_str());
  std::vector<const char*> argv{ORVEX_BINARY};
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSubprocess) process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  if (process == nullptr) {
    ADD_FAILURE() << error->message;
    return -1;
  }
  bool done = false;
  g_subprocess_wait_async(process, nullptr, +[](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; },
                          &done);
  if (!pump_until([&] { return done; }, 20000)) return -2;
  return g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -3;
}

class SecondLaunch : public ::testing::Test {
 protected:
  void SetUp() override { harness().reset(); }
  void TearDown() override { harness().reset(); }
  testing::TempDir dir;
};

TEST_F(SecondLaunch, WithoutArgumentsReopensTheMainWindow) {
  EXPECT_EQ(launch_second({}, dir.str()), 0);
  ASSERT_TRUE(pump_until([] { return harness().shell->has_window("main"); }));
  EXPECT_TRUE(harness().shell->is_window_visible("main"));
}

TEST_F(SecondLaunch, ADocumentReachesTheFocusedEditorWindow) {
  const std::string editor = testing::main_and_focused_editor_recording("orvex://open-file");
  ASSERT_FALSE(editor.empty());

  const std::string note = dir.write("notes/today.md", "# today");
  // A path relative to the second launch's working folder.
  EXPECT_EQ(launch_second({"notes/today.md"}, dir.str()), 0);
  ASSERT_TRUE(pump_until([&] { return testing::received(editor).size() == 1; }));
  testing::pump_for(200);
  EXPECT_EQ(testing::received(editor), (Json::array({Json::array({"orvex://open-file", Json{{"path", note}}})})));
  EXPECT_EQ(testing::received("main"), Json::array());
  EXPECT_EQ(harness().state.app_state->take_pending_open_file(editor), std::optional<std::string>(note));
  EXPECT_TRUE(harness().state.app_state->recent_finder_file_open());
}

// Names relative to the launching folder that read like URIs are still the files of that name.
TEST_F(SecondLaunch, ARelativeNameWithAColonIsAFile) {
  const std::string editor = testing::main_and_focused_editor_recording("orvex://open-file");
  ASSERT_FALSE(editor.empty());
  const std::vector<std::string> names = {"Meeting: Q3.md", "todo:list.md", "notes/re:plan.md"};
  Json expected = Json::array();
  for (const auto& name : names) {
    const std::string note = dir.write(name, "# note");
    EXPECT_EQ(launch_second({name}, dir.str()), 0) << name;
    expected.push_back(Json::array({"orvex://open-file", Json{{"path", note}}}));
    ASSERT_TRUE(pump_until([&] { return testing::received(editor).size() == expected.size(); })) << name;
  }
  testing::pump_for(200);
  EXPECT_EQ(testing::received(editor), expected);
}

TEST_F(SecondLaunch, ADocumentWithoutEditorWindowsBuildsTheMainWindow) {
  const std::string note = dir.write("a.md", "# a");
  harness().state.app_state->request_deferred_main_window();
  EXPECT_EQ(launch_second({note, dir.write("b.md", "# b")}, dir.str()), 0);
  ASSERT_TRUE(pump_until([] { return harness().shell->has_window("main"); }));
  EXPECT_TRUE(harness().shell->is_window_visible("main"));
  EXPECT_FALSE(harness().state.app_state->take_deferred_main_window_request()) << "the open cancels it";
  EXPECT_TRUE(harness().state.app_state->recent_finder_file_open());
  EXPECT_EQ(harness().shell->window_labels(), std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace orvex
