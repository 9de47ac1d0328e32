// The settings as the start-up configuration of a window reads them.
#pragma once

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex {

// The current settings record as a JSON object (keys sorted), or the store's failure.
Result<Json> load_startup_settings();

}  // namespace orvex
