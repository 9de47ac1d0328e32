// Rows of the Notes database as the bridge sees them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvex::bridge {

struct NotesFolder {
  std::string identifier;
  std::string name;
  std::optional<std::string> parent_identifier;
};

struct NotesNote {
  std::string identifier;
  std::string title;
  std::string folder_identifier;
  double modified = 0;  // seconds since the Unix epoch
  bool locked = false;
  std::optional<std::string> snippet;
  std::optional<std::string> body;  // the stored blob, usually compressed
};

// One node of the folder tree the settings page shows.
struct BridgeFolderNode {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  std::vector<BridgeFolderNode> children;
};

}  // namespace orvex::bridge
