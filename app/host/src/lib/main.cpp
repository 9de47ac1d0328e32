// The program's entry: runs the application.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "lib/startup/run.hpp"
#ifdef ORVEX_TEST_BUILD
#include "bridge/paths.hpp"
#endif

int main(int argc, char** argv) {
  try {
    orvex::RunOptions options;
    options.argv.assign(argv, argv + argc);
#ifdef ORVEX_TEST_BUILD
    // Test builds accept "--automation" so that end-to-end tests can drive the program.
    for (auto it = options.argv.begin() + 1; it != options.argv.end();) {
      if (*it == "--automation") {
        options.automation = true;
        it = options.argv.erase(it);
      } else {
        ++it;
      }
    }
    if (const char* probe = std::getenv("ORVEX_BENCH_FIRST_PAINT"); probe != nullptr && probe[0] == '1') {
      options.report_first_paint = true;
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      std::fprintf(stderr, "ORVEX_MAIN %lld\n", static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    }
    if (const char* limit = std::getenv("ORVEX_FIRST_FRAME_LIMIT_MS"); limit != nullptr && limit[0] != '\0') {
      options.first_frame_limit_ms = std::atoi(limit);
    }
    // The notes bridge takes its home from the user database; tests give it theirs.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
      orvex::bridge::set_home_override(std::string(home));
    }
#endif
    return orvex::run(std::move(options));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fatal: %s\n", e.what());
    return 1;
  }
}
