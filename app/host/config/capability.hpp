// Which shell facility operations ("plugin:<facility>|<operation>") each window
// may invoke. The program's own commands are outside this policy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex::config {

struct FacilityGrant {
  std::string_view facility;
  std::vector<std::string_view> operations;
};

// Every granted operation, by facility (106 in all).
const std::vector<FacilityGrant>& granted_operations();

// The window label patterns the grant applies to.
const std::vector<std::string_view>& capability_window_patterns();

enum class CallContext { Local, Remote };

// True when `invocation` ("plugin:window|close") is granted to the window
// `label` for content of `context`.
bool capability_allows(std::string_view invocation, std::string_view label, CallContext context);

// The opener's global URL scope: true when `url` may be opened with the default application.
bool opener_url_allowed(std::string_view url);

}  // namespace orvex::config
