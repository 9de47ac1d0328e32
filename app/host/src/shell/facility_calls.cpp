/*
 * Carries out a page's facility call: first the capability check for the window, then a chain of
 * comparisons on the operation name, which usually ends in a call on the FacilityTarget. Arguments
 * are checked before the target is touched, so a call refused here changes nothing there.
 * Operations without a result answer JSON null, while listen answers with its id and
 * resolve_directory with a path.
 */
#include "shell/facility_calls.hpp"

#include "common/home.hpp"
#include "config/capability.hpp"

namespace orvex::shell {
namespace {

Result<std::string> string_arg(const Json& args, const char* key, std::string_view invocation) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(invocation) +
                "`: expected a string");
  }
  return it->get<std::string>();
}

Result<Json> from_status(Status status) {
  if (!status) return std::move(status).take_error();
  return Json(nullptr);
}

}  // namespace

Result<Json> run_facility_call(std::string_view invocation, const Json& args, std::string_view label,
                               FacilityTarget& target) {
  if (!config::capability_allows(invocation, label, config::CallContext::Local)) {
    return fail(std::string(invocation) + " not allowed on window \"" + std::string(label) + "\"");
  }
  // The prefix is dropped by length without being looked at, so callers must pass a name that
  // starts with it, as route_call does; a name shorter than the prefix would make substr throw.
  const std::string op(invocation.substr(std::string_view("plugin:").size()));

  if (op == "event|listen") {
    auto event = string_arg(args, "event", invocation);
    if (!event) return std::move(event).take_error();
    return Json(target.listen(*event));
  }
  if (op == "event|unlisten") {
    auto event = string_arg(args, "event", invocation);
    if (!event) return std::move(event).take_error();
    const auto id = args.find("eventId");
    // A negative, fractional or quoted id is refused here, before the conversion below.
    if (id == args.end() || !id->is_number_unsigned()) {
      return fail("invalid args `eventId` for command `" + std::string(invocation) + "`: expected an unsigned integer");
    }
    target.unlisten(*event, id->get<std::uint64_t>());
    return Json(nullptr);
  }
  // With WindowFacilities, success here and for destroy and cancel_exit means the work was queued,
  // not that it is done.
  if (op == "window|close") return from_status(target.close_window());
  if (op == "window|destroy") return from_status(target.destroy_window());
  if (op == "window|hold_exit") return from_status(target.hold_exit());
  if (op == "window|cancel_exit") return from_status(target.cancel_exit());
  if (op == "window|start_dragging") return from_status(target.start_dragging());
  if (op == "window|toggle_maximize" || op == "window|internal_toggle_maximize") {
    return from_status(target.toggle_maximize());
  }
  if (op == "window|set_title") {
    auto title = string_arg(args, "title", invocation);
    if (!title) return std::move(title).take_error();
    return from_status(target.set_title(*title));
  }
  if (op == "opener|open_url") {
    auto url = string_arg(args, "url", invocation);
    if (!url) return std::move(url).take_error();
    const auto with = args.find("with");
    // A null `with` counts as absent; any other value is refused before the URL itself is checked.
    if (with != args.end() && !with->is_null()) {
      return fail("Not allowed to open url " + *url + " with " + json_text(*with));
    }
    if (!config::opener_url_allowed(*url)) return fail("Not allowed to open url " + *url);
    return from_status(target.open_url(*url));
  }
  if (op == "path|resolve_directory") {
    const auto directory = args.find("directory");
    // A directory that is not a string also compares unequal and is refused.
    if (directory == args.end() || *directory != "home") {
      return fail(std::string(invocation) + ": only the home directory is known");
    }
    const std::string home = home_dir();
    if (home.empty()) return fail("unknown path");
    return Json(home);
  }
  return fail(std::string(invocation) + " is not supported");
}

}  // namespace orvex::shell
