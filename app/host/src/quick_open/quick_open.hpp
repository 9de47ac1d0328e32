// The quick-open commands: which folders are searched (the scope), the search
// itself over every scope root's finder, and recording opened files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "quick_open/quick_open_state.hpp"

namespace orvex::quick_open {

inline constexpr std::size_t kMaxScopePaths = 20;
inline constexpr std::size_t kMaxScopeRoots = 10;
inline constexpr std::size_t kMaxResults = 80;
inline constexpr std::chrono::milliseconds kNewRootScanWait{3000};

// Opens both stores once per process; the next command retries after a failure.
Status ensure_databases(QuickOpenState& state);

// The roots the given paths stand for: existing folders (a file or missing path
// stands for its existing parent folder), sorted by components, equal ones
// merged, at most 10. The file-system root and the home folder are dropped.
std::vector<std::string> scope_roots(const std::vector<std::string>& paths);

// "quick_open_set_scope" {paths} → null.
Result<OrderedJson> set_scope(QuickOpenState& state, const std::vector<std::string>& paths);

// The query text handed to the finders: [filter folder name + "/"] [trimmed query] *.md *.canvas.
std::string finder_query_text(const std::string& query, const std::optional<std::string>& folder_filter);

// "quick_open_search" {query, folderFilter, limit} → {items, indexing}.
Result<OrderedJson> search(QuickOpenState& state, const std::string& query,
                           const std::optional<std::string>& folder_filter, std::optional<std::uint64_t> limit);

// "quick_open_record_open" {path} → null; only existing files are recorded.
Result<OrderedJson> record_open(QuickOpenState& state, const std::string& path);

}  // namespace orvex::quick_open
