// Figures of the notes bridge over the bulk fixture (10,000 notes in 500 folders): a forced pass,
// a pass with nothing changed, peak memory, the conversion of a 1 MB body and of a body of 50,000
// style runs, and the status command's answer time while a pass runs. Prints; asserts nothing.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "bridge/bridge_commands.hpp"
#include "bridge/convert.hpp"
#include "bridge/paths.hpp"
#include "bridge/sync.hpp"
#include "notes_fixture/notes_fixture.hpp"

namespace fx = orvex::notes_fixture;
using namespace orvex::bridge;
using Clock = std::chrono::steady_clock;

static double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Linux reports ru_maxrss in kilobytes, so dividing by 1024 gives megabytes. The value is a
// high-water mark that does not fall, so each later reading also covers all earlier phases, the
// writing of the fixture included.
static long peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

int main() {
  // The process id in the folder name keeps two runs at the same time from sharing a home.
  const auto home = std::filesystem::temp_directory_path() / ("orvex-bridge-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  set_home_override(home.string());
  auto start = Clock::now();
  if (auto error = fx::write_scenario(home.string(), "bulk"); !error.empty()) {
    std::fprintf(stderr, "fixture: %s\n", error.c_str());
    return 1;
  }
  std::printf("bulk fixture written in %.0f ms\n", ms_since(start));
  reset_bridge_state();
  {
    BridgeState& state = bridge_state();
    // The surrounding block ends the lock before the first pass starts, so this thread does not
    // hold the state lock during run_sync.
    std::lock_guard lock(state.lock);
    state.runtime.config.enabled = state.runtime.config.apple_notes_enabled = true;
    // The step of 25 maps 20 folders, from BULK-F-0000 to BULK-F-0475.
    for (int i = 0; i < 500; i += 25) {
      char id[32];
      std::snprintf(id, sizeof id, "BULK-F-%04d", i);
      state.runtime.config.mapped_folder_ids.push_back(id);
    }
  }

  start = Clock::now();
  if (auto done = run_sync(true); !done) std::fprintf(stderr, "forced pass failed: %s\n", done.error().c_str());
  std::printf("forced pass, 10000 notes: %.0f ms (target 10000 ms; peak RSS so far %ld MB)\n", ms_since(start), peak_rss_mb());

  for (int i = 0; i < 3; ++i) {
    start = Clock::now();
    if (auto done = run_sync(false); !done) std::fprintf(stderr, "pass failed: %s\n", done.error().c_str());
    std::printf("pass with nothing changed: %.0f ms (target 1000 ms)\n", ms_since(start));
  }
  std::printf("peak RSS: %ld MB\n", peak_rss_mb());

  // The status command while a forced pass runs.
  std::atomic<bool> running{true};
  // The thread clears `running` only after run_sync has returned, which ends the polling loop
  // below. The lambda refers to a local of main, so the thread must be joined before main returns.
  std::thread pass([&] {
    (void)run_sync(true);
    running = false;
  });
  double worst = 0, total = 0;
  int samples = 0;
  while (running) {
    const auto t = Clock::now();
    (void)bridge_apple_notes_get_status();
    const double took = ms_since(t);
    worst = std::max(worst, took);
    total += took;
    ++samples;
    // The pause comes after `took` is measured, so it spaces the samples without entering the mean
    // or the worst time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  pass.join();
  std::printf("status during a pass: %d answers, mean %.3f ms, worst %.3f ms (target 1 ms)\n", samples, total / samples, worst);

  // Conversion of a 1 MB body and of a body of 50,000 style runs.
  const AttachmentLookup none = [](const std::string&, const std::optional<std::string>&) { return std::nullopt; };
  // The loop stops at the first whole line that reaches 1,048,576 bytes: 22,796 lines of 46 bytes
  // make 1,048,616.
  std::string megabyte;
  while (megabyte.size() < (1u << 20)) megabyte += "A line of note text, with *stars* and <tags>.\n";
  NotesNote big;
  // A single run spans the whole body, so this figure reflects the amount of text and not the
  // handling of many runs.
  big.body = fx::stored_body(megabyte, {fx::RunSpec{static_cast<std::uint32_t>(megabyte.size())}});
  start = Clock::now();
  const auto big_out = convert_note(big, none);
  std::printf("1 MB body: %.1f ms (target 100 ms; %zu bytes of markdown)\n", ms_since(start), big_out.markdown.size());

  std::string styled;
  std::vector<fx::RunSpec> runs;
  // "word " and "word\n" are both 5 bytes, which is why each run has length 5 and the runs cover
  // the 250,000 bytes exactly. As i % 3 differs between neighbours, no two adjacent runs have
  // equal attributes.
  for (int i = 0; i < 50000; ++i) {
    styled += i % 10 == 9 ? "word\n" : "word ";
    fx::RunSpec run;
    run.length = 5;
    run.style_bits = i % 3;
    if (i % 7 == 0) run.style = 102;
    runs.push_back(run);
  }
  NotesNote many;
  many.body = fx::stored_body(styled, runs);
  start = Clock::now();
  const auto many_out = convert_note(many, none);
  std::printf("50000 style runs: %.1f ms (target 100 ms; %zu bytes of markdown)\n", ms_since(start), many_out.markdown.size());

  set_home_override(std::nullopt);
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, so cleanup cannot change
  // the exit status.
  std::filesystem::remove_all(home, ignored);
  return 0;
}
