// The entry of both programs: runs `run`, and turns anything thrown into a message on standard
// error and exit status 1, so nothing unwinds out of main.
#pragma once

#include <cstdio>
#include <exception>

namespace orvex::quicklook {

inline int guarded_main(int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  } catch (...) {
    std::fputs("unexpected failure\n", stderr);
  }
  return 1;
}

}  // namespace orvex::quicklook
