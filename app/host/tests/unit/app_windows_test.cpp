/*
 * Checks what windows look like at creation and how the commands that open, reuse and title them
 * behave. Settings and the system appearance become a background colour and a boot script, which
 * are placed in the window spec so the page starts with the right look. Command tests dispatch by
 * name through a registry against a FakeApp and compare the answer as text. Settings and
 * appearance come from process-wide startup sources, which a test has to put back after changing
 * them.
 */
#include <gtest/gtest.h>

#include "lib/app_state/app_state_commands.hpp"
#include "lib/windows/app_windows.hpp"
#include "lib/windows/startup_webview.hpp"
#include "lib/windows/window_commands.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace orvex {
namespace {

using testing::FakeApp;
using testing::TempDir;

// Replaces where windows read the settings and the system appearance for one test.
class ScopedStartupSources {
 public:
  // The old sources are copied in the initialiser, before the body overwrites them. Both functions
  // capture by value, so they stay valid after the constructor's arguments are gone.
  ScopedStartupSources(Result<Json> settings, bool dark) : saved_(startup_sources()) {
    startup_sources().load_settings = [settings] { return settings; };
    startup_sources().prefers_dark = [dark] { return dark; };
  }
  ~ScopedStartupSources() { startup_sources() = saved_; }

 private:
  StartupSources saved_;
};

std::string hex(const shell::Rgba& c) {
  // The longest result, "#FFFFFF/255", takes 11 characters and a terminator, so 16 bytes are
  // enough.
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X/%d", c.r, c.g, c.b, c.a);
  return text;
}

// Gives the two themes separate backgrounds, so a test can tell which override was used.
Json settings_with(const std::string& appearance, const std::string& light_bg, const std::string& dark_bg) {
  return Json{{"appearance", appearance},
              {"lightThemeOverrides", {{"background", light_bg}, {"contrast", 50}}},
              {"darkThemeOverrides", {{"background", dark_bg}, {"contrast", 50}}}};
}

// The appearance picks the theme first, then that theme's override is used if it is a valid
// colour. Blanks around it are trimmed and short digits doubled, so "  #abc  " becomes #AABBCC.
// Anything invalid or empty falls back to the default of the chosen theme, and settings that fail
// to load follow the system.
TEST(StartupBackground, FollowsAppearanceOverridesAndDefaults) {
  struct Case {
    const char* name;
    Result<Json> settings;
    bool system_dark;
    const char* expected;
  };
  // Appearance names are case-sensitive: "Dark" is not "dark", so it follows the light system here
  // and gives the light override #123456.
  const Case cases[] = {
      {"light override #abc with blanks", settings_with("light", "  #abc  ", "#000000"), true, "#AABBCC/255"},
      {"light six digits, mixed case", settings_with("light", "#a1B2c3", ""), false, "#A1B2C3/255"},
      {"dark override", settings_with("dark", "#ffffff", "#101010"), false, "#101010/255"},
      {"five digits give the default", settings_with("light", "#abcde", ""), false, "#F7F2EB/255"},
      {"a colour name gives the default", settings_with("dark", "", "red"), false, "#18181B/255"},
      {"no hash gives the default", settings_with("light", "aabbcc", ""), false, "#F7F2EB/255"},
      {"non-hex digit gives the default", settings_with("light", "#abg", ""), false, "#F7F2EB/255"},
      {"auto + dark system + empty override", settings_with("auto", "#123456", ""), true, "#18181B/255"},
      {"auto + light system uses the light override", settings_with("auto", "#123456", "#654321"), false,
       "#123456/255"},
      {"any other appearance text follows the system", settings_with("Dark", "#123456", "#654321"), false,
       "#123456/255"},
      {"settings that fail to load, dark system", fail("no support folder"), true, "#18181B/255"},
      {"settings that fail to load, light system", fail("no support folder"), false, "#F7F2EB/255"},
  };
  for (const Case& c : cases) {
    const auto colour = startup_background(c.settings, [&] { return c.system_dark; });
    EXPECT_EQ(hex(colour), c.expected) << c.name;
  }
}

// Light and dark must be settled without calling the probe at all, and auto calls it once. The
// counter shows this where the colour alone could not.
TEST(StartupBackground, AsksTheSystemOnlyWhenTheAppearanceFollowsIt) {
  int asked = 0;
  const auto probe = [&] {
    ++asked;
    return true;
  };
  (void)startup_background(settings_with("light", "", ""), probe);
  (void)startup_background(settings_with("dark", "", ""), probe);
  EXPECT_EQ(asked, 0);
  (void)startup_background(settings_with("auto", "", ""), probe);
  EXPECT_EQ(asked, 1);
}

// Keys are sorted at every level, so fontSize moves behind appearance and accent comes before
// translucentSidebar. The null value is kept rather than dropped.
TEST(BootScript, IsTheExactTextWithSortedKeys) {
  const Json settings = Json::parse(
      R"({"fontSize":15,"appearance":"auto","lightThemeOverrides":{"translucentSidebar":false,"accent":"#2563eb"},"dailyNotesFolder":null})");
  EXPECT_EQ(boot_script_text(settings),
            "window.__ORVEX_BOOT__ = "
            R"({"schemaVersion":1,"settings":{"appearance":"auto","dailyNotesFolder":null,"fontSize":15,)"
            R"("lightThemeOverrides":{"accent":"#2563eb","translucentSidebar":false}}};)");
}

// The literal in the setting is split after \xff because b is a hex digit too and would otherwise
// be read as part of the escape.
TEST(BootScript, StaysValidScriptForHostileText) {
  // Invalid UTF-8 is replaced, and line and paragraph separators are escaped so
  // the text stays one valid statement.
  const Json settings{{"textFont", std::string("a\xff" "b\u2028c\u2029</script>")}};
  const std::string text = boot_script_text(settings);
  // The doubled backslashes search for the six visible characters of the escape; the check after
  // it makes sure the raw line separator is gone.
  EXPECT_NE(text.find("a\uFFFDb\\u2028c\\u2029"), std::string::npos) << text;
  EXPECT_EQ(text.find("\u2028"), std::string::npos);
}

TEST(StartupWebviewConfig, WithoutSettingsHasNoBootScript) {
  {
    // Losing the settings costs the boot script but not the background, which still follows the
    // system, light in this case.
    ScopedStartupSources sources(fail("cannot create the support folder"), false);
    const auto config = with_startup_webview_config();
    EXPECT_FALSE(config.boot_script.has_value());
    EXPECT_EQ(config.background, kDefaultLightBackground);
  }
  {
    ScopedStartupSources sources(settings_with("dark", "", "#0a0b0c"), false);
    const auto config = with_startup_webview_config();
    ASSERT_TRUE(config.boot_script.has_value());
    // Just the opening is compared, because the exact text of the script has its own test.
    EXPECT_TRUE(config.boot_script->starts_with("window.__ORVEX_BOOT__ = {\"schemaVersion\":1,\"settings\":{"));
    EXPECT_EQ(hex(config.background), "#0A0B0C/255");
  }
}

TEST(StartupWebviewConfig, ReadsTheSettingsFileOfTheSupportFolder) {
  TempDir home;
  testing::ScopedEnv env("HOME", home.str());
  home.write(".orvex/settings.json", R"({"appearance":"light","lightThemeOverrides":{"background":" #ABC "},"fontSize":18})");
  // Saved by hand instead of with ScopedStartupSources, which would also replace load_settings,
  // and the real loader is what this test needs.
  StartupSources saved = startup_sources();
  // The system is dark while the file says light, so a light result proves that the file was read
  // and obeyed.
  startup_sources().prefers_dark = [] { return true; };
  const auto config = with_startup_webview_config();
  // Put back before the checks, since a failed ASSERT leaves the function and would pass the
  // replaced source on to later tests.
  startup_sources() = saved;

  EXPECT_EQ(hex(config.background), "#AABBCC/255");
  ASSERT_TRUE(config.boot_script.has_value());
  const std::string prefix = "window.__ORVEX_BOOT__ = ";
  ASSERT_TRUE(config.boot_script->starts_with(prefix));
  ASSERT_TRUE(config.boot_script->ends_with(";"));
  // Cuts off the assignment in front and the semicolon at the end, which is the extra 1, so that
  // what remains parses as plain JSON.
  const Json payload = Json::parse(config.boot_script->substr(prefix.size(), config.boot_script->size() - prefix.size() - 1));
  EXPECT_EQ(payload["schemaVersion"], 1);
  // The file names three settings, but the payload carries 27, so the loader fills in the rest
  // before the page sees them.
  EXPECT_EQ(payload["settings"].size(), 27u);
  EXPECT_EQ(payload["settings"]["fontSize"], 18);
  // The page gets the normalised colour: " #ABC " has been trimmed, widened to six digits and put
  // in lower case.
  EXPECT_EQ(payload["settings"]["lightThemeOverrides"]["background"], "#aabbcc");
  // The text is the compact, key-sorted form of that payload.
  EXPECT_EQ(*config.boot_script, prefix + payload.dump() + ";");
}

TEST(StartupWebviewConfig, ASupportFolderThatCannotBeMadeGivesNoBootScript) {
  TempDir dir;
  // HOME names a regular file, so no folder can be created below it and loading the settings has
  // to fail.
  const std::string not_a_folder = dir.write("home-is-a-file", "x");
  testing::ScopedEnv env("HOME", not_a_folder);
  StartupSources saved = startup_sources();
  startup_sources().prefers_dark = [] { return true; };
  const auto config = with_startup_webview_config();
  startup_sources() = saved;
  EXPECT_FALSE(config.boot_script.has_value());
  EXPECT_EQ(config.background, kDefaultDarkBackground);
}

TEST(WindowTable, SizesTitlesUrlsAndFlags) {
  // An unusual colour and script make it visible that each spec passes on what it was given
  // instead of loading its own.
  const StartupWebviewConfig startup{shell::Rgba{1, 2, 3, 255}, std::string("boot();")};
  struct Row {
    shell::WindowSpec spec;
    const char* label;
    const char* url;
    const char* title;
    int width, height;
    // Empty for a window without a minimum size, as with About, which can't be resized anyway.
    std::optional<std::pair<int, int>> min;
    bool resizable, minimizable, maximizable;
  };
  const Row rows[] = {
      {editor_window_spec("main", startup), "main", "index.html", "Orvex", 980, 720, std::pair{560, 420}, true, true,
       true},
      {editor_window_spec("editor-7", startup), "editor-7", "index.html", "Orvex", 980, 720, std::pair{560, 420}, true,
       true, true},
      {settings_window_spec(std::string("appearance"), "main", startup), "settings",
       "index.html?settingsWindow=1&sourceWindowLabel=main&category=appearance", "Settings", 920, 680,
       std::pair{760, 520}, true, true, true},
      {about_window_spec(startup), "about", "index.html?aboutWindow=1", "About Orvex", 320, 320, std::nullopt, false,
       false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.spec.label, row.label);
    EXPECT_EQ(row.spec.url, row.url);
    EXPECT_EQ(row.spec.title, row.title);
    EXPECT_EQ(row.spec.width, row.width);
    EXPECT_EQ(row.spec.height, row.height);
    EXPECT_EQ(row.spec.min_size, row.min);
    EXPECT_EQ(row.spec.resizable, row.resizable);
    EXPECT_EQ(row.spec.minimizable, row.minimizable);
    EXPECT_EQ(row.spec.maximizable, row.maximizable);
    EXPECT_TRUE(row.spec.closable);
    EXPECT_EQ(row.spec.background, (shell::Rgba{1, 2, 3, 255}));
    EXPECT_EQ(row.spec.boot_script, std::optional<std::string>("boot();"));
  }
}

// A category of nothing but white space leaves the parameter out, the same as no category. Other
// values are trimmed and percent-encoded; left as it is, "&aboutWindow=1" would become a parameter
// of its own and "#x" would cut the query short.
TEST(WindowTable, SettingsUrlEncodesItsValuesAndDropsABlankCategory) {
  const StartupWebviewConfig startup{};
  EXPECT_EQ(settings_window_spec(std::string(" \t "), "editor-2", startup).url,
            "index.html?settingsWindow=1&sourceWindowLabel=editor-2");
  EXPECT_EQ(settings_window_spec(std::nullopt, "main", startup).url, "index.html?settingsWindow=1&sourceWindowLabel=main");
  EXPECT_EQ(settings_window_spec(std::string(" appearance&aboutWindow=1#x "), "a b", startup).url,
            "index.html?settingsWindow=1&sourceWindowLabel=a%20b&category=appearance%26aboutWindow%3D1%23x");
}

// Calls window commands the way the dispatcher does, from the window `label`.
struct CommandHarness {
  FakeApp app;
  ManagedState state{std::make_shared<AppState>(), nullptr};
  commands::CommandRegistry registry;
  // Lives as long as the harness, so windows opened by its commands see failing settings and a
  // light system, and the old sources return when it is destroyed.
  ScopedStartupSources sources{fail("no settings in unit tests"), false};

  CommandHarness() {
    commands::register_window_commands(registry);
    commands::register_app_state_commands(registry);
  }

  // The callback writes into the local `answer`, so the command has to finish before this function
  // returns. A command that never answers shows up as the error "no answer".
  commands::Answer call(std::string_view name, const Json& args, const std::string& label = "main") {
    commands::Answer answer = fail("no answer");
    commands::CommandEnv env{&app, &state, label};
    const bool handled = commands::dispatch_command(registry, env, name, args, [&](commands::Answer a) {
      answer = std::move(a);
    });
    EXPECT_TRUE(handled) << name;
    // Runs work the command posted to the app, so an answer given from there has arrived before it
    // is returned.
    app.drain();
    return answer;
  }
};

// Puts "!" in front of an error, so a failure can't be mistaken for a successful answer with the
// same text.
std::string text_of(const commands::Answer& answer) { return answer ? answer->dump() : "!" + answer.error(); }

// A number is used up before the build is tried, so a failed build leaves a gap. Starting at 5,
// the two good calls give editor-5 and editor-6, the failure uses 7 and the next window is
// editor-8. A null path counts the same as none.
TEST(CreateEditorWindow, NumbersWindowsConsecutivelyAndFailedBuildsUseUpANumber) {
  CommandHarness h;
  // Read at the start because the counter is shared by every test in the process.
  const std::uint64_t first = EDITOR_WINDOW_COUNTER.load();
  auto a = h.call("create_editor_window", Json::object());
  auto b = h.call("create_editor_window", Json{{"path", nullptr}});
  EXPECT_EQ(text_of(a), "{\"label\":\"editor-" + std::to_string(first) + "\"}");
  EXPECT_EQ(text_of(b), "{\"label\":\"editor-" + std::to_string(first + 1) + "\"}");
  EXPECT_TRUE(h.app.window("editor-" + std::to_string(first + 1))->focused);

  h.app.fail_builds = true;
  auto failed = h.call("create_editor_window", Json::object());
  EXPECT_EQ(text_of(failed), "!failed to create window editor-" + std::to_string(first + 2) +
                                 ": window system unavailable");
  h.app.fail_builds = false;
  auto c = h.call("create_editor_window", Json::object());
  EXPECT_EQ(text_of(c), "{\"label\":\"editor-" + std::to_string(first + 3) + "\"}");
}

TEST(CreateEditorWindow, QueuesOnlyAnExistingEditableDocument) {
  TempDir dir;
  const std::string note = dir.write("note.md", "# hi");
  const std::string pdf = dir.write("paper.pdf", "%PDF");
  std::filesystem::create_directories(dir.path() / "folder.md");
  std::filesystem::create_symlink(note, dir.path() / "link.md");
  struct Case {
    std::string path;
    bool queued;
  };
  // A symbolic link is followed for the check, but queued under its own path. The last entry needs
  // the explicit length 2 to keep its embedded zero byte; code that stopped at that byte would see
  // the existing note.md and accept it.
  const Case cases[] = {
      {note, true},
      {(dir.path() / "link.md").string(), true},
      {(dir.path() / "missing.md").string(), false},
      {(dir.path() / "folder.md").string(), false},
      {pdf, false},
      {note + std::string("\0x", 2), false},
  };
  CommandHarness h;
  for (const Case& c : cases) {
    auto answer = h.call("create_editor_window", Json{{"path", c.path}});
    // A path that is refused does not make the command fail: the window opens all the same, just
    // without a document.
    ASSERT_TRUE(answer) << answer.error();
    const std::string label = (*answer)["label"];
    // Asks as the new window, because pending files are stored under the label of the window that
    // should open them.
    auto pending = h.call("take_pending_open_file", Json::object(), label);
    const std::string expected = c.queued ? Json{{"path", c.path}}.dump() : std::string(R"({"path":null})");
    EXPECT_EQ(text_of(pending), expected) << c.path;
  }
}

TEST(OpenSettings, UsesTheCallerWhenTheSourceIsBlankAndReusesTheWindow) {
  CommandHarness h;
  // Blank means Unicode white space too (a no-break space and a line separator here).
  auto opened = h.call("app_open_settings",
                       Json{{"category", "appearance\u00a0"}, {"sourceWindowLabel", " \u00a0\u2028 "}}, "editor-4");
  EXPECT_EQ(text_of(opened), R"({"ok":true})");
  ASSERT_NE(h.app.window("settings"), nullptr);
  // The blank source gave way to the caller, editor-4, and the no-break space was trimmed from the
  // category.
  EXPECT_EQ(h.app.window("settings")->spec.url,
            "index.html?settingsWindow=1&sourceWindowLabel=editor-4&category=appearance");
  EXPECT_EQ(h.app.window("settings")->center_calls, 1);
  EXPECT_TRUE(h.app.window("settings")->focused);
  // A new settings window reads its values from the URL, so no event is needed on the first
  // opening.
  EXPECT_TRUE(h.app.events.empty());

  h.app.window("settings")->focused = false;
  auto again = h.call("app_open_settings", Json{{"category", " fonts "}, {"sourceWindowLabel", " main"}}, "editor-4");
  EXPECT_EQ(text_of(again), R"({"ok":true})");
  EXPECT_EQ(h.app.windows.size(), 1u);
  EXPECT_TRUE(h.app.window("settings")->focused);
  ASSERT_EQ(h.app.events.size(), 1u);
  EXPECT_EQ(h.app.events[0].target, "settings");
  EXPECT_EQ(h.app.events[0].event, "settings_open_requested");
  // The window is reused and its URL stays as it was, so the request travels as an event. Here the
  // values go out untrimmed, unlike in the URL.
  EXPECT_EQ(h.app.events[0].payload.dump(), R"({"category":" fonts ","sourceWindowLabel":" main"})");

  (void)h.call("app_open_settings", Json::object(), "main");
  // A missing category is sent as null, and a missing source becomes the label of the calling
  // window.
  EXPECT_EQ(h.app.events.back().payload.dump(), R"({"category":null,"sourceWindowLabel":"main"})");
}

// The cause from the window system is kept, with the name of the window that could not be made in
// front of it.
TEST(OpenSettings, ReportsABuildFailure) {
  CommandHarness h;
  h.app.fail_builds = true;
  EXPECT_EQ(text_of(h.call("app_open_settings", Json::object())),
            "!failed to create settings window: window system unavailable");
  EXPECT_EQ(text_of(h.call("app_open_about", Json::object())),
            "!failed to create about window: window system unavailable");
}

TEST(OpenAbout, OpeningTwiceShowsAndFocusesTheOneWindow) {
  CommandHarness h;
  EXPECT_EQ(text_of(h.call("app_open_about", Json::object())), R"({"ok":true})");
  h.app.window("about")->focused = false;
  EXPECT_EQ(text_of(h.call("app_open_about", Json::object())), R"({"ok":true})");
  EXPECT_EQ(h.app.windows.size(), 1u);
  // One focus call comes from creating the window and one from the second opening. Centring
  // happens at creation alone, so a window the user has moved stays where it is.
  EXPECT_EQ(h.app.window("about")->focus_calls, 2);
  EXPECT_EQ(h.app.window("about")->center_calls, 1);
  EXPECT_TRUE(h.app.window("about")->focused);
}

TEST(SetWindowTitle, TitlesTheCallingWindowOnly) {
  CommandHarness h;
  ASSERT_TRUE(build_app_window(h.app, "main"));
  ASSERT_TRUE(build_app_window(h.app, "editor-90"));
  EXPECT_EQ(text_of(h.call("app_set_window_title", Json{{"title", "today.md"}}, "editor-90")), "null");
  EXPECT_EQ(h.app.window("editor-90")->spec.title, "today.md");
  EXPECT_EQ(h.app.window("main")->spec.title, "Orvex");
  // A caller whose window has gone gets an error, and a missing title is rejected as an invalid
  // argument.
  EXPECT_EQ(text_of(h.call("app_set_window_title", Json{{"title", "x"}}, "gone")), "!no window");
  EXPECT_TRUE(text_of(h.call("app_set_window_title", Json::object())).starts_with("!invalid args `title`"));
}

// Settings never qualifies, focused or not. A focused editor window wins, and otherwise the one
// built first is taken: editor-3 comes before main here, so the label "main" has no priority.
TEST(FocusedEditorWindow, PrefersTheFocusedOneThenTheFirst) {
  FakeApp app;
  ScopedStartupSources sources(fail("none"), false);
  EXPECT_EQ(focused_editor_window(app), std::nullopt);
  ASSERT_TRUE(app.build_window(settings_window_spec(std::nullopt, "main", {})));
  EXPECT_EQ(focused_editor_window(app), std::nullopt);
  ASSERT_TRUE(build_app_window(app, "editor-3"));
  ASSERT_TRUE(build_app_window(app, "main"));
  EXPECT_EQ(focused_editor_window(app), std::optional<std::string>("editor-3"));
  app.window("main")->focused = true;
  EXPECT_EQ(focused_editor_window(app), std::optional<std::string>("main"));
  app.window("main")->focused = false;
  // Focus on settings counts as no editor window being focused, so the choice falls back to the
  // first one.
  app.window("settings")->focused = true;
  EXPECT_EQ(focused_editor_window(app), std::optional<std::string>("editor-3"));
}

}  // namespace
}  // namespace orvex
