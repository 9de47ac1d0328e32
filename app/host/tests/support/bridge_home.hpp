// A temporary home folder for the notes bridge: the bridge's paths point into it
// and its shared state is loaded from it, for the life of the object.
#pragma once

#include <filesystem>
#include <string>

#include "bridge/paths.hpp"
#include "bridge/sync.hpp"
#include "support/temp_dir.hpp"

namespace orvex::testing {

class BridgeHome {
 public:
  BridgeHome() {
    bridge::set_home_override(dir_.str());
    bridge::reset_bridge_state();
  }
  ~BridgeHome() {
    bridge::set_sync_hooks({});
    bridge::set_home_override(std::nullopt);
  }
  std::string str() const { return dir_.str(); }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::string mirror() const { return bridge::mirror_dir(); }
  std::string write(const std::string& relative, const std::string& content) const {
    return dir_.write(relative, content);
  }

 private:
  TempDir dir_;
};

}  // namespace orvex::testing
