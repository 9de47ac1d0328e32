#include "lib/links/link_commands.hpp"

#include "lib/links/links.hpp"

namespace orvex::commands {
namespace {

// Runs `work` on the pool and answers with its outcome; an exception becomes the answer's message.
void answer_from_pool(const CommandEnv& env, Responder respond, std::function<Answer()> work) {
  env.app->run_blocking([respond = std::move(respond), work = std::move(work)] {
    Answer answer = fail("command failed");
    try {
      answer = work();
    } catch (const std::exception& e) {
      answer = fail(e.what());
    } catch (...) {
      answer = fail("the link scan failed");
    }
    respond(std::move(answer));
  });
}

}  // namespace

void register_link_commands(CommandRegistry& registry) {
  registry.add_async("links_targets", [](const CommandEnv& env, const Args& args, Responder respond) {
    auto folder = args.string("folderPath");
    if (!folder) return respond(std::move(folder).take_error());
    answer_from_pool(env, std::move(respond), [folder = std::move(*folder)] { return links::links_targets(folder); });
  });

  registry.add_async("links_resolve", [](const CommandEnv& env, const Args& args, Responder respond) {
    auto folder = args.string("folderPath");
    if (!folder) return respond(std::move(folder).take_error());
    auto target = args.string("target");
    if (!target) return respond(std::move(target).take_error());
    auto from = args.optional_string("fromRelPath");
    if (!from) return respond(std::move(from).take_error());
    answer_from_pool(env, std::move(respond),
                     [folder = std::move(*folder), target = std::move(*target), from = std::move(*from)] {
                       return links::links_resolve(folder, target, from);
                     });
  });
}

}  // namespace orvex::commands
