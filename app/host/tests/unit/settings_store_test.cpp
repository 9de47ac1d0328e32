// The settings file store: sanitising, the file format, settings_set and migration.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app_settings/app_settings.hpp"
#include "constants/constants.hpp"
#include "lib/commands/dispatcher.hpp"
#include "lib/settings/settings_commands.hpp"
#include "support/fake_app.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"
#include "support_paths/support_paths.hpp"

namespace orvex::app_settings {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;

// A home folder of its own for every test.
class SettingsStore : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in declaration order and both overrides
  // below build their values from it. They are also destroyed before it, in reverse order.
  TempDir home;
  ScopedEnv home_env{"HOME", home.str()};
  // Places the application data folder at home/data, which is where LegacyFilesAreMigratedOnce
  // puts one of its old settings files.
  ScopedEnv data_env{"XDG_DATA_HOME", (home.path() / "data").string()};

  // Has to name the same file that write_settings creates, since tests seed through one and read
  // back through the other.
  std::string settings_path() const { return (home.path() / ".orvex" / "settings.json").string(); }
  void write_settings(const std::string& text) const { home.write(".orvex/settings.json", text); }
};

// The file may hold more keys than the one being checked, because one key can depend on another:
// {"showPreview": false} alone makes editorViewMode "source".
struct SanitizeCase {
  const char* file;  // the settings file's content
  const char* key;
  const char* expected;  // the sanitised value as JSON text
};

// One case per line: stored value -> what reading it gives.
const SanitizeCase kSanitizeCases[] = {
    {R"({"fontSize": 40})", "fontSize", "28"},
    {R"({"fontSize": -3})", "fontSize", "12"},
    {R"({"fontSize": 14.0})", "fontSize", "15"},
    {R"({"fontSize": "16"})", "fontSize", "15"},
    {R"({"fontSize": 18446744073709551615})", "fontSize", "15"},
    {R"({"fontSize": -9223372036854775808})", "fontSize", "12"},
    {R"({"fontSize": 1e1})", "fontSize", "15"},
    {R"({"lightTheme": "ZINC-LIGHT"})", "lightTheme", R"("orvex-light")"},
    {R"({"lightTheme": "nord-light"})", "lightTheme", R"("nord-light")"},
    {R"({"darkTheme": "zinc-light"})", "darkTheme", R"("zinc-dark")"},
    {R"({"appearance": " dark"})", "appearance", R"("auto")"},
    {R"({"appearance": "dark"})", "appearance", R"("dark")"},
    {R"({"editorViewMode": "split"})", "editorViewMode", R"("live-preview")"},
    {R"({"editorViewMode": "readonly", "showPreview": false})", "editorViewMode", R"("live-preview")"},
    {R"({"showPreview": false})", "editorViewMode", R"("source")"},
    {R"({"editorViewMode": "Source", "showPreview": false})", "editorViewMode", R"("source")"},
    {R"({"editorViewMode": "source"})", "editorViewMode", R"("source")"},
    {R"({"lightThemeOverrides": {"accent": "  #ABC  "}})", "lightThemeOverrides",
     R"({"accent":"#aabbcc","background":"#f7f2eb","contrast":50,"foreground":"#1c120d","translucentSidebar":false})"},
    {R"({"darkTheme": "nord", "darkThemeOverrides": {"accent": "red", "contrast": 250}})", "darkThemeOverrides",
     R"({"accent":"#88c0d0","background":"#2e3440","contrast":100,"foreground":"#d8dee9","translucentSidebar":false})"},
    {R"({"lightTheme": "dracula", "lightThemeOverrides": {"background": "#12345", "contrast": -4, "translucentSidebar": true}})",
     "lightThemeOverrides",
     R"({"accent":"#8e6024","background":"#f7f2eb","contrast":0,"foreground":"#1c120d","translucentSidebar":true})"},
    {R"({"darkThemeOverrides": [1, 2]})", "darkThemeOverrides",
     R"({"accent":"#bbbbbc","background":"#18181b","contrast":50,"foreground":"#fafafa","translucentSidebar":false})"},
    {R"({"textFont": " jetbrains-mono "})", "textFont", R"("sf-mono")"},
    {R"({"codeFont": " Iosevka Term "})", "codeFont", R"("Iosevka Term")"},
    {R"({"textFont": "   "})", "textFont", R"("system-sans")"},
    {R"({"quickOpenContextFolders": [" /a ", "/a", "", 5, "/b"]})", "quickOpenContextFolders", R"(["/a","/b"])"},
    {R"({"quickOpenContextFolders": ["/1","/2","/3","/4","/5","/6","/7","/8","/9","/10","/11","/12"]})",
     "quickOpenContextFolders", R"(["/1","/2","/3","/4","/5","/6","/7","/8","/9","/10"])"},
    {R"({"quickOpenContextFolderDismissals": "/a"})", "quickOpenContextFolderDismissals", "[]"},
    {R"({"diskThemeProfile": " default "})", "diskThemeProfile", R"("generated")"},
    {R"({"diskThemeProfile": "My_theme-2"})", "diskThemeProfile", R"("My_theme-2")"},
    {R"({"diskThemeProfile": "-dash"})", "diskThemeProfile", R"("generated")"},
    {R"({"diskThemeProfile": "two words"})", "diskThemeProfile", R"("generated")"},
    {R"({"diskThemeProfile": "thème"})", "diskThemeProfile", R"("generated")"},
    {R"({"diskThemeProfile": 7})", "diskThemeProfile", R"("generated")"},
    {R"({"dailyNotesFolder": "   "})", "dailyNotesFolder", "null"},
    {R"({"dailyNotesFolder": " Journal "})", "dailyNotesFolder", R"("Journal")"},
    {R"({"dailyNotesPattern": "YYYY-MM-DD"})", "dailyNotesPattern", R"("YYYY-MM-DD")"},
    {R"({"dailyNotesPattern": "yyyy-mm-dd"})", "dailyNotesPattern", R"("YYYY/MM/DD")"},
    {R"({"fullWidth": "false"})", "fullWidth", "true"},
    {R"({"readingMode": true})", "readingMode", "true"},
    {R"({"typographyTheme": "mono-accent"})", "typographyTheme", R"("mono-accent")"},
    {R"({"propertiesInDocument": "HIDDEN"})", "propertiesInDocument", R"("visible")"},
    {R"({"themeEditorMode": "advanced"})", "themeEditorMode", R"("advanced")"},
    {R"([1, 2, 3])", "fontSize", "15"},
    {R"("text")", "appearance", R"("auto")"},
    {R"({"fontSize": 20, )", "fontSize", "15"},
    {"{\"textFont\": \"\xff\xfe\"}", "textFont", R"("system-sans")"},
};

// Each row overwrites the same settings file and loads it afresh, so rows don't depend on each
// other. The rows with broken JSON or a non-object at the top level must still load successfully
// and give defaults.
TEST_F(SettingsStore, EachKeyIsSanitisedOnItsOwn) {
  for (const auto& c : kSanitizeCases) {
    write_settings(c.file);
    auto settings = load_settings();
    ASSERT_TRUE(settings.ok()) << settings.error();
    // Comparing JSON text checks the type as well as the value, so a string result has to appear
    // with its quotes. For fontSize, whole numbers out of range are clamped (40 gives 28, -3 gives
    // 12), while 14.0 and "16" are rejected and give the default 15.
    EXPECT_EQ(json_text(settings_to_json(*settings)[c.key]), c.expected) << "file: " << c.file;
  }
}

// Tests each length limit from both sides: a font name of 160 characters is kept and 161 falls
// back, and a disk theme profile of 64 is kept and 65 falls back.
TEST_F(SettingsStore, LongNamesFallBack) {
  const std::string font161(161, 'f');
  const std::string font160(160, 'f');
  EXPECT_EQ(sanitize_font_setting(Json(font161), "system-sans"), "system-sans");
  EXPECT_EQ(sanitize_font_setting(Json(font160), "system-sans"), font160);
  EXPECT_EQ(constants::sanitize_disk_theme_profile(std::string(65, 'a'), "generated"), "generated");
  EXPECT_EQ(constants::sanitize_disk_theme_profile(std::string(64, 'a'), "generated"), std::string(64, 'a'));
  // Uses a fallback other than "generated" to show that the result comes from the argument and not
  // from a fixed default.
  EXPECT_EQ(constants::sanitize_disk_theme_profile(std::nullopt, "other"), "other");
  std::vector<std::string> many;
  // The 150 paths are all different, so dropping duplicates can't shorten the list and only the
  // limit passed in can bring it down to 100.
  for (int i = 0; i < 150; ++i) many.push_back("/f" + std::to_string(i));
  EXPECT_EQ(sanitize_string_path_list(Json(many), 100).size(), 100u);
}

// Three digits are doubled, so #ABC becomes #aabbcc, and letters are lowered. Whitespace around
// the colour is trimmed but whitespace inside it is an error, and so are a missing #, a non-hex
// letter or any other digit count.
TEST_F(SettingsStore, HexColours) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"#ABC", "#aabbcc"}, {" #AbCdEf\t", "#abcdef"}, {"#12345", std::nullopt}, {"abc", std::nullopt},
      {"#ggg", std::nullopt}, {"#1234567", std::nullopt}, {"", std::nullopt}, {"# abc", std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_hex_color(input), expected) << input;
}

TEST_F(SettingsStore, MissingFileGivesEveryDefault) {
  auto settings = load_settings();
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(*settings, AppSettings{});
  const Json json = settings_to_json(*settings);
  // The number of settings the program manages. The file sizes of 28 and 29 expected further down
  // are this count plus the extra keys in the seeded file, so a new setting changes those numbers
  // too.
  EXPECT_EQ(json.size(), 27u);
  // An unset folder is written as an explicit null, not left out, so the key still counts towards
  // the 27.
  EXPECT_TRUE(json["dailyNotesFolder"].is_null());
  EXPECT_EQ(json["quickOpenContextFolders"], Json::array());
  // Reading made the support folder but wrote no file.
  EXPECT_TRUE(fs::is_directory(home.path() / ".orvex"));
  EXPECT_FALSE(fs::exists(settings_path()));
}

// A plain file named .orvex stops the folder from being created. Unlike unreadable settings text,
// which loads as defaults, this reaches the caller as an error.
TEST_F(SettingsStore, UnresolvableSupportFolderIsTheOnlyFailure) {
  home.write(".orvex", "a file where the folder belongs");
  auto settings = load_settings();
  ASSERT_FALSE(settings.ok());
  // Only the start is compared, which leaves the detail after the colon free to vary.
  EXPECT_TRUE(settings.error().starts_with("failed to create support dir: ")) << settings.error();
}

// Runs a command through the dispatcher and answers its JSON text or error.
struct Call {
  // Starts as false so that a command whose answer callback never runs looks like a failure with
  // empty text.
  bool ok = false;
  std::string text;
};
// Builds a fresh registry for each call, so nothing registered carries over between calls. The
// callback writes into a local by reference and the result is returned straight after dispatch, so
// this suits only commands that answer before dispatch_command returns.
Call call(FakeApp& app, const std::string& name, Json args) {
  commands::CommandRegistry registry;
  commands::register_settings_commands(registry);
  commands::CommandEnv env{&app, nullptr, "main"};
  Call out;
  const bool handled = commands::dispatch_command(registry, env, name, std::move(args), [&](commands::Answer a) {
    out.ok = a.ok();
    out.text = a.ok() ? json_text(*a) : a.error();
  });
  // EXPECT and not ASSERT, because ASSERT macros return without a value and so can't be used in a
  // function that returns one.
  EXPECT_TRUE(handled);
  return out;
}

TEST_F(SettingsStore, SettingsGetAnswersTheSortedDefaults) {
  FakeApp app;
  const Call got = call(app, "settings_get", Json::object());
  ASSERT_TRUE(got.ok) << got.text;
  // Comparing the whole text pins the key order, the compact form and each default at once, so
  // adding a setting or changing a default means editing this string.
  EXPECT_EQ(got.text,
            R"({"settings":{"appearance":"auto","autoSave":true,"codeFont":"sf-mono","dailyNotesFolder":null,)"
            R"("dailyNotesOnboardingCompleted":false,"dailyNotesPattern":"YYYY/MM/DD","darkTheme":"zinc-dark",)"
            R"("darkThemeOverrides":{"accent":"#bbbbbc","background":"#18181b","contrast":50,"foreground":"#fafafa",)"
            R"("translucentSidebar":false},"diskThemeProfile":"generated","editorViewMode":"live-preview",)"
            R"("fontSize":15,"fullWidth":true,"gutter":false,"highlightActiveLine":true,"lightTheme":"orvex-light",)"
            R"("lightThemeOverrides":{"accent":"#8e6024","background":"#f7f2eb","contrast":50,"foreground":"#1c120d",)"
            R"("translucentSidebar":false},"markdownTablesFitWidth":false,"onboardingCompleted":false,)"
            R"("propertiesInDocument":"visible","quickOpenContextFolderDismissals":[],)"
            R"("quickOpenContextFolderSuppressions":[],"quickOpenContextFolders":[],"readingMode":false,)"
            R"("showLineNumbers":false,"textFont":"system-sans","themeEditorMode":"ui","typographyTheme":"system-default"}})");
  // Reading settings must not announce a change.
  EXPECT_TRUE(app.events.empty());
}

// Seeds one managed key and two that are outside the managed set, then sends a valid value, an
// unknown key and a bad value in one partial, so a single write shows how each kind is treated.
TEST_F(SettingsStore, SettingsSetStoresCompactSortedFileAndTellsEveryWindow) {
  write_settings(R"({"zUnmanaged": {"b": 1, "a": 2}, "showPreview": true, "fontSize": 20})");
  FakeApp app;
  const Call set = call(app, "settings_set", Json{{"partial", {{"appearance", "dark"}, {"newKey", 1}, {"lightTheme", "nope"}}}});
  ASSERT_TRUE(set.ok) << set.text;

  const Json file = Json::parse(read_file(settings_path()));
  // The nested object was seeded with b before a, so the seeded text copied through unchanged
  // would not match.
  EXPECT_EQ(read_file(settings_path()), json_text(file));  // compact, keys sorted at every level
  EXPECT_EQ(file["appearance"], "dark");
  EXPECT_EQ(file["fontSize"], 20);                  // kept from the file
  EXPECT_EQ(file["lightTheme"], "orvex-light");     // rejected value: the default, not the old value
  EXPECT_FALSE(file.contains("newKey"));            // keys outside the 27 are not stored...
  EXPECT_EQ(file["zUnmanaged"], (Json{{"a", 2}, {"b", 1}}));  // ...but the file's own ones stay
  EXPECT_EQ(file["showPreview"], true);
  // 27 managed settings plus zUnmanaged and showPreview from the seeded file; storing newKey would
  // have made it 30.
  EXPECT_EQ(file.size(), 29u);

  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].target, "*");
  EXPECT_EQ(app.events[0].event, "settings_changed");
  // The event carries the same JSON as the command's answer, so listeners and the caller see
  // identical settings.
  EXPECT_EQ(json_text(app.events[0].payload), set.text);
  EXPECT_EQ(Json::parse(set.text)["settings"]["appearance"], "dark");
}

// An array has no keys to apply, so it counts as an empty change and not as an error. The file is
// still rewritten in full: 27 settings plus extra makes 28 keys.
TEST_F(SettingsStore, SettingsSetWithAnArrayRewritesTheSameSettings) {
  write_settings(R"({"fontSize":22,"extra":true})");
  FakeApp app;
  const Call set = call(app, "settings_set", Json{{"partial", Json::array({1, 2})}});
  ASSERT_TRUE(set.ok) << set.text;
  EXPECT_EQ(Json::parse(set.text)["settings"]["fontSize"], 22);
  const Json file = Json::parse(read_file(settings_path()));
  EXPECT_EQ(file.size(), 28u);
  EXPECT_EQ(file["extra"], true);
  // The event is sent even though no setting got a new value.
  ASSERT_EQ(app.events.size(), 1u);
}

// A missing partial is refused before anything is stored, so neither a settings file nor an event
// may result.
TEST_F(SettingsStore, SettingsSetArgumentErrors) {
  FakeApp app;
  const Call missing = call(app, "settings_set", Json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text, "invalid args `partial` for command `settings_set`: missing required key");
  EXPECT_FALSE(fs::exists(settings_path()));
  EXPECT_TRUE(app.events.empty());
}

TEST_F(SettingsStore, AFileThatCannotBeParsedIsKeptBeforeItIsReplaced) {
  const std::string broken = R"({"fontSize": 20, "textFont": "Fira Sans",)";
  write_settings(broken);
  auto settings = load_settings();
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->font_size, 15);  // reads as defaults

  // The change is applied on top of defaults, not on top of what could be salvaged: the 20 in the
  // broken text is gone from the new file and survives only in the copy.
  auto stored = update_settings(Json{{"fontSize", 18}});
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(read_file(settings_path() + ".invalid"), broken);
  EXPECT_EQ(Json::parse(read_file(settings_path()))["fontSize"], 18);

  // A valid file is not copied again.
  ASSERT_TRUE(update_settings(Json{{"fontSize", 19}}).ok());
  // By now the settings file is the valid one from the first update; copying it again would have
  // overwritten the only remaining copy of the broken text.
  EXPECT_EQ(read_file(settings_path() + ".invalid"), broken);
}

// A failed write has to leave three things alone: the old file's content, the folder's list of
// files, and the windows, which must not hear of a change that was never stored.
TEST_F(SettingsStore, WriteFailureAnswersTheMessageAndKeepsTheFile) {
  write_settings(R"({"fontSize":20})");
  FakeApp app;
  Call set;
  {
    // The old file is 15 bytes, but the new one holds the full set of settings and can't fit in
    // 64. The block ends the limit's lifetime before the checks run, which is why set is declared
    // outside it.
    testing::FileSizeLimit full_disk(64);
    set = call(app, "settings_set", Json{{"partial", {{"fontSize", 13}}}});
  }
  EXPECT_FALSE(set.ok);
  EXPECT_EQ(set.text, "failed to write " + settings_path() + ": File too large");
  EXPECT_EQ(read_file(settings_path()), R"({"fontSize":20})");
  // Counts what is in the support folder; the one entry expected is settings.json itself.
  const auto entries = std::distance(fs::directory_iterator(home.path() / ".orvex"), fs::directory_iterator());
  EXPECT_EQ(entries, 1);  // no temporary file left behind
  EXPECT_TRUE(app.events.empty());
}

// Replacing the path with a new file would turn the link into a regular file and leave the target
// at 20, so both the link and the target's content are checked.
TEST_F(SettingsStore, SymlinkedSettingsFileStaysALink) {
  const std::string real = home.write("dotfiles/orvex-settings.json", R"({"fontSize":20})");
  // Creating a link doesn't create its parent folder, and nothing has made .orvex yet because this
  // test doesn't seed through write_settings.
  fs::create_directories(home.path() / ".orvex");
  fs::create_symlink(real, settings_path());
  ASSERT_TRUE(update_settings(Json{{"fontSize", 21}}).ok());
  EXPECT_TRUE(fs::is_symlink(settings_path()));
  EXPECT_EQ(Json::parse(read_file(real))["fontSize"], 21);
}

// Both old files hold sizes within the allowed range of 12 to 28, so neither is clamped and the
// loaded number tells which file was used. Loading alone is enough to start the migration.
TEST_F(SettingsStore, LegacyFilesAreMigratedOnce) {
  const fs::path data_dir = home.path() / "data" / "io.orvex.Orvex" / "orvex-data";
  const fs::path library_dir = home.path() / "Library" / "Application Support" / "orvex";
  home.write("data/io.orvex.Orvex/orvex-data/settings.json", R"({"fontSize":26})");
  home.write("Library/Application Support/orvex/settings.json", R"({"fontSize":13})");
  auto settings = load_settings();
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->font_size, 26);  // the application data folder's file wins
  // The old file's text arrives as it was, without the other settings being filled in.
  EXPECT_EQ(read_file(settings_path()), R"({"fontSize":26})");
  EXPECT_FALSE(fs::exists(data_dir));
  EXPECT_FALSE(fs::exists(data_dir.parent_path()));
  // The folder of the file that lost is cleared away as well, so its 13 can't be picked up by a
  // later load.
  EXPECT_FALSE(fs::exists(library_dir));
  EXPECT_FALSE(fs::exists(library_dir.parent_path()));
  EXPECT_TRUE(fs::exists(home.path() / "Library"));  // only the folder and its parent are removed
}

// Calls the migration directly, without a load. The old settings file is deleted although its
// value is not used, but an unrelated file beside it stays, and so its folder does too.
TEST_F(SettingsStore, LegacyFileNeverReplacesTheCurrentOne) {
  write_settings(R"({"fontSize":17})");
  home.write("Library/Application Support/orvex/settings.json", R"({"fontSize":13})");
  home.write("Library/Application Support/orvex/other.txt", "kept");
  ASSERT_TRUE(support_paths::migrate_legacy_support_files().ok());
  EXPECT_EQ(read_file(settings_path()), R"({"fontSize":17})");
  EXPECT_FALSE(fs::exists(home.path() / "Library/Application Support/orvex/settings.json"));
  EXPECT_TRUE(fs::exists(home.path() / "Library/Application Support/orvex/other.txt"));
}

// Asking for the path also creates the folder, so a caller can write into it straight away.
TEST_F(SettingsStore, QuickOpenFolderIsMadeInTheSupportFolder) {
  auto dir = support_paths::quick_open_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, (home.path() / ".orvex" / "quick-open").string());
  EXPECT_TRUE(fs::is_directory(*dir));
}

TEST_F(SettingsStore, RemoveDirIfEmpty) {
  home.write("full/a", "x");
  fs::create_directories(home.path() / "empty");
  support_paths::remove_dir_if_empty((home.path() / "full").string());
  support_paths::remove_dir_if_empty((home.path() / "empty").string());
  // Nothing is checked about the root afterwards; the call only has to return normally.
  support_paths::remove_dir_if_empty("/");
  EXPECT_TRUE(fs::exists(home.path() / "full"));
  EXPECT_FALSE(fs::exists(home.path() / "empty"));
}

}  // namespace
}  // namespace orvex::app_settings
