/*
 * Registers the quick-open and daily-notes commands, which all run in the loop class. The
 * quick-open handlers first fetch the state shared through the environment, then read their
 * arguments, and pass both on; the daily-notes handlers work from their arguments alone. Every
 * step returns its error at once, so a later call sees only values that were read successfully.
 */
#include "lib/quick_open/quick_open_commands.hpp"

#include "daily_notes/daily_notes.hpp"
#include "quick_open/quick_open.hpp"

namespace orvex::commands {
namespace {

// Checks both levels, as either the managed state or its quick-open part can be null. The pointer
// is borrowed: the shared state keeps ownership, and the handlers use it only during the call.
Result<quick_open::QuickOpenState*> quick_open_state(const CommandEnv& env) {
  if (env.state == nullptr || env.state->quick_open == nullptr) return fail("quick-open state unavailable");
  return env.state->quick_open.get();
}

}  // namespace

void register_quick_open_commands(CommandRegistry& registry) {
  registry.add({"quick_open_set_scope", {"paths"}, RunClass::Loop, [](const CommandEnv& env, const Args& args) -> Answer {
    // Fetched before the arguments, so a missing state is reported even when the arguments are
    // wrong as well.
    auto state = quick_open_state(env);
    if (!state) return std::move(state).take_error();
    auto paths = args.string_list("paths");
    if (!paths) return std::move(paths).take_error();
    // The first star opens the result, the second follows the pointer inside it.
    return quick_open::set_scope(**state, *paths);
  }});

  registry.add({"quick_open_search", {"query", "folderFilter", "limit"}, RunClass::Loop, [](const CommandEnv& env, const Args& args) -> Answer {
    auto state = quick_open_state(env);
    if (!state) return std::move(state).take_error();
    auto query = args.string("query");
    if (!query) return std::move(query).take_error();
    // The filter and the limit may be left out. The test below catches only a value that cannot be
    // read; an absent one is passed to the search as none.
    auto filter = args.optional_string("folderFilter");
    if (!filter) return std::move(filter).take_error();
    auto limit = args.optional_u64("limit");
    if (!limit) return std::move(limit).take_error();
    return quick_open::search(**state, *query, *filter, *limit);
  }});

  registry.add({"quick_open_record_open", {"path"}, RunClass::Loop, [](const CommandEnv& env, const Args& args) -> Answer {
    auto state = quick_open_state(env);
    if (!state) return std::move(state).take_error();
    auto path = args.string("path");
    if (!path) return std::move(path).take_error();
    return quick_open::record_open(**state, *path);
  }});

  registry.add({"daily_notes_detect_setup", {"folderPath"}, RunClass::Loop, [](const CommandEnv&, const Args& args) -> Answer {
    auto folder = args.string("folderPath");
    if (!folder) return std::move(folder).take_error();
    // The detection is a plain value, not an answer, so its error is passed on by hand and its
    // success turned into JSON.
    auto detection = daily_notes::detect_setup(*folder);
    if (!detection) return std::move(detection).take_error();
    return OrderedJson(daily_notes::detection_json(*detection));
  }});

  registry.add({"daily_notes_open_today", {"folderPath", "pattern", "localDate"}, RunClass::Loop, [](const CommandEnv&, const Args& args) -> Answer {
    auto folder = args.string("folderPath");
    if (!folder) return std::move(folder).take_error();
    auto pattern = args.string("pattern");
    if (!pattern) return std::move(pattern).take_error();
    // The caller may supply its own local date; without one, none is passed and the choice of day
    // is left to `open_today`.
    auto date = args.optional_string("localDate");
    if (!date) return std::move(date).take_error();
    // Folder and pattern are required, so this is reached only with both read; a failure to open
    // comes back as the command's error.
    auto opened = daily_notes::open_today(*folder, *pattern, *date);
    if (!opened) return std::move(opened).take_error();
    return OrderedJson(daily_notes::open_result_json(*opened));
  }});
}

}  // namespace orvex::commands
