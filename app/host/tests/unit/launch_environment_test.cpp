#include <gtest/gtest.h>

#include <string>

#include "shell/launch_environment.hpp"

namespace {

bool in_environment(GAppLaunchContext* context, const std::string& name) {
  g_auto(GStrv) environment = g_app_launch_context_get_environment(context);
  return g_environ_getenv(environment, name.c_str()) != nullptr;
}

TEST(LaunchEnvironment, ProgramsOpenedFromHereDoNotInheritTheProgramsOwnSwitches) {
  g_unsetenv("ORVEX_TEST_OWN_SWITCH");
  g_setenv("ORVEX_TEST_USER_SWITCH", "user", TRUE);

  orvex::shell::set_program_only_variable("ORVEX_TEST_OWN_SWITCH", "1");
  orvex::shell::set_program_only_variable("ORVEX_TEST_USER_SWITCH", "program");

  // The program's own processes see both; the user's value is never replaced.
  EXPECT_STREQ(g_getenv("ORVEX_TEST_OWN_SWITCH"), "1");
  EXPECT_STREQ(g_getenv("ORVEX_TEST_USER_SWITCH"), "user");

  // A program it opens gets the user's environment back.
  g_autoptr(GAppLaunchContext) context = orvex::shell::launch_context_for_other_programs();
  EXPECT_FALSE(in_environment(context, "ORVEX_TEST_OWN_SWITCH"));
  EXPECT_TRUE(in_environment(context, "ORVEX_TEST_USER_SWITCH"));
  EXPECT_TRUE(in_environment(context, "PATH"));

  // So does the program when it starts itself anew (after an update).
  g_auto(GStrv) anew = orvex::shell::environment_for_other_programs();
  EXPECT_EQ(g_environ_getenv(anew, "ORVEX_TEST_OWN_SWITCH"), nullptr);
  EXPECT_STREQ(g_environ_getenv(anew, "ORVEX_TEST_USER_SWITCH"), "user");

  g_unsetenv("ORVEX_TEST_OWN_SWITCH");
  g_unsetenv("ORVEX_TEST_USER_SWITCH");
}

}  // namespace
