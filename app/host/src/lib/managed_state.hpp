// State shared by commands and handlers for the life of the process.
#pragma once

#include <memory>

#include "lib/app_state/app_state.hpp"
#include "quick_open/quick_open_state.hpp"

namespace orvex {

struct ManagedState {
  std::shared_ptr<AppState> app_state;
  std::shared_ptr<quick_open::QuickOpenState> quick_open;
};

}  // namespace orvex
