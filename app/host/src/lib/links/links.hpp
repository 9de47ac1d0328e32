// What wikilinks point to on disk: the documents of a folder tree as link
// targets, and the resolution of one link's text to a relative path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace orvex::links {

struct LinkTarget {
  std::optional<std::string> document_id;  // always none
  std::string name;                        // the file name's stem
  std::string rel_path;                    // relative to the link folder, "/" separators
};

// Every editable document below `folder` as a link target, sorted by name,
// then relative path (byte order). Scans the tree afresh on every call.
std::vector<LinkTarget> get_all_link_targets(const std::string& folder);

// The stem of a relative path's last segment.
std::string target_name(std::string_view rel_path);

// The folder distance between two relative paths: 0 for the same parent folder.
std::uint64_t proximity_score(std::string_view path, std::string_view from);

// Resolves the text inside a wikilink (alias and heading included) against
// the documents below `folder`, seen from the note at `from_rel_path`.
// Answers the relative path found, or none.
std::optional<std::string> resolve_link(const std::string& folder, std::string_view target,
                                        const std::optional<std::string>& from_rel_path);

// "links_targets" and "links_resolve"; fail only with "folder path is not a directory".
Result<OrderedJson> links_targets(const std::string& folder);
Result<OrderedJson> links_resolve(const std::string& folder, const std::string& target,
                                  const std::optional<std::string>& from_rel_path);

}  // namespace orvex::links
