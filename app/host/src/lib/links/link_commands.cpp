/*
 * Connects two named commands to the link functions: each handler reads its arguments in turn,
 * returns the first argument error as its answer, and otherwise passes the values on and returns
 * the result unchanged. The handlers capture nothing and ignore the environment, so they bring no
 * shared state onto the pool threads.
 */
#include "lib/links/link_commands.hpp"

#include "lib/links/links.hpp"

namespace orvex::commands {

void register_link_commands(CommandRegistry& registry) {
  registry.add({"links_targets", {"folderPath"}, RunClass::Pool, [](const CommandEnv&, const Args& args) -> Answer {
                  auto folder = args.string("folderPath");
                  if (!folder) return std::move(folder).take_error();
                  return links::links_targets(*folder);
                }});

  registry.add({"links_resolve", {"folderPath", "target", "fromRelPath"}, RunClass::Pool,
                [](const CommandEnv&, const Args& args) -> Answer {
                  auto folder = args.string("folderPath");
                  if (!folder) return std::move(folder).take_error();
                  auto target = args.string("target");
                  if (!target) return std::move(target).take_error();
                  // Being optional, this fails only when the argument cannot be read; a missing
                  // one goes on as none, and names are then ranked without a linking note.
                  auto from = args.optional_string("fromRelPath");
                  if (!from) return std::move(from).take_error();
                  return links::links_resolve(*folder, *target, *from);
                }});
}

}  // namespace orvex::commands
