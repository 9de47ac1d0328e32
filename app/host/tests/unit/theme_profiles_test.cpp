// Theme profiles on disk: folder names, the start-up migrations, the manifest
// text, listing, creating profiles and the stylesheet commands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "lib/appearance/appearance_commands.hpp"
#include "lib/appearance/theme_profile_ops.hpp"
#include "support/command_runner.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"
#include "support_paths/theme_profiles.hpp"

namespace orvex::appearance {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::read_file;
using testing::run_command;
using testing::ScopedEnv;
using testing::TempDir;

// Gives each test an empty home folder and a registry holding the appearance commands. The paths
// are built from HOME, so the profiles under test live in .orvex/themes inside the temporary
// folder and not in the developer's own home.
class ThemeProfiles : public ::testing::Test {
 protected:
  TempDir home;
  // home must be declared before the two environment overrides, because their initialisers read
  // its path and members are built in declaration order. Destruction runs the other way, so the
  // overrides go before the folder does.
  ScopedEnv home_env{"HOME", home.str()};
  ScopedEnv data_env{"XDG_DATA_HOME", (home.path() / "data").string()};
  FakeApp app;
  commands::CommandRegistry registry;

  void SetUp() override { commands::register_appearance_commands(registry); }
  fs::path themes() const { return home.path() / ".orvex" / "themes"; }
  std::string theme_file(const std::string& rel) const { return (themes() / rel).string(); }
  void write(const std::string& rel, const std::string& text) const { home.write(".orvex/themes/" + rel, text); }
  // The name is pasted into the JSON text without escaping, so it must not hold quotes or
  // backslashes.
  void set_profile(const std::string& profile) const {
    home.write(".orvex/settings.json", R"({"diskThemeProfile":")" + profile + R"("})");
  }
  testing::CommandOutcome run(const std::string& name, Json args = Json::object()) {
    return run_command(registry, app, name, std::move(args));
  }
};

TEST(ThemeFolderName, MapsDisplayNamesCharacterByCharacter) {
  // display name (already trimmed) -> folder name
  const std::pair<const char*, const char*> cases[] = {
      {"My Theme", "my-theme"},
      {"Caf\u00e9 Noir", "caf--noir"},
      {"--A_B--", "a-b"},
      {"!!!", ""},
      {"\u65e5\u672c abc", "abc"},
      {"Dark 2", "dark-2"},
  };
  // Each character outside ASCII letters and digits gives one dash, counted by character and not
  // by byte: in "Café Noir" the two-byte "é" gives one dash and the blank another, hence
  // "caf--noir". Inner runs of dashes stay, while dashes at either end are trimmed, so "!!!" ends
  // up empty.
  for (const auto& [name, folder] : cases) EXPECT_EQ(theme_folder_name(name), folder) << name;
  EXPECT_EQ(theme_folder_name(std::string(70, 'A')), std::string(64, 'a'));
  // The mapped name is 63 letters plus "-b", 65 characters. The cut at 64 leaves a dash at the
  // end, and trimming it gives 63, which shows that the trim has to follow the cut.
  EXPECT_EQ(theme_folder_name(std::string(63, 'a') + " b"), std::string(63, 'a'));  // cut, then "-" trimmed
  EXPECT_EQ(theme_folder_name(std::string(300, 'x')).size(), 64u);
}

TEST_F(ThemeProfiles, CreatingProfilesNamesFoldersAndRefusesBadNames) {
  // input -> folder or error
  const std::pair<const char*, const char*> cases[] = {
      {"  My Theme  ", "my-theme"},
      {"My Theme", "my-theme-2"},
      {"Caf\u00e9 Noir", "caf--noir"},
      {"Generated", "error:invalid theme folder name"},
      {"!!!", "error:invalid theme folder name"},
      {"   ", "error:display name required"},
  };
  // The rows run in order against the same folder, so they depend on each other: "My Theme"
  // becomes "my-theme-2" because the row before it has already created "my-theme". "Generated"
  // maps to the folder name kept for the generated profile and is refused even though no such
  // folder was made here.
  for (const auto& [name, expected] : cases) {
    const auto outcome = run("theme_create_user_profile", {{"displayName", name}});
    const std::string want = expected;
    if (want.starts_with("error:")) {
      EXPECT_FALSE(outcome.ok) << name;
      // Skips the six characters of "error:", leaving the exact message the command must answer
      // with.
      EXPECT_EQ(outcome.text, want.substr(6)) << name;
    } else {
      ASSERT_TRUE(outcome.ok) << name << ": " << outcome.text;
      EXPECT_EQ(outcome.json()["folder"], want) << name;
      EXPECT_EQ(outcome.json()["kind"], "user");
      EXPECT_TRUE(fs::is_directory(themes() / want));
    }
  }
  // The answer carries the trimmed display name, while the folder name is derived from it
  // separately.
  EXPECT_EQ(run("theme_create_user_profile", {{"displayName", " My Theme "}}).json()["displayName"], "My Theme");
}

TEST_F(ThemeProfiles, NewFolderSkipsTakenNamesAndFiles) {
  fs::create_directories(themes() / "dark");
  fs::create_directories(themes() / "dark-2");
  // A plain file blocks a name just as a folder does, so the search goes past "dark", "dark-2" and
  // "dark-3" and settles on "dark-4".
  write("dark-3", "a plain file");
  EXPECT_EQ(run("theme_create_user_profile", {{"displayName", "Dark"}}).json()["folder"], "dark-4");
  const std::string seventy(70, 'q');
  EXPECT_EQ(run("theme_create_user_profile", {{"displayName", seventy}}).json()["folder"], std::string(64, 'q'));
  // The number is added after the name has been cut to 64 characters, so this folder name is 66
  // characters long. Cutting again after adding it would remove the number and lead back to the
  // taken name.
  EXPECT_EQ(run("theme_create_user_profile", {{"displayName", seventy}}).json()["folder"], std::string(64, 'q') + "-2");
}

TEST_F(ThemeProfiles, NewProfileCopiesTheGeneratedStylesheetsAndGetsAManifest) {
  // Run first so that the generated profile exists as the source to copy from.
  ASSERT_TRUE(support_paths::migrate_theme_profile_directories());
  write("generated/theme-colors.css", ":root { --accent: #123456; }");
  const auto outcome = run("theme_create_user_profile", {{"displayName", "Sunny"}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(read_file(theme_file("sunny/theme-colors.css")), ":root { --accent: #123456; }");
  EXPECT_EQ(read_file(theme_file("sunny/theme-typography.css")), "");
  const std::string manifest = read_file(theme_file("sunny/orvex-theme.json"));
  const std::string id = outcome.json()["id"];
  // The id is 26 characters from the alphabet used by ULIDs, which leaves out I, L, O and U. It is
  // checked here by itself because the manifest pattern below inserts it as it is, which works
  // since it holds no characters with a special meaning in a regular expression.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-HJKMNP-TV-Z]{26}"))) << id;
  // Golden text: sorted keys, two-space indent, no newline after the brace.
  const std::regex golden(
      "\\{\n  \"createdAt\": [0-9]+,\n  \"displayName\": \"Sunny\",\n  \"id\": \"" + id +
      "\",\n  \"kind\": \"user\",\n  \"schemaVersion\": 1\n\\}");
  EXPECT_TRUE(std::regex_match(manifest, golden)) << manifest;
}

TEST_F(ThemeProfiles, MigrationRenamesDefaultAndWritesTheGeneratedManifestOnce) {
  write("default/theme-colors.css", "old colours");
  // With no "generated" folder present, the migration moves "default" there with its contents and
  // then adds the manifest.
  ASSERT_TRUE(support_paths::migrate_theme_profile_directories());
  EXPECT_FALSE(fs::exists(themes() / "default"));
  EXPECT_EQ(read_file(theme_file("generated/theme-colors.css")), "old colours");
  const std::string manifest = read_file(theme_file("generated/orvex-theme.json"));
  // Unlike the id of a user profile, this one has a fixed prefix in front of its 26 characters.
  // The time is matched as digits because it changes from run to run.
  const std::regex golden(
      "\\{\n  \"createdAt\": [0-9]+,\n  \"displayName\": \"Generated\",\n  \"id\": \"orvex-generated-[0-9A-Z]{26}\",\n"
      "  \"kind\": \"generated\",\n  \"schemaVersion\": 1\n\\}");
  EXPECT_TRUE(std::regex_match(manifest, golden)) << manifest;

  // Both present: default stays; an existing manifest is never rewritten.
  write("default/theme-colors.css", "second default");
  // The text is not valid JSON on purpose: a migration that repaired or replaced manifests it
  // cannot read would change it, and the last check would notice.
  write("generated/orvex-theme.json", "not json at all");
  ASSERT_TRUE(support_paths::migrate_theme_profile_directories());
  EXPECT_TRUE(fs::exists(themes() / "default"));
  EXPECT_EQ(read_file(theme_file("generated/orvex-theme.json")), "not json at all");
}

TEST_F(ThemeProfiles, LegacyStylesheetsRefillANearlyEmptyGeneratedFile) {
  home.write(".orvex/theme-colors.css", "/* legacy colours */");  // 20 bytes
  home.write(".orvex/theme-typography.css", "  short   ");
  // This file holds nothing but white space, so it counts as empty and takes the legacy text. The
  // typography file below already has content and must win over its legacy counterpart.
  write("generated/theme-colors.css", "   \n  ");
  write("generated/theme-typography.css", "kept as it is");
  ASSERT_TRUE(support_paths::migrate_legacy_theme_stylesheets());
  EXPECT_EQ(read_file(theme_file("generated/theme-colors.css")), "/* legacy colours */");
  EXPECT_EQ(read_file(theme_file("generated/theme-typography.css")), "kept as it is");
  EXPECT_TRUE(fs::exists(home.path() / ".orvex" / "theme-colors.css"));  // never deleted
}

// Covers folders that are skipped and manifests that cannot be used. A plain file, a hidden folder
// and a folder without a manifest are left out, but "generated" is listed even without one.
TEST_F(ThemeProfiles, ListingReadsManifestsLeniently) {
  write("plain-file", "x");
  fs::create_directories(themes() / ".hidden");
  fs::create_directories(themes() / "notes");
  fs::create_directories(themes() / "generated");
  write("array/orvex-theme.json", "[]");
  write("broken/orvex-theme.json", "{not json");
  write("Custom/orvex-theme.json", R"({"kind":"custom","displayName":"Mine","id":"abc"})");
  write("caf\u00e9 x/orvex-theme.json", R"({"displayName":"Accents and spaces"})");
  const auto outcome = run("theme_list_profiles");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  // An array or broken JSON as the manifest makes the folder name serve as display name and id,
  // with the kind "user". A readable manifest falls back field by field: "café x" keeps its own
  // display name but takes its id from the folder. The order fits a byte-wise sort of the folder
  // names, where the capital in "Custom" comes before the lower-case names.
  EXPECT_EQ(outcome.text,
            R"({"profiles":[)"
            R"({"displayName":"Mine","folder":"Custom","id":"abc","kind":"custom"},)"
            R"({"displayName":"array","folder":"array","id":"array","kind":"user"},)"
            R"({"displayName":"broken","folder":"broken","id":"broken","kind":"user"},)"
            R"({"displayName":"Accents and spaces","folder":"café x","id":"café x","kind":"user"},)"
            R"({"displayName":"Generated","folder":"generated","id":"generated","kind":"generated"}]})");
}

TEST_F(ThemeProfiles, ActiveProfileFallsBackToGeneratedWhenItsFolderIsGone) {
  // The setting names a profile whose folder was not created, so the commands have to choose
  // another one without failing.
  set_profile("gone");
  const auto files = run("theme_support_files");
  ASSERT_TRUE(files.ok) << files.text;
  EXPECT_EQ(files.json()["supportDir"], theme_file("generated"));
  EXPECT_EQ(files.json()["colorsPath"], theme_file("generated/theme-colors.css"));

  // The test has not made the "generated" folder itself, so it must be created on the way for this
  // write to succeed.
  ASSERT_TRUE(run("theme_write_stylesheets", {{"colorsCss", "c"}, {"typographyCss", "t"}}).ok);
  EXPECT_EQ(read_file(theme_file("generated/theme-colors.css")), "c");
}

TEST_F(ThemeProfiles, ReadingStylesheetsIsLossyAndExpandsOnlyWhenAsked) {
  fs::create_directories(themes() / "mine" / "img");
  write("mine/img/tile.png", "png");
  write("mine/orvex-theme.json", "{}");
  // The byte 0xff cannot occur in UTF-8. Reading replaces it with U+FFFD, the bytes EF BF BD
  // expected below, instead of refusing the whole stylesheet.
  write("mine/theme-colors.css", std::string("a { background: url(img/tile.png); } /* \xff */"));
  set_profile("mine");
  const auto plain = run("theme_read_stylesheets", {{"input", Json::object()}});
  ASSERT_TRUE(plain.ok) << plain.text;
  EXPECT_EQ(plain.json()["colorsCss"], "a { background: url(img/tile.png); } /* \xef\xbf\xbd */");
  // The profile has no typography file, which reads as empty text and is not an error.
  EXPECT_EQ(plain.json()["typographyCss"], "");
  const auto expanded = run("theme_read_stylesheets", {{"input", {{"expandThemeAssets", true}}}});
  EXPECT_EQ(expanded.json()["colorsCss"],
            "a { background: url(\"orvex-theme://localhost/img/tile.png\"); } /* \xef\xbf\xbd */");
  // The flag must be a JSON boolean; the text "yes" is refused and not taken as true.
  EXPECT_FALSE(run("theme_read_stylesheets", {{"input", {{"expandThemeAssets", "yes"}}}}).ok);
}

TEST_F(ThemeProfiles, AFailedColoursWriteLeavesTheTypographyFile) {
  ASSERT_TRUE(support_paths::migrate_theme_profile_directories());
  // Writing a file over a folder fails whoever runs the test, whereas a permission bit would not
  // stop root.
  fs::create_directories(themes() / "generated" / "theme-colors.css");  // a folder where the file belongs
  write("generated/theme-typography.css", "old");
  const auto outcome = run("theme_write_generated_stylesheets", {{"colorsCss", "c"}, {"typographyCss", "t"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.text.starts_with("failed to write " + theme_file("generated/theme-colors.css") + ": "))
      << outcome.text;
  // The two stylesheets belong together, so a failure on the first must not leave new typography
  // next to old colours.
  EXPECT_EQ(read_file(theme_file("generated/theme-typography.css")), "old");
}

}  // namespace
}  // namespace orvex::appearance
