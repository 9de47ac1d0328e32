// Times "links_targets" (scan, targets, sort and the JSON answer) on generated
// trees of notes, next to `find` walking the same tree. Usage:
//   orvex_links_bench [notes ...]     (default: 1000 10000)
// Exits with status 1 when 10,000 notes take longer than the 150 ms budget.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "lib/links/links.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// With an odd number of runs the median is a real middle sample, the eighth of 15.
constexpr int kRuns = 15;
constexpr double kBudgetMs = 150.0;
constexpr std::size_t kBudgetNotes = 10000;

// Folders of 50 notes, 10 sub-folders per folder, with an image beside every
// tenth note, a hidden folder and a symbolic link back to the root.
void make_tree(const fs::path& root, std::size_t notes) {
  fs::create_directories(root);
  std::size_t made = 0;
  std::size_t folder = 0;
  while (made < notes) {
    fs::path dir = root;
    // Takes the decimal digits from last to first, one level per digit: folder 123 becomes
    // folder-3/folder-2/folder-1. For folder 0 the loop does not run and its notes lie in the root
    // itself.
    for (std::size_t n = folder; n > 0; n /= 10) dir /= "folder-" + std::to_string(n % 10);
    // Folders 5, 42, 79 and so on put their notes one level deeper, inside a hidden folder.
    if (folder % 37 == 5) dir /= ".hidden";
    fs::create_directories(dir);
    // `made` counts across folders, so note names are unique in the whole tree, and the loop can
    // stop in the middle of a folder.
    for (int i = 0; i < 50 && made < notes; ++i, ++made) {
      std::ofstream(dir / ("Note " + std::to_string(made) + ".md")) << "# Note " << made << "\n";
      if (made % 10 == 0) std::ofstream(dir / ("image-" + std::to_string(made) + ".png")) << "png";
    }
    ++folder;
  }
  // The link's parent, folder-1, is created for the second batch of 50, so this needs more than 50
  // notes.
  fs::create_symlink(root, root / "folder-1" / "back-to-root");
}

// Needs at least one sample; for an even count it returns the upper of the two middle values.
double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// The timed span includes turning the answer into text. The counts are taken after the clock
// stops, and the two output parameters keep the values of the last run.
double time_links_targets(const std::string& root, std::size_t& targets, std::size_t& bytes) {
  std::vector<double> samples;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    auto answer = orvex::links::links_targets(root);
    const std::string text = orvex::json_text(*answer);
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    targets = (*answer)["targets"].size();
    bytes = text.size();
  }
  return median(samples);
}

double time_find(const std::string& root) {
  std::vector<double> samples;
  for (int run = 0; run < kRuns; ++run) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to /dev/null so that the speed of a terminal or pipe does not affect the time.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"find", root, "-type", "f", "-name", "*.md"};
    // argv points into the strings of `args`, so `args` must stay alive and unchanged until the
    // spawn; the list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    // The time runs from before the spawn until waitpid returns, so it includes process start-up.
    // When the program cannot be started the result is -1, which main prints as it is.
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    posix_spawn_file_actions_destroy(&actions);
  }
  return median(samples);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1000, 10000};

  std::string pattern = (fs::temp_directory_path() / "orvex-links-bench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `base` can be taken from `pattern` only after
  // this call.
  if (::mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path base = pattern;
  bool within_budget = true;
  std::printf("links_targets, median of %d runs (warm cache)\n", kRuns);
  for (const std::size_t notes : sizes) {
    const fs::path root = base / std::to_string(notes);
    make_tree(root, notes);
    std::size_t targets = 0, bytes = 0;
    const double links_ms = time_links_targets(root.string(), targets, bytes);
    const double find_ms = time_find(root.string());
    std::printf("%6zu notes: links_targets %7.2f ms (%zu targets, %zu bytes of JSON); find %7.2f ms\n", notes,
                links_ms, targets, bytes, find_ms);
    // Only a size of exactly 10,000 is held to the budget; a run with other sizes alone exits with
    // 0 however long it takes.
    if (notes == kBudgetNotes && links_ms > kBudgetMs) within_budget = false;
  }
  std::error_code ignored;
  fs::remove_all(base, ignored);
  if (!within_budget) std::printf("over the budget of %.0f ms at %zu notes\n", kBudgetMs, kBudgetNotes);
  return within_budget ? 0 : 1;
}
