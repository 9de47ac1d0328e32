// Times the quick-open finder on generated trees: the first scan of 100,000
// files in 10,000 folders, searches of 1-3 words over that root and over ten
// roots of 30,000 files, the index's memory, and recording an opened file.
// Writes the generated path list to <work>/paths.txt so the same searches can be
// run through `fzf --filter` (bench/finder_vs_fzf.sh). Usage:
//   orvex_finder_bench [work folder]     (default: a new folder under /tmp)
// Exits with status 1 when a figure is above three times its budget.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "finder/finder.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orvex::finder::Finder;

const std::vector<std::string> kWords = {
    "meeting", "project", "plan",    "review", "notes",  "design", "budget", "roadmap", "journal", "ideas",
    "travel",  "recipe",  "reading", "client", "report", "draft",  "summary", "launch", "research", "weekly",
    "standup", "retro",   "hiring",  "infra",  "api",    "mobile", "invoice", "archive", "personal", "health"};

// The same queries go to fzf; the host adds its globs to every query.
const std::vector<std::string> kQueries = {"meet", "plan", "roadmap",  "api", "wk",         "proj plan",  "rev 2024",
                                           "jrnl", "inv",  "client r", "st", "design api", "hea per 12", "launch q3 draft"};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the sample at the rounded position in sorted order, without interpolation. For 200 samples
// and p = 0.99 the position is 0.99 * 199 + 0.5 = 197.51, so index 197. The list must not be
// empty, because size() - 1 would wrap. It is passed by value, so sorting leaves the caller's
// order alone.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// `files` files, 10 per folder, folders three levels deep; returns the relative paths.
std::vector<std::string> make_tree(const fs::path& root, std::size_t files, unsigned seed) {
  // The same seed gives the same number sequence, so repeated runs of one build time the same
  // tree.
  std::mt19937 random(seed);
  auto word = [&] { return kWords[random() % kWords.size()]; };
  std::vector<std::string> paths;
  paths.reserve(files + files / 10);
  for (std::size_t folder = 0; folder * 10 < files; ++folder) {
    // The two numbers, folder / 100 and folder % 100, identify the folder, so paths cannot collide
    // even when the random words repeat. Folder 1234 becomes "<word>-12/<word>-34/2022-q3".
    const std::string dir = word() + "-" + std::to_string(folder / 100) + "/" + word() + "-" + std::to_string(folder % 100) +
                            "/" + std::to_string(2020 + folder % 7) + "-q" + std::to_string(1 + folder % 4);
    fs::create_directories(root / dir);
    // The second condition cuts the last folder short: 25 files give folders of 10, 10 and 5.
    // Because k is part of the name, names within a folder are unique, and k = 4 and k = 9 become
    // canvas files.
    for (std::size_t k = 0; k < 10 && folder * 10 + k < files; ++k) {
      const std::string name = word() + "-" + word() + "-" + std::to_string(k) + (k % 5 == 4 ? ".canvas" : ".md");
      const std::string relative = dir + "/" + name;
      std::ofstream(root / relative).put('\n');
      paths.push_back(relative);
    }
  }
  return paths;
}

// Returns without waiting for the scan; callers call wait_for_scan before they search.
std::unique_ptr<Finder> start_finder(const fs::path& root) {
  orvex::finder::FinderOptions options;
  options.base_path = root.string();
  return std::make_unique<Finder>(options, root.string(), nullptr);
}

struct Figures {
  double p50;
  double p99;
};

// One sample is one query run over all the finders in turn, so ten roots add up to one time.
// Samples of all queries share one list: 14 queries in 20 rounds give 280, and the p99 is
// therefore set by the slowest queries.
Figures time_searches(const std::vector<const Finder*>& finders, int rounds) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& query : kQueries) {
      // Parsing stays outside the timed span; only the searches are measured.
      const auto parsed = orvex::finder::parse_query(query + " *.md *.canvas");
      const auto start = Clock::now();
      std::size_t found = 0;
      for (const Finder* finder : finders) found += finder->search(parsed, 0, 80).items.size();
      times.push_back(ms_since(start));
      if (found == 0 && round == 0) std::printf("  (query \"%s\" found nothing)\n", query.c_str());
    }
  }
  return {percentile(times, 0.5), percentile(times, 0.99)};
}

}  // namespace

int main(int argc, char** argv) {
  fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("orvex-finder-bench-" + std::to_string(::getpid()));
  // Whatever the work folder held before is deleted, including a folder named on the command line,
  // so the tree contains only this run's files.
  fs::remove_all(work);
  bool over_budget = false;
  // Once set, `over_budget` stays set and decides the exit status at the end. A budget of 500 ms
  // is flagged only above 1500 ms; a value between the two is printed without a mark.
  auto report = [&](const char* what, double value, double budget, const char* unit) {
    const bool over = value > 3 * budget;
    over_budget |= over;
    std::printf("%-46s %9.2f %s   (budget %.1f %s)%s\n", what, value, unit, budget, unit, over ? "  OVER 3x BUDGET" : "");
  };

  std::printf("generating 100,000 files in 10,000 folders under %s ...\n", work.c_str());
  const fs::path single = work / "single";
  const auto paths = make_tree(single, 100'000, 1);
  {
    // The block closes both streams, so the lists are written out before the scan is timed.
    std::ofstream list(work / "paths.txt");
    for (const auto& path : paths) list << path << '\n';
    std::ofstream queries(work / "queries.txt");
    for (const auto& query : kQueries) queries << query << '\n';
  }

  // First scan with a warm cache (the files were just written).
  auto start = Clock::now();
  auto finder = start_finder(single);
  finder->wait_for_scan(std::chrono::seconds(60));
  report("first scan, 100,000 files / 10,000 folders", ms_since(start), 500, "ms");
  std::printf("%-46s %9zu entries, %.1f MB\n", "index", finder->entry_count(), static_cast<double>(finder->memory_bytes()) / 1e6);
  // Scales the measured size to 100,000 entries, so the figure does not depend on the exact entry
  // count: 22 MB for 110,000 entries is reported as 20 MB.
  report("index memory per 100,000 entries", static_cast<double>(finder->memory_bytes()) / 1e6 * 100'000.0 /
                                                 static_cast<double>(finder->entry_count()), 25, "MB");

  const Figures one = time_searches({finder.get()}, 20);
  report("search, 1 root of 100,000 files, p50", one.p50, 5, "ms");
  report("search, 1 root of 100,000 files, p99", one.p99, 25, "ms");
  // Releases the large index before the part with ten roots, so the two are not held at the same
  // time.
  finder.reset();

  std::printf("generating 10 roots of 30,000 files ...\n");
  std::vector<std::unique_ptr<Finder>> roots;
  for (int r = 0; r < 10; ++r) {
    const fs::path root = work / ("root-" + std::to_string(r));
    // Seeds 100 to 109 give each root its own random sequence.
    make_tree(root, 30'000, 100 + r);
    roots.push_back(start_finder(root));
  }
  // Borrowed pointers: `roots` keeps ownership, so `all` must not be used once the finders are
  // released below.
  std::vector<const Finder*> all;
  for (auto& root : roots) {
    root->wait_for_scan(std::chrono::seconds(60));
    all.push_back(root.get());
  }
  const Figures ten = time_searches(all, 10);
  report("search, 10 roots of 300,000 files, p50", ten.p50, 25, "ms");
  report("search, 10 roots of 300,000 files, p99", ten.p99, 50, "ms");

  start = Clock::now();
  // Destroys one finder inside the timed span and leaves a null pointer in the vector; clear()
  // then releases the other nine untimed.
  roots.front().reset();
  report("release of a 30,000-file finder", ms_since(start), 50, "ms");
  roots.clear();

  auto store = orvex::finder::FrecencyStore::open((work / "frecency").string());
  if (!store) {
    std::fprintf(stderr, "cannot open the frecency store: %s\n", store.error().c_str());
    return 2;
  }
  std::vector<double> records;
  for (int i = 0; i < 200; ++i) {
    const auto t = Clock::now();
    // Steps of 97 spread the records over many folders: the indexes run from 0 to 199 * 97 =
    // 19,303, so all 200 paths are different.
    auto recorded = (*store)->record((single / paths[static_cast<std::size_t>(i) * 97 % paths.size()]).string(), orvex::finder::now_ms());
    // The time is taken before the result is checked, so printing an error is not counted, though
    // the failed attempt itself is.
    records.push_back(ms_since(t));
    if (!recorded) std::fprintf(stderr, "record failed: %s\n", recorded.error().c_str());
  }
  report("recording an opened file, p50", percentile(records, 0.5), 10, "ms");
  report("recording an opened file, p99", percentile(records, 0.99), 10, "ms");

  // A folder named by the caller is kept, so paths.txt and queries.txt remain for a comparison
  // run.
  if (argc <= 1) fs::remove_all(work);
  return over_budget ? 1 : 0;
}
