/*
 * Checks how files opened from outside reach a window, and when the program shows its main window,
 * keeps running or exits. Run events and command-line arguments go through handle_run_event and
 * setup_hook, which change a shared AppState and act on a FakeApp. An opened path is both queued
 * in the state under a window label and sent as an event, and the tests collect the queued copy
 * with the take_pending_open_file command. Rules about recent opens run on a clock moved by hand,
 * but the deferred main window is timed in real time.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "bridge/bridge_service.hpp"
#include "lib/app_state/app_state_commands.hpp"
#include "lib/app_state/routing.hpp"
#include "lib/startup/run.hpp"
#include "lib/windows/app_windows.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace orvex {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;
using testing::ScopedEnv;
using testing::TempDir;

// Builds the expected answer with the same JSON writer as the command, so characters that need
// escaping in a path compare equal.
std::string path_json(const std::string& path) { return Json{{"path", path}}.dump(); }

// A clock the test moves by hand.
struct FakeClock {
  AppState::TimePoint now{std::chrono::hours(1)};
  AppState::Clock fn() {
    // The returned function keeps a pointer to this object, so the FakeClock must stay in place
    // and outlive the AppState that uses it.
    return [this] { return now; };
  }
};

// Member order matters here: `clock` is declared before `managed`, so it is destroyed after it,
// and an AppState owned by `managed` never reads a dead clock.
class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = startup_sources();
    startup_sources().load_settings = [] { return Result<Json>(fail("no settings in unit tests")); };
    startup_sources().prefers_dark = [] { return false; };
    managed.app_state = std::make_shared<AppState>(clock.fn());
  }
  void TearDown() override {
    startup_sources() = saved_;
    // Takes the app pointer away from the bridge while `app` is still alive, because the fixture's
    // members are destroyed right after TearDown.
    bridge::bridge_attach_app(nullptr);
  }

  // Adds the scheme without percent-encoding, so it suits paths that contain no characters a URL
  // would have to escape.
  std::string file_url(const std::string& path) { return "file://" + path; }

  // Runs the real command as if window `label` had called it, and returns the answer as text, with
  // "!" in front of an error. Nothing is drained, so the command has to answer before
  // dispatch_command returns; otherwise the text stays "no answer".
  std::string take(const std::string& label) {
    commands::CommandRegistry registry;
    commands::register_app_state_commands(registry);
    std::string text = "no answer";
    commands::CommandEnv env{&app, &managed, label};
    (void)commands::dispatch_command(registry, env, "take_pending_open_file", Json::object(),
                                     [&](commands::Answer a) { text = a ? a->dump() : "!" + a.error(); });
    return text;
  }

  FakeClock clock;
  FakeApp app;
  ManagedState managed;
  AppState& state() { return *managed.app_state; }
  TempDir dir;

 private:
  StartupSources saved_;
};

// A window holds one pending path, so c.md replaces a.md for main. Taking it clears it, and a
// label with nothing queued gets a null path rather than an error.
TEST_F(RoutingTest, PendingFilesAreKeptPerWindowAndTakenOnce) {
  state().queue_pending_open_file("main", "/n/a.md");
  state().queue_pending_open_file("editor-2", "/n/b.md");
  state().queue_pending_open_file("main", "/n/c.md");
  EXPECT_EQ(take("editor-2"), R"({"path":"/n/b.md"})");
  EXPECT_EQ(take("main"), R"({"path":"/n/c.md"})");
  EXPECT_EQ(take("main"), R"({"path":null})");
  EXPECT_EQ(take("settings"), R"({"path":null})");
}

// The limit is exclusive: 9900 ms after the mark still counts as recent, and 9900 + 100 = 10000 ms
// no longer does.
TEST_F(RoutingTest, FinderOpenCountsAsRecentForLessThanTenSeconds) {
  EXPECT_FALSE(state().recent_finder_file_open());
  state().mark_finder_file_open();
  EXPECT_TRUE(state().recent_finder_file_open());
  clock.now += 9900ms;
  EXPECT_TRUE(state().recent_finder_file_open());
  clock.now += 100ms;
  EXPECT_FALSE(state().recent_finder_file_open());
}

TEST_F(RoutingTest, OpenedFileGoesToTheFocusedEditorWindowOnly) {
  ASSERT_TRUE(build_app_window(app, "main"));
  ASSERT_TRUE(build_app_window(app, "editor-4"));
  ASSERT_TRUE(open_settings_window(app, std::nullopt, "main"));
  // Opening settings gives it the focus, so it is moved to editor-4 by hand to make that the
  // window in use.
  app.window("settings")->focused = false;
  app.window("editor-4")->focused = true;
  const std::string note = dir.write("note.md", "x");

  shell::RunEvent event{shell::RunEvent::Kind::Opened, {file_url(note)}};
  handle_run_event(app, managed, event);

  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].target, "editor-4");
  EXPECT_EQ(app.events[0].event, "orvex://open-file");
  EXPECT_EQ(app.events[0].payload, (Json{{"path", note}}));
  EXPECT_EQ(app.window("editor-4")->focus_calls, 1);
  EXPECT_EQ(app.windows.size(), 3u);
  // The path is queued as well as sent, so a page that was not yet listening for the event can
  // still fetch it. Main has nothing queued because the file was routed to one window.
  EXPECT_EQ(take("editor-4"), path_json(note));
  EXPECT_EQ(take("main"), R"({"path":null})");
}

// The settings window can't show a document, so it doesn't count as a target and main is built
// instead. The .canvas file shows that notes are not the sole editable kind.
TEST_F(RoutingTest, OpenedFileWithoutEditorWindowsBuildsMain) {
  ASSERT_TRUE(open_settings_window(app, std::nullopt, "main"));
  const std::string note = dir.write("board.canvas", "{}");
  shell::RunEvent event{shell::RunEvent::Kind::Opened, {file_url(note)}};
  handle_run_event(app, managed, event);

  ASSERT_NE(app.window("main"), nullptr);
  EXPECT_TRUE(app.window("main")->focused);
  EXPECT_GE(app.window("main")->show_calls, 1);
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].target, "main");
  EXPECT_EQ(take("main"), path_json(note));
}

// The path has to be queued even though the build fails; otherwise the user's file would be lost.
// With no window there is no target for the event, but a main window built later can still take
// the path.
TEST_F(RoutingTest, AMainWindowThatCannotBeBuiltKeepsThePathQueued) {
  app.fail_builds = true;
  emit_open_file(app, state(), "/n/a.md");
  EXPECT_TRUE(app.windows.empty());
  EXPECT_TRUE(app.events.empty());
  EXPECT_EQ(take("main"), R"({"path":"/n/a.md"})");
}

TEST_F(RoutingTest, OpenedEventTakesTheFirstEditableDocumentAndAlwaysCancelsTheDeferredWindow) {
  const std::string first = dir.write("first.md", "1");
  const std::string second = dir.write("second.md", "2");
  const std::string pdf = dir.write("paper.pdf", "%PDF");
  const std::string text = dir.write("plain.txt", "t");
  std::filesystem::create_directories(dir.path() / "folder.md");

  state().request_deferred_main_window();
  // Each entry fails for a different reason: a scheme other than file, two extensions that are not
  // editable, a folder named like a note, a file that does not exist, and text that is not a URL.
  shell::RunEvent unsupported{shell::RunEvent::Kind::Opened,
                              {"https://example.com/a.md", file_url(pdf), file_url(text),
                               file_url((dir.path() / "folder.md").string()), file_url(dir.str() + "/missing.md"),
                               "not a url"}};
  handle_run_event(app, managed, unsupported);
  EXPECT_TRUE(app.windows.empty());
  EXPECT_TRUE(app.events.empty());
  // Taking the request also clears it, so false means the open event had already withdrawn it,
  // although none of its URLs was usable.
  EXPECT_FALSE(state().take_deferred_main_window_request()) << "the deferred window is cancelled";
  EXPECT_TRUE(state().recent_finder_file_open());
  // Both the missing request and the recent open now speak against a main window, so the check
  // builds nothing.
  run_deferred_main_window_check(app, state());
  EXPECT_TRUE(app.windows.empty());

  // The PDF is skipped, first.md is taken and second.md is dropped: one open event leads to at
  // most one document.
  shell::RunEvent mixed{shell::RunEvent::Kind::Opened, {file_url(pdf), file_url(first), file_url(second)}};
  handle_run_event(app, managed, mixed);
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].payload, (Json{{"path", first}}));
}

TEST_F(RoutingTest, ReopenFollowsTheTenSecondRule) {
  shell::RunEvent visible{shell::RunEvent::Kind::Reopen};
  // With a window already on screen, reopening has nothing to do, even though the state knows of
  // no recent file open.
  visible.has_visible_windows = true;
  handle_run_event(app, managed, visible);
  EXPECT_TRUE(app.windows.empty());

  state().mark_finder_file_open();
  // Still inside the ten seconds, so the reopen is taken as a side effect of the file open and
  // builds no window.
  clock.now += 9900ms;
  shell::RunEvent reopen{shell::RunEvent::Kind::Reopen};
  handle_run_event(app, managed, reopen);
  EXPECT_TRUE(app.windows.empty());

  // Brings the total to exactly 10 s, where the open stops being recent and the same event builds
  // main.
  clock.now += 100ms;
  handle_run_event(app, managed, reopen);
  ASSERT_NE(app.window("main"), nullptr);
  EXPECT_TRUE(app.window("main")->focused);

  // An existing hidden main window is shown again, not rebuilt.
  app.window("main")->visible = false;
  app.window("main")->focused = false;
  handle_run_event(app, managed, reopen);
  EXPECT_EQ(app.windows.size(), 1u);
  EXPECT_TRUE(app.window("main")->visible);
  EXPECT_TRUE(app.window("main")->focused);
}

// Main appears when a request is pending, no file was opened in the last ten seconds and no editor
// window exists. Settings does not count as an editor window, while a label of just "editor-"
// does, so the prefix alone decides.
TEST_F(RoutingTest, DeferredCheckShowsMainOnlyWhenStillNeeded) {
  struct Case {
    const char* name;
    bool requested;
    bool finder_recent;
    std::vector<std::string> windows;
    bool expect_main;
  };
  const Case cases[] = {
      {"nothing open", true, false, {}, true},
      {"only settings open", true, false, {"settings"}, true},
      {"cancelled by a file-manager open", false, false, {}, false},
      {"file-manager open less than 10 s ago", true, true, {}, false},
      {"an editor window exists", true, false, {"editor-3"}, false},
      {"a window labelled exactly editor-", true, false, {"editor-"}, false},
      {"main exists", true, false, {"main"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app and state per row keep windows, requests and marks from leaking into the next
    // case.
    FakeApp fresh;
    AppState s(clock.fn());
    for (const auto& label : c.windows) {
      // Built from a bare spec, so labels that the normal path would not hand out, such as
      // "editor-", can be tried too.
      shell::WindowSpec spec;
      spec.label = label;
      ASSERT_TRUE(fresh.build_window(spec));
    }
    if (c.requested) s.request_deferred_main_window();
    if (c.finder_recent) s.mark_finder_file_open();
    run_deferred_main_window_check(fresh, s);
    // A main window the row itself opened must not count as built by the check. In the "main
    // exists" row has_window is true, but the label is found in the list, so built_main is false.
    const bool built_main = fresh.has_window("main") &&
                            std::find(c.windows.begin(), c.windows.end(), "main") == c.windows.end();
    EXPECT_EQ(built_main, c.expect_main);
    if (c.expect_main) EXPECT_TRUE(fresh.window("main")->focused);
    // The request has to be used up even when no window was shown, or a later check would act on
    // an outdated one.
    EXPECT_FALSE(s.take_deferred_main_window_request()) << "the check clears the request";
  }
}

TEST_F(RoutingTest, DeferredMainWindowAppearsAfterHalfASecond) {
  const auto started = std::chrono::steady_clock::now();
  schedule_deferred_main_window(app, managed.app_state);
  // Nothing is due this soon. Draining runs work posted to the app on this thread, so a window
  // built at once would show up here.
  app.drain(0);
  EXPECT_FALSE(app.has_window("main"));
  // Real waiting is needed because the delay does not follow the fake clock; 600 ms leaves 100 ms
  // of slack over the half second.
  std::this_thread::sleep_for(600ms);
  app.drain(0);
  ASSERT_TRUE(app.has_window("main"));
  EXPECT_TRUE(app.window("main")->focused);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
}

TEST_F(RoutingTest, ExitIsPreventedOnlyWithoutPermissionAndWithoutWindows) {
  shell::RunEvent no_windows{shell::RunEvent::Kind::ExitRequested};
  handle_run_event(app, managed, no_windows);
  EXPECT_TRUE(no_windows.prevent_exit) << "closing the last window keeps the program running";

  // An open window is enough to let the exit through, even though no permission has been given
  // yet.
  ASSERT_TRUE(build_app_window(app, "main"));
  shell::RunEvent with_window{shell::RunEvent::Kind::ExitRequested};
  handle_run_event(app, managed, with_window);
  EXPECT_FALSE(with_window.prevent_exit);

  // With the windows gone again, the permission granted by quit_app is the one thing that can let
  // this exit pass.
  app.windows.clear();
  quit_app(app, state());
  EXPECT_EQ(app.exit_requests, std::vector<int>{0});
  shell::RunEvent allowed{shell::RunEvent::Kind::ExitRequested};
  handle_run_event(app, managed, allowed);
  EXPECT_FALSE(allowed.prevent_exit);
}

// quit_app grants the exit permission before the exit is certain. If ExitCancelled did not
// withdraw it, closing the last window later would end the program instead of leaving it running.
TEST_F(RoutingTest, AQuitCalledOffKeepsTheProgramRunningWhenTheLastWindowCloses) {
  quit_app(app, state());
  shell::RunEvent cancelled{shell::RunEvent::Kind::ExitCancelled};
  handle_run_event(app, managed, cancelled);
  shell::RunEvent last_window_closed{shell::RunEvent::Kind::ExitRequested};
  handle_run_event(app, managed, last_window_closed);
  EXPECT_TRUE(last_window_closed.prevent_exit);
}

// The dispatcher reports the command as handled, yet the callback stays unused because the process
// is about to be replaced. The exit permission must be set, since a restart with no windows open
// would otherwise be refused.
TEST_F(RoutingTest, RelaunchAllowsTheExitRestartsAndNeverAnswers) {
  commands::CommandRegistry registry;
  commands::register_app_state_commands(registry);
  bool answered = false;
  commands::CommandEnv env{&app, &managed, "main"};
  EXPECT_TRUE(commands::dispatch_command(registry, env, "app_relaunch", Json::object(),
                                         [&](commands::Answer) { answered = true; }));
  app.drain(0);
  EXPECT_FALSE(answered);
  EXPECT_EQ(app.restart_requests, 1);
  EXPECT_TRUE(state().exit_allowed());
}

// Runs the whole start-up hook with HOME pointing into the temporary folder, so neither settings
// nor support files of the real user are involved.
class SetupHookTest : public RoutingTest {
 protected:
  void SetUp() override {
    RoutingTest::SetUp();
    home_ = std::make_unique<ScopedEnv>("HOME", dir.str());
  }
  void TearDown() override {
    // The deferred window's thread posts to `app` after 500 ms; let it finish.
    if (deferred_) {
      std::this_thread::sleep_for(550ms);
      app.drain(0);
    }
    RoutingTest::TearDown();
  }
  std::unique_ptr<ScopedEnv> home_;
  // A test must set this when its start-up schedules the deferred main window. Without the wait in
  // TearDown, the thread could post to an `app` that has already been destroyed.
  bool deferred_ = false;
};

TEST_F(SetupHookTest, OpensTheFirstEditableDocumentOfTheCommandLineAtOnce) {
  const std::string text = dir.write("x.txt", "t");
  std::filesystem::create_directories(dir.path() / "folder.md");
  const std::string b = dir.write("b.md", "b");
  const std::string c = dir.write("c.md", "c");
  // The first entry is the program itself. The text file, the folder and the missing file are
  // passed over, b.md is opened and c.md is ignored.
  const std::vector<std::string> argv = {"/usr/bin/orvex", text, (dir.path() / "folder.md").string(),
                                         dir.str() + "/missing.md", b, c};
  ASSERT_TRUE(setup_hook(app, managed, argv));
  ASSERT_TRUE(app.status_item.has_value());
  ASSERT_TRUE(app.has_window("main"));
  EXPECT_TRUE(app.window("main")->focused);
  EXPECT_EQ(app.windows.size(), 1u);
  EXPECT_EQ(take("main"), path_json(b));
  // The host draws that same note until the page has painted it.
  const auto& frame = app.window("main")->spec.first_frame;
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->tab_title, "b.md");
  // The file holds the single letter b, so the first frame has one block with that markup.
  ASSERT_EQ(frame->blocks.size(), 1u);
  EXPECT_EQ(frame->blocks[0].markup, "b");
}

TEST_F(SetupHookTest, MakesARelativeDocumentPathAbsolute) {
  const std::string note = dir.write("notes/today.md", "t");
  // The working directory belongs to the whole process. It is restored before the status is
  // checked, because a failed ASSERT returns at once and would leave later tests in a folder that
  // is about to be removed.
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir.str().c_str()), 0);
  const auto status = setup_hook(app, managed, {"orvex", "notes/today.md"});
  ASSERT_EQ(::chdir(previous), 0);
  ASSERT_TRUE(status);
  EXPECT_EQ(take("main"), path_json(note));
}

TEST_F(SetupHookTest, WithoutADocumentTheMainWindowWaits) {
  deferred_ = true;
  // An unknown option and a missing file are not errors: start-up succeeds, and as no document is
  // left, the main window is deferred rather than opened.
  ASSERT_TRUE(setup_hook(app, managed, {"orvex", "--unknown", dir.str() + "/missing.md"}));
  app.drain(0);
  EXPECT_TRUE(app.windows.empty());
}

TEST_F(SetupHookTest, FailuresStopStartUpWithTheirMessages) {
  app.fail_status_item = true;
  auto status = setup_hook(app, managed, {"orvex"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "failed to install status item: the icon is not a PNG image");
  // The status item is installed before any window is made, so this failure leaves nothing on
  // screen.
  EXPECT_TRUE(app.windows.empty());

  app.fail_status_item = false;
  app.fail_builds = true;
  const std::string note = dir.write("a.md", "a");
  status = setup_hook(app, managed, {"orvex", note});
  ASSERT_FALSE(status);
  // Each layer puts its own context in front of the cause, so the window system's message comes
  // last.
  EXPECT_EQ(status.error(), "failed to create main window: failed to create window main: window system unavailable");
}

}  // namespace
}  // namespace orvex
