/*
 * Keeps the set of searched folders with one finder per folder, and merges the finders' results
 * into one ranked list. set_scope turns paths into roots, drops the finders of roots that left and
 * creates the missing ones; search queries those finders, then filters, merges and orders what
 * they return; record_open feeds the stores. These commands begin with ensure_databases, because a
 * finder takes its stores when it is created.
 */
#include "quick_open/quick_open.hpp"

#include <algorithm>
#include <unordered_set>

#include "common/file_io.hpp"
#include "common/home.hpp"
#include "common/path_components.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "finder/query.hpp"
#include "path_utils/document_kinds.hpp"
#include "support_paths/support_paths.hpp"

namespace orvex::quick_open {
namespace {

// The file-system root and the home folder are far too large to index; a file
// directly in one of them must not take quick open down with it.
bool is_refused_root(const std::string& folder) {
  // Canonical paths are compared, so a symbolic link to the home folder, or a spelling with "..",
  // is refused as well.
  const std::string real = canonical_path(folder);
  if (real.empty()) return false;
  if (real == "/") return true;
  const std::string home = canonical_path(home_dir());
  return !home.empty() && components_equal(real, home);
}

std::string last_component(std::string_view path) {
  const auto parts = path_components(path);
  // The root and ".." name no folder that could serve as a query word, so they give the empty
  // string.
  if (parts.empty() || parts.back() == "/" || parts.back() == "..") return {};
  return std::string(parts.back());
}

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

}  // namespace

bool ComponentLess::operator()(const std::string& a, const std::string& b) const { return compare_components(a, b) < 0; }

Status ensure_databases(QuickOpenState& state) {
  // The lock is held while the stores open, so commands arriving together wait instead of opening
  // them twice.
  std::lock_guard lock(state.databases_mutex);
  if (state.databases_ready) return {};
  auto folder = support_paths::quick_open_data_dir();
  if (!folder) return std::move(folder).take_error();
  if (auto opened = state.backend->open_frecency_store(join_path(*folder, "frecency")); !opened) {
    return fail("failed to open frecency db: " + opened.error());
  }
  if (auto opened = state.backend->open_query_history_store(join_path(*folder, "queries")); !opened) {
    return fail("failed to open query db: " + opened.error());
  }
  // Set only after both opens succeed; after a failure the next command runs both again.
  state.databases_ready = true;
  return {};
}

std::vector<std::string> scope_roots(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  // The limit counts the paths given, before unusable ones are skipped: a 21st path is ignored
  // even when the first 20 yield no root.
  const std::size_t looked_at = std::min(paths.size(), kMaxScopePaths);
  for (std::size_t i = 0; i < looked_at; ++i) {
    const std::string& path = paths[i];
    if (path.empty() || has_nul(path)) continue;
    std::string folder;
    if (is_directory(path)) {
      folder = path;
    } else if (const std::string parent = parent_path(path); !parent.empty() && is_directory(parent)) {
      folder = parent;
    } else {
      continue;
    }
    if (is_refused_root(folder)) continue;
    kept.push_back(std::move(folder));
  }
  // unique merges only neighbours, so the sort must come first. Being stable, it keeps the
  // spelling given first among equal folders. A folder and its subfolder are not equal, and both
  // stay.
  std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) { return compare_components(a, b) < 0; });
  kept.erase(std::unique(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) { return components_equal(a, b); }),
             kept.end());
  // The cut follows the sort, so which roots remain depends on component order and not on the
  // order of the paths.
  if (kept.size() > kMaxScopeRoots) kept.resize(kMaxScopeRoots);
  return kept;
}

Result<OrderedJson> set_scope(QuickOpenState& state, const std::vector<std::string>& paths) {
  if (auto ready = ensure_databases(state); !ready) return std::move(ready).take_error();
  const std::vector<std::string> roots = scope_roots(paths);
  {
    // Both locks are held, scope first, so the new scope and the removal of old finders appear as
    // one change.
    std::lock_guard scope_lock(state.scope_mutex);
    std::lock_guard pickers_lock(state.pickers_mutex);
    for (auto it = state.pickers.begin(); it != state.pickers.end();) {
      const bool stays = std::any_of(roots.begin(), roots.end(), [&](const std::string& r) { return components_equal(r, it->first); });
      it = stays ? std::next(it) : state.pickers.erase(it);
    }
    state.scope = roots;
  }
  // The lock is taken anew for each root, so other commands can run between two roots; the
  // contains test therefore also catches a finder that another call created meanwhile. The wait
  // for the first scan happens under the lock, and a timeout is no failure: the finder is kept,
  // and search reports it as indexing.
  for (const std::string& root : roots) {
    std::lock_guard pickers_lock(state.pickers_mutex);
    if (state.pickers.contains(root)) continue;
    auto created = state.backend->create_finder(root);
    // By now the new scope is stored and the earlier finders stay. search skips a root without a
    // finder, and the next set_scope that includes it tries again.
    if (!created) return fail("failed to create picker for " + lossy_utf8(root) + ": " + created.error());
    (*created)->scan_wait(kNewRootScanWait);
    state.pickers.emplace(root, std::move(*created));
  }
  return OrderedJson(nullptr);
}

// Filter "/n/work" and query " plan " give "work/ plan *.md *.canvas", for a name that resolves to
// itself and needs no escaping. An empty query leaves just the folder part, if there is one, and
// the two patterns.
std::string finder_query_text(const std::string& query, const std::optional<std::string>& folder_filter) {
  std::vector<std::string> parts;
  if (folder_filter) {
    // The canonical path gives a linked folder its real name; a filter that cannot be resolved is
    // used as given.
    const std::string real = canonical_path(*folder_filter);
    std::string name = last_component(real.empty() ? *folder_filter : real);
    // A name that cannot be written as UTF-8 is left out of the query; search still enforces the
    // filter on the resulting paths.
    if (!name.empty() && is_valid_utf8(name)) {
      // Escaped, so that the name stays one plain folder segment ("My Notes", "[old]", "!inbox").
      parts.push_back(finder::escape_query_text(name) + "/");
    }
  }
  if (std::string text = trimmed(query); !text.empty()) parts.push_back(std::move(text));
  parts.emplace_back("*.md");
  parts.emplace_back("*.canvas");
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out.push_back(' ');
    out += part;
  }
  return out;
}

Result<OrderedJson> search(QuickOpenState& state, const std::string& query,
                           const std::optional<std::string>& folder_filter, std::optional<std::uint64_t> limit) {
  if (auto ready = ensure_databases(state); !ready) return std::move(ready).take_error();
  // No limit means 80, a larger one is cut to 80 and 0 gives an empty list. The minimum is taken
  // in 64 bits, before the value is narrowed.
  const std::size_t result_limit = limit ? static_cast<std::size_t>(std::min<std::uint64_t>(*limit, kMaxResults)) : kMaxResults;
  std::optional<std::string> filter;
  if (folder_filter) {
    if (std::string text = trimmed(*folder_filter); !text.empty()) filter = std::move(text);
  }
  // No folder on disk has a NUL in its path, so nothing can lie inside such a filter.
  const bool impossible_filter = filter && has_nul(*filter);

  std::vector<std::string> scope;
  {
    std::lock_guard scope_lock(state.scope_mutex);
    // Copied so that the scope lock is free again before the finders are queried. If the scope
    // changes in between, a root whose finder is gone is skipped below.
    scope = state.scope;
  }
  std::lock_guard pickers_lock(state.pickers_mutex);
  if (scope.empty() || impossible_filter) return OrderedJson{{"items", OrderedJson::array()}, {"indexing", false}};

  std::vector<std::string> roots = scope;
  // Only the deepest root containing the filter is searched: with "/n" and "/n/work" in scope,
  // "/n/work/old" uses "/n/work". When no root contains the filter, or the chosen one has no
  // finder, all roots stay, which also serves a filter lying above a root.
  if (filter) {
    const std::string* best = nullptr;
    std::size_t best_depth = 0;
    for (const std::string& root : scope) {
      if (!is_inside_or_equal(*filter, root)) continue;
      const std::size_t depth = path_components(root).size();
      if (best == nullptr || depth >= best_depth) {
        best = &root;
        best_depth = depth;
      }
    }
    if (best != nullptr && state.pickers.contains(*best)) roots = {*best};
  }

  const std::string finder_query = finder_query_text(query, filter);
  bool indexing = false;
  struct Kept {
    std::int32_t score;
    OrderedJson item;
  };
  std::vector<Kept> kept;
  std::unordered_set<std::string> seen;
  for (const std::string& root : roots) {
    const auto picker = state.pickers.find(root);
    if (picker == state.pickers.end()) continue;
    // A zero timeout only asks for the state. Results from an unfinished scan are still returned,
    // with indexing set to true.
    if (!picker->second->scan_wait(std::chrono::milliseconds(0))) indexing = true;
    // The full 80 are requested whatever the caller's limit, since the checks below drop items and
    // the final cut needs the merged order.
    auto found = picker->second->search(finder_query, kMaxResults);
    if (!found) return fail("failed to read picker: " + found.error());
    // Items and scores are matched by index, so the shorter length keeps both reads in range.
    const std::size_t pairs = std::min(found->items.size(), found->scores.size());
    for (std::size_t i = 0; i < pairs; ++i) {
      const finder::Item& item = found->items[i];
      const std::string path = join_path(root, item.relative_path);
      // The query holds only the filter's last name, which "/n/a/work" and "/n/b/work" share; this
      // test keeps what really lies inside the filter.
      if (filter && !is_inside_or_equal(path, *filter)) continue;
      const bool is_folder = item.kind == finder::EntryKind::Folder;
      if (!is_folder && !path_utils::is_editable_document_path(path)) continue;
      const std::string text = lossy_utf8(path);
      // Nested roots can both find the same file. The entry of the earlier root stays, with its
      // score and relative path.
      if (!seen.insert(text).second) continue;
      std::string name = item.file_name;
      // A folder's name is taken from its relative path without trailing slashes: "a/b/" gives
      // "b".
      if (is_folder) {
        std::string_view relative = item.relative_path;
        while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
        const std::size_t slash = relative.rfind('/');
        name = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
      }
      OrderedJson entry;
      entry["kind"] = is_folder ? "folder" : "file";
      entry["path"] = text;
      entry["name"] = lossy_utf8(name);
      entry["relativePath"] = lossy_utf8(item.relative_path);
      entry["parentDir"] = lossy_utf8(parent_path(path));
      kept.push_back(Kept{found->scores[i], std::move(entry)});
    }
  }
  // Stable, so equal scores keep the finder's own order within a root and the scope's order
  // between roots. Cutting afterwards keeps the best of all roots together.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.score > b.score; });
  if (kept.size() > result_limit) kept.resize(result_limit);
  OrderedJson items = OrderedJson::array();
  for (auto& k : kept) items.push_back(std::move(k.item));
  return OrderedJson{{"items", std::move(items)}, {"indexing", indexing}};
}

Result<OrderedJson> record_open(QuickOpenState& state, const std::string& path) {
  if (auto ready = ensure_databases(state); !ready) return std::move(ready).take_error();
  // An empty path, or one that is no regular file, is skipped and still answers null, as a
  // success.
  if (!path.empty() && is_regular_file(path)) {
    if (auto recorded = state.backend->record_access(path); !recorded) {
      return fail("failed to record frecency: " + recorded.error());
    }
  }
  return OrderedJson(nullptr);
}

}  // namespace orvex::quick_open
