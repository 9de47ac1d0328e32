// Writes a Notes database fixture below a home folder, for end-to-end tests and benchmarks.
//   orvex-notes-fixture --home DIR --scenario NAME [--version N]
#include <cstdio>
#include <string>

#include "notes_fixture/notes_fixture.hpp"

int main(int argc, char** argv) {
  std::string home, scenario = "full";
  int version = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--home") home = argv[i + 1];
    else if (flag == "--scenario") scenario = argv[i + 1];
    else if (flag == "--version") version = std::stoi(argv[i + 1]);
  }
  if (home.empty()) {
    std::fprintf(stderr, "usage: orvex-notes-fixture --home DIR --scenario NAME [--version N]\n");
    return 2;
  }
  const std::string error = orvex::notes_fixture::write_scenario(home, scenario, version);
  if (!error.empty()) {
    std::fprintf(stderr, "orvex-notes-fixture: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
