/*
 * Checks the application menu and the status item: their contents, the accelerator text handed to
 * GTK, and what happens when an item is chosen. Chosen ids go through handle_menu_event or the
 * installed status-item callback, and the tests read the result from a FakeApp that records
 * windows, events and exit requests. Page actions end as an event for one editor window, while
 * others open windows or ask for the exit directly. The fixture replaces the process-wide startup
 * sources, so windows built here depend neither on a settings file nor on the desktop theme.
 */
#include <gtest/gtest.h>

#include "lib/menu/app_menu.hpp"
#include "lib/menu/status_item.hpp"
#include "lib/windows/app_windows.hpp"
#include "support/fake_app.hpp"

namespace orvex {
namespace {

using testing::FakeApp;

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy must be taken before the two replacements below, because startup_sources() hands
    // out shared state that outlives this test; TearDown writes the copy back.
    saved_ = startup_sources();
    startup_sources().load_settings = [] { return Result<Json>(fail("no settings in unit tests")); };
    startup_sources().prefers_dark = [] { return false; };
  }
  void TearDown() override { startup_sources() = saved_; }

  FakeApp app;
  AppState state;

 private:
  StartupSources saved_;
};

// Flattens an item to one comparable line. A standard item becomes its enumerator number, and any
// other item ends in a bar when it has no accelerator, as in "newCanvas|New Canvas...|".
std::string describe(const shell::MenuItem& item) {
  if (item.standard) return "standard:" + std::to_string(static_cast<int>(*item.standard));
  return item.id + "|" + item.title + "|" + item.accelerator;
}

TEST(AppMenu, HasTheFourSubmenusWithTheirItemsInOrder) {
  const shell::MenuBar menu = build_menu();
  std::vector<std::string> lines;
  for (const auto& submenu : menu.submenus) {
    lines.push_back("[" + submenu.title + "]");
    for (const auto& item : submenu.items) lines.push_back(describe(item));
  }
  using S = shell::StandardItem;
  // Must produce the same text as describe(), so the expected list can name enumerators instead of
  // their numbers.
  auto standard = [](S s) { return "standard:" + std::to_string(static_cast<int>(s)); };
  const std::vector<std::string> expected = {
      "[Orvex]",
      "settings|Settings...|CmdOrCtrl+,",
      "about|About Orvex|",
      "checkUpdates|Check for Updates...|",
      standard(S::Separator),
      "quit|Quit Orvex|CmdOrCtrl+Q",
      "[File]",
      "newFile|New File...|CmdOrCtrl+N",
      "newCanvas|New Canvas...|",
      "open|Open File...|CmdOrCtrl+O",
      "quickOpen|Quick Open...|CmdOrCtrl+K",
      "newWindow|New Window|CmdOrCtrl+Shift+N",
      "save|Save|CmdOrCtrl+S",
      "[Edit]",
      standard(S::Undo),
      standard(S::Redo),
      standard(S::Separator),
      standard(S::Cut),
      standard(S::Copy),
      standard(S::Paste),
      standard(S::SelectAll),
      "[View]",
      "togglePreview|Toggle Source/Live Preview|",
      "toggleReading|Toggle Reading/Editing|",
      standard(S::Separator),
      standard(S::FullScreen),
  };
  EXPECT_EQ(lines, expected);
}

// The last plus in "CmdOrCtrl++" is the key itself, not a separator, hence "plus". An unknown
// modifier such as Hyper, a key without a mapping such as "<", and empty input give an empty
// string rather than a partial accelerator.
TEST(AppMenu, AcceleratorsBecomeGtkAccelerators) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+,", "<Primary>comma"},     {"CmdOrCtrl+Q", "<Primary>q"},
      {"CmdOrCtrl+Shift+N", "<Primary><Shift>n"}, {"CmdOrCtrl+K", "<Primary>k"},
      {"F11", "F11"},                         {"CmdOrCtrl++", "<Primary>plus"},
      {"Hyper+Q", ""},                        {"", ""},
      {"CmdOrCtrl+<", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(shell::gtk_accelerator(input), expected) << input;
}

// With no editor window there is nobody to receive a page action, so it is dropped without
// building a window or queueing an event. Settings still opens and falls back to "main" as its
// source, even though no such window exists.
TEST_F(MenuTest, WithoutWindowsSettingsOpensForMainAndPageActionsAreDropped) {
  handle_menu_event(app, state, "newFile");
  handle_menu_event(app, state, "save");
  EXPECT_TRUE(app.windows.empty());
  EXPECT_TRUE(app.events.empty());

  handle_menu_event(app, state, "settings");
  ASSERT_NE(app.window("settings"), nullptr);
  EXPECT_EQ(app.window("settings")->spec.url,
            "index.html?settingsWindow=1&sourceWindowLabel=main&category=appearance");
}

TEST_F(MenuTest, PageActionsReachExactlyOneEditorWindow) {
  ASSERT_TRUE(build_app_window(app, "main"));
  ASSERT_TRUE(build_app_window(app, "editor-5"));
  ASSERT_TRUE(open_about_window(app));
  // Opening About leaves it focused, so focus is moved by hand to make editor-5 the expected
  // receiver.
  app.window("about")->focused = false;
  app.window("editor-5")->focused = true;

  const char* forwarded[] = {"open", "save", "newFile", "newCanvas", "quickOpen", "checkUpdates", "togglePreview",
                             "toggleReading"};
  for (const char* action : forwarded) {
    // Emptied on each round so the size check counts this action's events alone.
    app.events.clear();
    handle_menu_event(app, state, action);
    ASSERT_EQ(app.events.size(), 1u) << action;
    EXPECT_EQ(app.events[0].target, "editor-5");
    EXPECT_EQ(app.events[0].event, "orvex://menu");
    EXPECT_EQ(app.events[0].payload.dump(), std::string(R"({"action":")") + action + "\"}");
  }

  // With none of them focused, one of them still gets it, and only one.
  app.window("editor-5")->focused = false;
  app.events.clear();
  handle_menu_event(app, state, "save");
  ASSERT_EQ(app.events.size(), 1u);
  // Which editor window receives it is left open here; the rule is that it has an editor label, so
  // About can't be chosen.
  EXPECT_TRUE(is_editor_window_label(app.events[0].target));

  // Settings names the focused editor window as its source.
  app.window("editor-5")->focused = true;
  handle_menu_event(app, state, "settings");
  EXPECT_EQ(app.window("settings")->spec.url,
            "index.html?settingsWindow=1&sourceWindowLabel=editor-5&category=appearance");
}

TEST_F(MenuTest, HostHandledAndIgnoredIds) {
  // The counter is shared by the whole process and other tests advance it, so the next label is
  // worked out from its current value: a counter at 7 gives "editor-7".
  const auto before = EDITOR_WINDOW_COUNTER.load();
  handle_menu_event(app, state, "newWindow");
  EXPECT_TRUE(app.has_window("editor-" + std::to_string(before)));
  EXPECT_TRUE(app.window("editor-" + std::to_string(before))->focused);

  handle_menu_event(app, state, "about");
  EXPECT_TRUE(app.has_window("about"));

  const std::size_t windows = app.windows.size();
  // Ids are matched exactly: "Save" differs from "save" in case, and "trayQuit" belongs to the
  // status item, so none of these may open a window, send an event or ask for an exit.
  for (const char* id : {"undo", "Save", "trayQuit", "", "orvex://menu"}) handle_menu_event(app, state, id);
  EXPECT_EQ(app.windows.size(), windows);
  EXPECT_TRUE(app.events.empty());
  EXPECT_TRUE(app.exit_requests.empty());

  EXPECT_FALSE(state.exit_allowed());
  // Quit has to grant the exit permission as well as request exit code 0, since an exit request
  // without permission is refused when no window is open.
  handle_menu_event(app, state, "quit");
  EXPECT_TRUE(state.exit_allowed());
  EXPECT_EQ(app.exit_requests, std::vector<int>{0});
}

TEST_F(MenuTest, StatusItemSpecAndIcon) {
  const shell::StatusItemSpec spec = status_item_spec();
  EXPECT_EQ(spec.id, "orvex-status");
  EXPECT_EQ(spec.tooltip, "Orvex");
  EXPECT_TRUE(spec.icon_is_template);
  std::vector<std::string> items;
  for (const auto& item : spec.items) items.push_back(describe(item));
  EXPECT_EQ(items, (std::vector<std::string>{"trayNewWindow|New Window|", "standard:0", "traySettings|Settings...|",
                                             "trayQuit|Quit Orvex|"}));
  // A 44 by 44 PNG with an alpha channel (colour type 6, 8 bits).
  const auto& png = spec.icon_png;
  // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so the fixed offsets read
  // below, up to 25, stay in bounds.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  // PNG stores integers with the highest byte first, so the bytes 0, 0, 0, 44 give 44. Width
  // starts at offset 16 and height at 20.
  auto u32 = [&](std::size_t at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
  EXPECT_EQ(u32(16), 44);
  EXPECT_EQ(u32(20), 44);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 6);
}

TEST_F(MenuTest, StatusItemClicks) {
  // This test uses its own AppState, not the fixture's `state`, so the exit permission is checked
  // through `managed`.
  ManagedState managed{std::make_shared<AppState>(), nullptr};
  ASSERT_TRUE(install_status_item(app, managed));
  ASSERT_TRUE(app.status_item_click);

  app.status_item_click("traySettings");
  ASSERT_TRUE(app.has_window("settings"));
  EXPECT_EQ(app.window("settings")->spec.url,
            "index.html?settingsWindow=1&sourceWindowLabel=main&category=appearance");

  const auto before = EDITOR_WINDOW_COUNTER.load();
  app.status_item_click("trayNewWindow");
  EXPECT_TRUE(app.has_window("editor-" + std::to_string(before)));

  // Menu-bar ids mean nothing to the status item. Both clicks are ignored, which leaves the
  // settings window and the one new editor window.
  app.status_item_click("newWindow");
  app.status_item_click("quit");
  EXPECT_EQ(app.windows.size(), 2u);
  EXPECT_TRUE(app.exit_requests.empty());

  app.status_item_click("trayQuit");
  EXPECT_TRUE(managed.app_state->exit_allowed());
  EXPECT_EQ(app.exit_requests, std::vector<int>{0});
}

}  // namespace
}  // namespace orvex
