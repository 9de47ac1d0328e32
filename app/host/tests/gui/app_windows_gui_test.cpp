// The program's windows, menu, status item and key order on the real shell
// under Xvfb.
#include <fstream>

#include "gui/shell_harness.hpp"
#include "lib/menu/status_item.hpp"
#include "lib/windows/app_windows.hpp"
#include "support/temp_dir.hpp"

namespace orvex {
namespace {

using testing::eval_in;
using testing::harness;
using testing::pump_until;

// GoogleTest runs TearDown even when an ASSERT_ ends the test body early, so the shared harness is
// reset after a failed test too.
class AppWindowsGui : public ::testing::Test {
 protected:
  void SetUp() override { harness().reset(); }
  void TearDown() override { harness().reset(); }

  // Call this before building a window or asking for the startup configuration, as both are
  // expected to reflect the file written here.
  static void write_settings(const std::string& json) {
    const std::string dir = std::string(g_get_home_dir()) + "/.orvex";
    g_mkdir_with_parents(dir.c_str(), 0700);
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before anything can read it.
    std::ofstream(dir + "/settings.json") << json;
  }

  static GtkWindow* window(const std::string& label) { return harness().record(label).window; }

  static bool focused(const std::string& label) { return harness().shell->is_window_focused(label); }
};

TEST_F(AppWindowsGui, WindowsHaveTheirTitlesSizesMinimumsAndPages) {
  shell::App& app = *harness().shell;
  ASSERT_TRUE(build_app_window(app, "main"));
  // The label of a new editor window is chosen at run time, so the table below takes it from this
  // result instead of a literal.
  const auto editor = open_new_window(app);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(open_settings_window(app, std::string("appearance"), "main"));
  ASSERT_TRUE(open_about_window(app));

  struct Row {
    std::string label;
    const char* title;
    int width, height, min_width, min_height;
    bool resizable;
    std::string url;
  };
  const Row rows[] = {
      {"main", "Orvex", 980, 720, 560, 420, true, "orvex-app://localhost/index.html"},
      {*editor, "Orvex", 980, 720, 560, 420, true, "orvex-app://localhost/index.html"},
      {"settings", "Settings", 920, 680, 760, 520, true,
       "orvex-app://localhost/index.html?settingsWindow=1&sourceWindowLabel=main&category=appearance"},
      {"about", "About Orvex", 320, 320, 320, 320, false, "orvex-app://localhost/index.html?aboutWindow=1"},
  };
  for (const Row& row : rows) {
    // Names the window in the failure messages, since the same checks run for every row.
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(testing::wait_for_page(row.label));
    GtkWindow* w = window(row.label);
    EXPECT_STREQ(gtk_window_get_title(w), row.title);
    EXPECT_EQ(gtk_window_get_resizable(w), row.resizable);
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(height, row.height);
    EXPECT_EQ(webkit_web_view_get_uri(harness().record(row.label).view), row.url);
    // The About window has a fixed size equal to its minimum, so shrinking it would show nothing.
    if (!row.resizable) continue;
    // Asking for less than the minimum gives the minimum.
    gtk_window_resize(w, 100, 100);
    // The new size arrives through the window system later, so the size is polled until it
    // changes. This works because the opening width of each resizable row is above its minimum, as
    // 980 is above 560. The lambda stores what it read, so the checks below see the last polled
    // size.
    ASSERT_TRUE(pump_until([&] {
      gtk_window_get_size(w, &width, &height);
      return width != row.width;
    }));
    EXPECT_EQ(width, row.min_width);
    EXPECT_EQ(height, row.min_height);
  }
}

// Every widget below `widget`, itself included.
void collect_widgets(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  // The parent is added before its children, and recursion ends at widgets that are not
  // containers.
  out.push_back(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* item = children; item != nullptr; item = item->next) collect_widgets(GTK_WIDGET(item->data), out);
  // The list is a fresh one and has to be freed, but the widgets in it still belong to their
  // container.
  g_list_free(children);
}

// Windows keep the desktop's decorations: no title bar of the program's own (which would turn
// on client-side decorations everywhere) and no drawn window buttons; the web view fills the window.
TEST_F(AppWindowsGui, WindowsKeepTheDesktopDecorations) {
  shell::App& app = *harness().shell;
  ASSERT_TRUE(build_app_window(app, "main"));
  ASSERT_TRUE(open_about_window(app));
  ASSERT_TRUE(testing::wait_for_page("about"));
  for (const char* label : {"main", "about"}) {
    SCOPED_TRACE(label);
    GtkWindow* w = window(label);
    EXPECT_EQ(gtk_window_get_titlebar(w), nullptr);
    EXPECT_TRUE(gtk_window_get_decorated(w));
    EXPECT_TRUE(gtk_window_get_deletable(w));
    std::vector<GtkWidget*> widgets;
    collect_widgets(GTK_WIDGET(w), widgets);
    // The type name in the message tells which kind of button turned up, as the widgets have no
    // other label here.
    for (GtkWidget* widget : widgets) EXPECT_FALSE(GTK_IS_BUTTON(widget)) << G_OBJECT_TYPE_NAME(widget);
    // The view has to be the direct child, so even a plain box around it, for example to hold a
    // menu bar, fails this check.
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(w)), GTK_WIDGET(harness().record(label).view));
  }
  // The About window cannot be minimised or maximised: the window manager sees a dialog.
  EXPECT_EQ(gtk_window_get_type_hint(window("about")), GDK_WINDOW_TYPE_HINT_DIALOG);
}

TEST_F(AppWindowsGui, WindowsShowTheProgramIcon) {
  shell::App& app = *harness().shell;
  ASSERT_TRUE(build_app_window(app, "main"));
  GdkPixbuf* icon = gtk_window_get_icon(window("main"));
  // A window without an icon of its own reports null even when GTK shows the default icon for it,
  // so the default list is looked at next.
  if (icon == nullptr) {
    GList* defaults = gtk_window_get_default_icon_list();
    ASSERT_NE(defaults, nullptr) << "no window icon";
    icon = GDK_PIXBUF(defaults->data);
    // GTK returns a copy of the list but adds no references to the images, so freeing the list
    // leaves the icon usable below.
    g_list_free(defaults);
  }
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
}

TEST_F(AppWindowsGui, ThePageReadsBackTheBootScriptAndTheViewHasTheBackground) {
  write_settings(R"({"appearance":"light","lightThemeOverrides":{"background":"#abc"},"fontSize":19,"textFont":"Noto \u2028 Sans"})");
  // Computed after the settings are written and before the window is built, so it holds the script
  // that the page should have run.
  const StartupWebviewConfig expected = with_startup_webview_config();
  ASSERT_TRUE(expected.boot_script.has_value());
  ASSERT_TRUE(build_app_window(*harness().shell, "main"));
  ASSERT_TRUE(testing::wait_for_page("main"));
  // JSON.stringify keeps the key order of the object the script built.
  const std::string read_back = eval_in(
      "main", "return 'window.__ORVEX_BOOT__ = ' + JSON.stringify(window.__ORVEX_BOOT__).replace(/\\u2028/g, '\\\\u2028') + ';';");
  // eval_in gives its result as JSON text, so the string has to be parsed before comparing. The
  // replace call in the page puts the escape back, because JSON.stringify writes the line
  // separator as the bare character while the boot script is expected to hold it escaped.
  EXPECT_EQ(Json::parse(read_back).get<std::string>(), *expected.boot_script);
  EXPECT_EQ(eval_in("main", "return window.__ORVEX_BOOT__.settings.fontSize;"), "19");

  GdkRGBA colour{};
  webkit_web_view_get_background_color(harness().record("main").view, &colour);
  // The short form "#abc" doubles each digit to "#aabbcc". Channels run from 0 to 1, and adding
  // 0.5 rounds to the nearest step: a value that scales to 169.99 gives 170 (0xAA), where plain
  // truncation would give 169.
  EXPECT_EQ(static_cast<int>(colour.red * 255 + 0.5), 0xAA);
  EXPECT_EQ(static_cast<int>(colour.green * 255 + 0.5), 0xBB);
  EXPECT_EQ(static_cast<int>(colour.blue * 255 + 0.5), 0xCC);
  EXPECT_EQ(colour.alpha, 1.0);
}

TEST_F(AppWindowsGui, WithoutSettingsTheWindowOpensWithoutTheBootObject) {
  // The sources are shared by the whole test program, so they are copied here and put back below.
  StartupSources saved = startup_sources();
  startup_sources().load_settings = [] { return Result<Json>(fail("the support folder cannot be made")); };
  // Fixing the preference keeps the expected background independent of the desktop the test runs
  // on.
  startup_sources().prefers_dark = [] { return true; };
  const Status built = build_app_window(*harness().shell, "main");
  // Restored before the first ASSERT_, since a failing one would return from the test and leave
  // the replaced sources in place for later tests. The sources therefore have to be read while the
  // window is being built.
  startup_sources() = saved;
  ASSERT_TRUE(built);
  ASSERT_TRUE(testing::wait_for_page("main"));
  // The result is JSON text, so the string carries its own quotes.
  EXPECT_EQ(eval_in("main", "return typeof window.__ORVEX_BOOT__;"), "\"undefined\"");
  GdkRGBA colour{};
  webkit_web_view_get_background_color(harness().record("main").view, &colour);
  EXPECT_EQ(static_cast<int>(colour.red * 255 + 0.5), 0x18);
  EXPECT_EQ(static_cast<int>(colour.blue * 255 + 0.5), 0x1B);
}

TEST_F(AppWindowsGui, AMenuActionReachesExactlyTheFocusedEditorWindow) {
  const std::string editor = testing::main_and_focused_editor_recording("orvex://menu");
  // The helper returns the label of the editor window; an empty one means that the set-up did not
  // succeed.
  ASSERT_FALSE(editor.empty());

  g_action_group_activate_action(G_ACTION_GROUP(harness().shell->application()), "menu", g_variant_new_string("save"));
  ASSERT_TRUE(pump_until([&] { return testing::received(editor).size() == 1; }));
  // The wait above ends at the first event. This extra time lets a duplicate, or a copy sent to
  // the main window, arrive before the exact comparisons.
  testing::pump_for(200);
  EXPECT_EQ(testing::received(editor), Json::parse(R"([["orvex://menu",{"action":"save"}]])"));
  EXPECT_EQ(testing::received("main"), Json::array());
}

// Sends a key press and release to the window's web view as the windowing
// system would deliver them.
void send_key(GtkWidget* view, guint keyval, GdkModifierType state) {
  GdkDisplay* display = gtk_widget_get_display(view);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own. The
  // view must already be realized, or it has no window to refer to.
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = state;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // Real key events also carry a hardware key code and layout group, so the first key that
  // produces this symbol is looked up. When the layout has none, both fields stay zero.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  // Press and release share one event structure, so the same event is sent again with its type
  // changed and the modifiers still set.
  event->type = GDK_KEY_RELEASE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST_F(AppWindowsGui, AKeyReachesThePageBeforeTheMenu) {
  shell::App& app = *harness().shell;
  ASSERT_TRUE(build_app_window(app, "main"));
  ASSERT_TRUE(testing::wait_for_page("main"));
  // This comes before the listener is added, because the listener pushes into the same
  // window.__received array. One shared array is what makes the order of key and menu events
  // visible.
  testing::record_events("main", "orvex://menu");
  // The page handles Ctrl+K itself and leaves Ctrl+S to the menu.
  eval_in("main",
          "window.addEventListener('keydown', function(e){"
          "  if (!e.ctrlKey) return;"
          "  window.__received.push(['keydown', e.key]);"
          "  if (e.key === 'k') e.preventDefault();"
          "}, true); return true;");
  ASSERT_TRUE(app.focus_window("main"));
  // Focus is granted asynchronously, and the menu action goes to the focused window, so keys sent
  // earlier could miss their target.
  ASSERT_TRUE(pump_until([&] { return focused("main"); }));

  GtkWidget* view = GTK_WIDGET(harness().record("main").view);
  send_key(view, GDK_KEY_k, GDK_CONTROL_MASK);
  send_key(view, GDK_KEY_s, GDK_CONTROL_MASK);
  // Three entries are expected: both key presses and the menu action for Ctrl+S. Had
  // preventDefault failed to hold back Ctrl+K, a further menu event would have the next 300 ms to
  // appear.
  ASSERT_TRUE(pump_until([&] { return testing::received("main").size() >= 3; }));
  testing::pump_for(300);
  EXPECT_EQ(testing::received("main"),
            Json::parse(R"([["keydown","k"],["keydown","s"],["orvex://menu",{"action":"save"}]])"));
}

// Pages may hold blank and video-player frames, but a link the user follows never
// takes the top frame there: the page keeps its state (and its unsaved text).
TEST_F(AppWindowsGui, AFollowedLinkNeverTakesTheTopFrameOffThePage) {
  shell::App& app = *harness().shell;
  ASSERT_TRUE(build_app_window(app, "main"));
  ASSERT_TRUE(testing::wait_for_page("main"));
  ASSERT_TRUE(app.focus_window("main"));
  ASSERT_TRUE(pump_until([&] { return focused("main"); }));
  GtkWidget* view = GTK_WIDGET(harness().record("main").view);
  for (const char* target : {"about:blank", "https://www.youtube-nocookie.com/embed/x"}) {
    SCOPED_TRACE(target);
    // The marker lives on the page's global object, so it would be gone if the document were
    // replaced, even by the same address. Dumping the target through Json gives a correctly quoted
    // script string.
    eval_in("main",
            "window.__kept = 'still here'; const a = document.createElement('a'); a.id = '__link';"
            "a.href = " + Json(target).dump() + "; a.textContent = 'link'; document.body.appendChild(a);"
            "a.focus(); return document.activeElement === a;");
    // Return on the focused link follows it as a user would, which a scripted click might not
    // reproduce.
    send_key(view, GDK_KEY_Return, GdkModifierType(0));
    // A navigation that does not happen sends no signal, so the test can only give it a fixed time
    // to show.
    testing::pump_for(800);
    EXPECT_EQ(eval_in("main", "return location.href.startsWith('orvex-app://localhost/');"), "true");
    EXPECT_EQ(eval_in("main", "return window.__kept || null;"), "\"still here\"");
    // The link is removed so that the next round finds just its own element under this id.
    eval_in("main", "document.getElementById('__link')?.remove(); return true;");
  }
}

// The menu that F10 pops up, once it shows.
GtkMenu* visible_popup_menu() {
  // GTK places a popped-up menu in a toplevel window of its own, so the search goes through the
  // toplevels and looks at their child. That window exists while the menu is hidden too, which is
  // why the menu must also be mapped.
  GtkMenu* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) found = GTK_MENU(child);
  }
  g_list_free(windows);
  return found;
}

TEST_F(AppWindowsGui, F10OpensTheMenuInTheWindow) {
  shell::App& app = *harness().shell;
  ASSERT_TRUE(build_app_window(app, "main"));
  ASSERT_TRUE(testing::wait_for_page("main"));
  ASSERT_TRUE(app.focus_window("main"));
  ASSERT_TRUE(pump_until([&] { return focused("main"); }));
  send_key(GTK_WIDGET(harness().record("main").view), GDK_KEY_F10, static_cast<GdkModifierType>(0));
  GtkMenu* menu = nullptr;
  // The lambda stores the menu it finds, so the pointer is set once the wait succeeds.
  ASSERT_TRUE(pump_until([&] { return (menu = visible_popup_menu()) != nullptr; }, 5000));
  std::vector<std::string> titles;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    titles.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
  }
  g_list_free(items);
  EXPECT_EQ(titles, (std::vector<std::string>{"Orvex", "File", "Edit", "View"}));
  // An open menu holds an input grab, so it is closed here and the wait below confirms that it is
  // gone before the next test.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
  EXPECT_TRUE(pump_until([] { return visible_popup_menu() == nullptr; }));
}

TEST_F(AppWindowsGui, TheStatusItemInstallsWithoutATrayAndItsMenuWorks) {
  shell::App& app = *harness().shell;
  ASSERT_TRUE(install_status_item(app, harness().state));
  GtkMenu* menu = harness().shell->status_item_menu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> titles;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkMenuItem* settings = nullptr;
  for (GList* item = items; item != nullptr; item = item->next) {
    // Separators have no text to compare, so a dash stands for them and keeps their position in
    // the expected list.
    if (GTK_IS_SEPARATOR_MENU_ITEM(item->data)) {
      titles.emplace_back("-");
      continue;
    }
    titles.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
    if (titles.back() == "Settings...") settings = GTK_MENU_ITEM(item->data);
  }
  g_list_free(items);
  EXPECT_EQ(titles, (std::vector<std::string>{"New Window", "-", "Settings...", "Quit Orvex"}));
  ASSERT_NE(settings, nullptr);
  gtk_menu_item_activate(settings);
  ASSERT_TRUE(pump_until([&] { return app.has_window("settings"); }));
  // The source label is "main" although this test opened no window of that name.
  EXPECT_EQ(webkit_web_view_get_uri(harness().record("settings").view),
            std::string("orvex-app://localhost/index.html?settingsWindow=1&sourceWindowLabel=main&category=appearance"));

  // This is the real specification with only the icon bytes replaced, so the refusal checks that
  // an image that cannot be decoded is reported as an error.
  shell::StatusItemSpec broken = status_item_spec();
  broken.icon_png = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
  const Status refused = app.install_status_item(broken, [](const std::string&) {});
  EXPECT_FALSE(refused);
}

}  // namespace
}  // namespace orvex
