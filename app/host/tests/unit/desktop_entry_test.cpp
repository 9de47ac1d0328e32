#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "config/app_identity.hpp"
#include "support/temp_dir.hpp"

namespace orvex {
namespace {

// The desktop entry that lets the file manager open markdown files with the program.
TEST(DesktopEntry, OpensMarkdownFilesWithTheProgram) {
  const auto path = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" /
                    (std::string(config::kApplicationId) + ".desktop");
  // GIO accepts an entry only when its program can be found on the PATH.
  testing::TempDir bin;
  std::filesystem::copy_file("/bin/true", bin.path() / "orvex");
  testing::ScopedEnv env("PATH", bin.str());
  g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(path.c_str());
  ASSERT_NE(info, nullptr) << path;
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Orvex");
  EXPECT_STREQ(g_app_info_get_commandline(G_APP_INFO(info)), "orvex %F");
  EXPECT_TRUE(g_app_info_supports_files(G_APP_INFO(info)));
  const char* const* types = g_app_info_get_supported_types(G_APP_INFO(info));
  ASSERT_NE(types, nullptr);
  EXPECT_STREQ(types[0], "text/markdown");
  EXPECT_EQ(types[1], nullptr);
}

}  // namespace
}  // namespace orvex
