/*
 * Turns the text of a wikilink into the relative path of a document by scanning the folder tree
 * and comparing normalized names. Relative links are worked out segment by segment from the
 * linking note's folder; all others are compared first with whole relative paths and then with
 * bare file names, where nearness to the linking note decides between equals. The command
 * functions at the end check the folder and wrap the outcome as JSON. Nothing is kept between
 * calls, so a result reflects the tree as that call found it.
 */
#include "lib/links/links.hpp"

#include <algorithm>

#include "common/file_io.hpp"
#include "common/unicode.hpp"
#include "lib/folders/folders.hpp"
#include "wikilink_normalize/wikilink_normalize.hpp"

namespace orvex::links {
namespace {

using wikilink_normalize::normalize_wikilink_target;

// Empty segments are left out, so "a//b/" gives "a" and "b". The views point into `path`, which
// must outlive the result.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  // The last segment ends at path.size(), which moves `at` to size + 1 and ends the loop; an empty
  // path gives no segments.
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > at) out.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return out;
}

std::string_view parent_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

// A link of the form "./x" or "../x", resolved against the linking note's folder.
std::optional<std::string> resolve_relative(const std::string& folder, std::string_view t,
                                            const std::optional<std::string>& from) {
  // Without a linking note there is no folder to start from, and text containing "://" is taken
  // for a URL, not a path.
  if (!from || t.find("://") != std::string_view::npos) return std::nullopt;
  std::string joined;
  // A note at the top level adds no prefix. From "notes/a/b.md" the link "../c" is joined to
  // "notes/a/../c", which the loop below reduces to "notes/c".
  const auto slash = from->rfind('/');
  if (slash != std::string::npos && slash != 0) joined = from->substr(0, slash) + "/";
  joined += t;
  std::replace(joined.begin(), joined.end(), '\\', '/');
  std::vector<std::string_view> kept;
  for (const auto segment : segments(joined)) {
    if (segment == ".") continue;
    if (segment == "..") {
      if (kept.empty()) return std::nullopt;  // above the folder
      kept.pop_back();
      continue;
    }
    kept.push_back(segment);
  }
  std::string rel;
  for (const auto segment : kept) {
    if (!rel.empty()) rel += '/';
    rel += segment;
  }
  // Asking the disk first spares the scan when the path is exact, and also finds files that are
  // not link targets, such as an attachment.
  if (!rel.empty() && is_regular_file(join_path(folder, rel))) return rel;
  const auto targets = get_all_link_targets(folder);
  for (const auto& target : targets) {
    if (target.rel_path == rel) return rel;
  }
  // A separate pass, so that an exact path anywhere in the list wins over one that needs ".md"
  // added, as "./plan" does for "plan.md".
  for (const auto& target : targets) {
    if (target.rel_path == rel + ".md") return rel + ".md";
  }
  return std::nullopt;
}

OrderedJson resolve_answer(const std::optional<std::string>& rel_path) {
  // Built as a map: the keys come out sorted.
  return OrderedJson(Json{{"exists", rel_path.has_value()}, {"relPath", rel_path ? Json(*rel_path) : Json(nullptr)}});
}

}  // namespace

// Cuts at the last dot only: "a/b.c.md" gives "b.c", and a name whose only dot comes first gives
// an empty string. Both slash kinds end a folder part.
std::string target_name(std::string_view rel_path) {
  const auto cut = rel_path.find_last_of("/\\");
  const std::string_view segment = cut == std::string_view::npos ? rel_path : rel_path.substr(cut + 1);
  const auto dot = segment.rfind('.');
  return std::string(dot == std::string_view::npos ? segment : segment.substr(0, dot));
}

std::vector<LinkTarget> get_all_link_targets(const std::string& folder) {
  std::vector<LinkTarget> targets;
  for (auto& document : folders::collect_workspace_document_files(folder)) {
    // Must be computed before the next line moves `rel_path` out of the document.
    std::string name = target_name(document.rel_path);
    targets.push_back({std::nullopt, std::move(name), std::move(document.rel_path)});
  }
  std::stable_sort(targets.begin(), targets.end(), [](const LinkTarget& a, const LinkTarget& b) {
    if (const int by_name = a.name.compare(b.name); by_name != 0) return by_name < 0;
    return a.rel_path < b.rel_path;
  });
  return targets;
}

// Counts the folders to leave and to enter, plus 1. From "a/c/y.md" to "a/b/x.md" one folder is
// shared, so the score is 1 + 1 + 1 = 3. The added 1 keeps 0 for parents that are textually equal.
std::uint64_t proximity_score(std::string_view path, std::string_view from) {
  const std::string_view a = parent_of(path);
  const std::string_view b = parent_of(from);
  if (a == b) return 0;
  const auto sa = segments(a);
  const auto sb = segments(b);
  std::size_t common = 0;
  while (common < sa.size() && common < sb.size() && sa[common] == sb[common]) ++common;
  return (sa.size() - common) + (sb.size() - common) + 1;
}

std::optional<std::string> resolve_link(const std::string& folder, std::string_view target,
                                        const std::optional<std::string>& from_rel_path) {
  if (has_nul(target)) return std::nullopt;
  // The alias is cut before the heading: "Plan#Goals|see" becomes "Plan#Goals" here and "Plan"
  // after the "#" cut.
  std::string_view note = target.substr(0, target.find('|'));
  // Inside a table cell the alias separator is written "\|": the backslash is not part of the name.
  if (note.size() < target.size() && note.ends_with('\\')) note.remove_suffix(1);
  note = note.substr(0, note.find('#'));
  const std::string key = normalize_wikilink_target(note);
  if (key.empty()) return std::nullopt;
  // The "./" test needs the link's text as written, with only the outer whitespace gone, not the
  // normalized key.
  const std::string_view t = trim_unicode_whitespace(note);
  if (t.starts_with("./") || t.starts_with("../")) return resolve_relative(folder, t, from_rel_path);

  // One scan serves both passes below. They keep pointers into this list, so it must not change
  // before the answer is copied out.
  const auto targets = get_all_link_targets(folder);
  const std::string* best_path = nullptr;
  for (const auto& candidate : targets) {
    if (normalize_wikilink_target(candidate.rel_path) != key) continue;
    // Several paths can normalize to the same key; the smallest in byte order wins, whatever the
    // order of the scan.
    if (best_path == nullptr || candidate.rel_path < *best_path) best_path = &candidate.rel_path;
  }
  if (best_path != nullptr) return *best_path;

  struct Ranked {
    std::uint64_t score;
    const std::string* rel_path;
  };
  // Reached only when no whole path matched, so a path match beats a nearer file that shares just
  // the name.
  std::vector<Ranked> by_name;
  for (const auto& candidate : targets) {
    if (normalize_wikilink_target(candidate.name) != key) continue;
    by_name.push_back({from_rel_path ? proximity_score(candidate.rel_path, *from_rel_path) : 0, &candidate.rel_path});
  }
  if (by_name.empty()) return std::nullopt;
  // Lowest score first, then the shorter path, then byte order. Seen from "a/n.md", "a/x.md"
  // scores 0 and "b/x.md" scores 3, so the first wins. Without a linking note all scores are 0 and
  // length decides.
  const auto best = std::min_element(by_name.begin(), by_name.end(), [](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score < b.score;
    if (a.rel_path->size() != b.rel_path->size()) return a.rel_path->size() < b.rel_path->size();
    return *a.rel_path < *b.rel_path;
  });
  return *best->rel_path;
}

Result<OrderedJson> links_targets(const std::string& folder) {
  if (!is_directory(folder)) return fail("folder path is not a directory");
  OrderedJson list = OrderedJson::array();
  for (auto& target : get_all_link_targets(folder)) {
    OrderedJson item;
    item["documentId"] = nullptr;
    item["name"] = std::move(target.name);
    item["relPath"] = std::move(target.rel_path);
    list.push_back(std::move(item));
  }
  return OrderedJson{{"targets", std::move(list)}};
}

// A link that leads nowhere is still a success, answered with "exists" false and "relPath" null.
Result<OrderedJson> links_resolve(const std::string& folder, const std::string& target,
                                  const std::optional<std::string>& from_rel_path) {
  if (!is_directory(folder)) return fail("folder path is not a directory");
  return resolve_answer(resolve_link(folder, target, from_rel_path));
}

}  // namespace orvex::links
