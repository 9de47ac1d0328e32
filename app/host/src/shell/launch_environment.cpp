#include "shell/launch_environment.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace orvex::shell {
namespace {

std::mutex lock;
std::vector<std::string> program_only;

}  // namespace

void set_program_only_variable(const char* name, const char* value) {
  if (g_getenv(name) != nullptr) return;
  g_setenv(name, value, TRUE);
  std::lock_guard guard(lock);
  program_only.emplace_back(name);
}

// A browser or file manager opened from here must not inherit the rendering switches of
// gtk_compat.cpp: on a machine without a GPU, the program's EGL driver has no GL, and another
// program started with it would lose its own software GL.
GAppLaunchContext* launch_context_for_other_programs() {
  GAppLaunchContext* context = g_app_launch_context_new();
  std::lock_guard guard(lock);
  for (const std::string& name : program_only) g_app_launch_context_unsetenv(context, name.c_str());
  return context;
}

gchar** environment_for_other_programs() {
  gchar** environment = g_get_environ();
  std::lock_guard guard(lock);
  for (const std::string& name : program_only) environment = g_environ_unsetenv(environment, name.c_str());
  return environment;
}

}  // namespace orvex::shell
