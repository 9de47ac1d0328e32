/*
 * Binds three folder commands to functions in orvex::folders. Each handler unpacks its arguments,
 * returns the first argument error before touching the disk, and converts the outcome to JSON.
 * Listing a single folder runs on the loop, while the drop commands go to the pool. Only the
 * listing can pass on an error from the function it calls; the drop functions return plain values.
 */
#include "lib/folders/folder_commands.hpp"

#include "lib/folders/folders.hpp"

namespace orvex::commands {

void register_folder_commands(CommandRegistry& registry) {
  registry.add({"list_folder_entries", {"folderPath", "dirRelPath"}, RunClass::Loop, [](const CommandEnv&, const Args& args) -> Answer {
    auto folder = args.string("folderPath");
    if (!folder) return std::move(folder).take_error();
    // An absent dirRelPath is not an error: the listing then covers folderPath itself.
    auto rel = args.optional_string("dirRelPath");
    if (!rel) return std::move(rel).take_error();
    auto entries = folders::list_folder_entries(*folder, *rel);
    if (!entries) return std::move(entries).take_error();
    return folders::to_json(*entries);
  }});

  // Both stat every dropped path, so they run on the pool.
  registry.add({"markdown_drop_resolve", {"paths"}, RunClass::Pool, [](const CommandEnv&, const Args& args) -> Answer {
    auto paths = args.string_list("paths");
    if (!paths) return std::move(paths).take_error();
    return folders::to_json(folders::resolve_markdown_drop_paths(*paths));
  }, {"drop resolve task failed: {}"}});

  registry.add({"markdown_drop_can_accept", {"paths"}, RunClass::Pool, [](const CommandEnv&, const Args& args) -> Answer {
    auto paths = args.string_list("paths");
    if (!paths) return std::move(paths).take_error();
    return OrderedJson(folders::can_accept_markdown_drop(*paths));
  }, {.answers_false = true}});
}

}  // namespace orvex::commands
