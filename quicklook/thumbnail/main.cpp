// orvex-quicklook-thumbnail: the file manager's thumbnailer for notes (see orvex.thumbnailer).
//   orvex-quicklook-thumbnail -s SIZE INPUT-URI OUTPUT-PNG
// Exits 0 with the PNG written, 1 with the reason on standard error and no PNG, 2 when the
// thumbnail took longer than the watchdog allows.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "display_connection.hpp"
#include "guarded_main.hpp"
#include "resource_folder.hpp"
#include "shell/rendering_without_gpu.hpp"
#include "thumbnail_request.hpp"

namespace {

using orvex::quicklook::Appearance;
using orvex::quicklook::ThumbnailRequest;

constexpr int kExitFailure = 1;
constexpr int kExitTimedOut = 2;
constexpr guint kWatchdogMs = 15000;

struct Options {
  ThumbnailRequest request;
  guint timeout_ms = kWatchdogMs;
};

bool parse_number(const char* text, long max, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > max) return false;
  out = static_cast<int>(value);
  return true;
}

bool parse_size(const char* text, int& out) { return parse_number(text, 16384, out); }

// Test builds take a few more options, so tests can point at a page, force an appearance,
// ask for a non-square size and shorten the watchdog.
bool parse_test_option(const std::string& flag, const char* value, Options& options) {
#ifdef ORVEX_TEST_BUILD
  if (flag == "--resources") {
    options.request.resource_folder = value;
    return true;
  }
  if (flag == "--appearance") {
    if (std::string(value) != "light" && std::string(value) != "dark") return false;
    options.request.appearance = std::string(value) == "dark" ? Appearance::dark : Appearance::light;
    return true;
  }
  if (flag == "--max-size") {
    const std::string text = value;
    const auto x = text.find('x');
    return x != std::string::npos && parse_size(text.substr(0, x).c_str(), options.request.max_width) &&
           parse_size(text.substr(x + 1).c_str(), options.request.max_height);
  }
  if (flag == "--timeout-ms") {
    int ms = 0;
    if (!parse_number(value, 600000, ms)) return false;
    options.timeout_ms = static_cast<guint>(ms);
    return true;
  }
#endif
  return false;
}

bool parse_arguments(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-s" && i + 1 < argc) {
      int size = 0;
      if (!parse_size(argv[++i], size)) return false;
      options.request.max_width = options.request.max_height = size;
    } else if (arg.starts_with("--") && i + 1 < argc) {
      if (!parse_test_option(arg, argv[++i], options)) return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2 || options.request.max_width == 0) return false;
  options.request.location = positional[0];
  options.request.output = positional[1];
  return true;
}

int run(int argc, char** argv) {
  Options options;
  options.request.resource_folder = orvex::quicklook::default_resource_folder();
#ifdef ORVEX_TEST_BUILD
  // Lets tests run the entry's exact command line on a busy machine.
  if (const char* ms = g_getenv("ORVEX_THUMBNAIL_TIMEOUT_MS"); ms != nullptr) {
    int value = 0;
    if (parse_number(ms, 600000, value)) options.timeout_ms = static_cast<guint>(value);
  }
#endif
  if (!parse_arguments(argc, argv, options)) {
    std::fputs("usage: orvex-quicklook-thumbnail -s SIZE INPUT-URI OUTPUT-PNG\n", stderr);
    return kExitFailure;
  }
  // One pixel per point, whatever the desktop's scale: the file manager asked for pixels.
  g_setenv("GDK_SCALE", "1", TRUE);
  g_setenv("GDK_DPI_SCALE", "1", TRUE);
  // Nobody reads an image aloud while it is being made; skip connecting to the accessibility bus.
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  // One still image of a small page: software painting without the compositor's GL surfaces
  // is as fast for it and takes much less memory.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  // Without a GPU, no GL probing and no Mesa in any process (see the program's gtk_compat.cpp).
  orvex::shell::configure_rendering_without_gpu();
  if (!orvex::quicklook::open_display(&argc, &argv)) {
    std::fputs("no display available\n", stderr);
    return kExitFailure;
  }

  g_timeout_add(options.timeout_ms, +[](gpointer) -> gboolean {
    std::fputs("thumbnail timed out\n", stderr);
    std::fflush(stderr);
    std::_Exit(kExitTimedOut);
  }, nullptr);

  int status = kExitFailure;
  bool finished = false;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  orvex::quicklook::run_thumbnail_request(options.request, [&](orvex::Status outcome) {
    if (outcome) {
      status = 0;
    } else {
      std::fprintf(stderr, "%s\n", outcome.error().c_str());
    }
    finished = true;
    g_main_loop_quit(loop);
  });
  if (!finished) g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return status;
}

}  // namespace

int main(int argc, char** argv) { return orvex::quicklook::guarded_main(run, argc, argv); }
