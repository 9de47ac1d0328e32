// Shell facility operations invoked by pages ("plugin:<facility>|<operation>"):
// the capability check for the caller's window, then the operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex::shell {

// What the operations act on: the calling window and the desktop.
class FacilityTarget {
 public:
  virtual ~FacilityTarget() = default;
  virtual Status close_window() = 0;
  virtual Status destroy_window() = 0;
  virtual Status start_dragging() = 0;
  virtual Status toggle_maximize() = 0;
  virtual Status set_title(const std::string& title) = 0;
  // While the program quits: wait for this window's page without the grace limit (it is saving
  // or asking the user about unsaved edits), or call the quit off (the user kept the edits).
  virtual Status hold_exit() = 0;
  virtual Status cancel_exit() = 0;
  virtual std::uint64_t listen(const std::string& event) = 0;
  virtual void unlisten(const std::string& event, std::uint64_t id) = 0;
  // Opens a URL with the system's default application.
  virtual Status open_url(const std::string& url) = 0;
};

// Checks `invocation` for the window `label` and carries it out. Refusals and
// failures are plain message strings.
Result<Json> run_facility_call(std::string_view invocation, const Json& args, std::string_view label,
                               FacilityTarget& target);

}  // namespace orvex::shell
