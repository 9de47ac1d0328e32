// Ranked search over one finder's index.
#include <algorithm>
#include <string>

#include "finder/finder.hpp"
#include "finder/fuzzy_match.hpp"

namespace orvex::finder {
namespace {

// Frecency is worth a quarter of a point per unit, at most 250: it orders equal
// matches but never lifts a file past a clearly better match.
constexpr int kFrecencyDivisor = 4;
// A file chosen before from a search with the same words: per choice, up to
// five. Far below the exact-stem bonus, so it orders like matches only.
constexpr std::int32_t kQueryHistoryPoints = 100;
constexpr std::uint32_t kMaxQueryHistoryCount = 5;
// Folder bonuses are recomputed at least this often, as openings age.
constexpr std::int64_t kBonusMaxAgeMs = 60'000;

struct Ranked {
  std::int32_t score;
  std::uint32_t index;
};

// Tries each start position and compares whole components, so the run must be contiguous: {src,
// ui} is found in {home, src, ui} at start 1, but {home, ui} is not. An empty run matches nothing.
bool contains_run(const std::vector<std::string>& haystack, const std::vector<std::string>& run) {
  if (run.empty() || run.size() > haystack.size()) return false;
  for (std::size_t start = 0; start + run.size() <= haystack.size(); ++start) {
    if (std::equal(run.begin(), run.end(), haystack.begin() + static_cast<std::ptrdiff_t>(start))) return true;
  }
  return false;
}

// Only the last dot cuts, and a leading one does not: "a.tar.gz" gives "a.tar", while ".bashrc"
// and "makefile" stay whole.
std::string_view stem_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// Fills bonus_ with one value per index entry, at the same position. search calls it with
// index_mutex_ held shared and bonus_mutex_ held, which keeps the positions valid and lets this
// const method write the mutable cache.
void Finder::refresh_bonuses(std::int64_t now) const {
  const std::uint64_t version = index_.version();
  std::uint64_t generation = 0;
  if (frecency_) {
    std::shared_lock lock(frecency_->mutex);
    generation = frecency_->value ? frecency_->value->generation() : 0;
    // The table is reused only while the index, the recorded openings and the entry count are
    // unchanged and it is under a minute old.
    if (version == bonus_index_version_ && generation == bonus_generation_ && now - bonus_time_ < kBonusMaxAgeMs &&
        bonus_.size() == index_.entries().size()) {
      return;
    }
    bonus_.assign(index_.entries().size(), 0);
    if (frecency_->value) {
      // The trailing slash keeps a sibling out: with base /a/b, the path /a/bc/x must not count.
      const std::string prefix = base_ + "/";
      frecency_->value->for_each(now, [&](std::string_view path, int frecency) {
        if (frecency <= 0 || !path.starts_with(prefix)) return;
        const std::int64_t found = index_.find(path.substr(prefix.size()));
        // Paths the index does not hold are dropped. The frecency cap of 1000 divided by 4 gives
        // 250, which fits the 16-bit slot; a frecency below 4 becomes 0.
        if (found >= 0) bonus_[static_cast<std::size_t>(found)] = static_cast<std::uint16_t>(frecency / kFrecencyDivisor);
      });
    }
  } else {
    bonus_.assign(index_.entries().size(), 0);
  }
  bonus_index_version_ = version;
  bonus_generation_ = generation;
  bonus_time_ = now;
}

// Filters entries from cheap tests to costly ones, scores the survivors and keeps only the best
// offset + max in a heap, from which the requested page is copied out.
MixedResult Finder::search(const ParsedQuery& query, std::size_t offset, std::size_t max,
                           const QueryHistoryStore* history) const {
  MixedResult result;
  const std::size_t wanted = offset + max;
  // An unsigned sum that wrapped is smaller than offset, so such a request gets an empty result.
  // Past here wanted is at least 1, which heap.front() below relies on.
  if (max == 0 || wanted < offset) return result;

  // Files opened before from searches with the same words, read before the index is locked.
  std::vector<std::pair<std::string, std::int32_t>> chosen_paths;
  if (history != nullptr && !query.words.empty()) {
    const std::string prefix = base_ + "/";
    history->for_each_opened(query.joined_words, [&](std::string_view path, std::uint32_t count) {
      if (path.size() > prefix.size() && path.starts_with(prefix)) {
        chosen_paths.emplace_back(path.substr(prefix.size()),
                                  static_cast<std::int32_t>(std::min(count, kMaxQueryHistoryCount)) * kQueryHistoryPoints);
      }
    });
  }

  std::shared_lock index_lock(index_mutex_);
  std::vector<std::pair<std::uint32_t, std::int32_t>> chosen;
  for (const auto& [relative, points] : chosen_paths) {
    if (const std::int64_t found = index_.find(relative); found >= 0) chosen.emplace_back(static_cast<std::uint32_t>(found), points);
  }
  std::lock_guard bonus_lock(bonus_mutex_);
  refresh_bonuses(now_ms());

  // Folder segments are decided once per folder, not once per entry.
  std::vector<std::uint8_t> folder_ok;
  if (!query.segments.empty() || !query.excluded_segments.empty()) {
    folder_ok.assign(index_.folder_count(), 0);
    for (std::uint32_t folder = 0; folder < index_.folder_count(); ++folder) {
      bool ok = true;
      // The base is tried in each of its spellings, and one spelling must meet the required and
      // the excluded segments together for the folder to pass.
      for (const auto& base : base_components_) {
        std::vector<std::string> ancestors = base;
        const std::string_view relative = index_.folder_path(folder);
        std::size_t start = 0;
        while (start < relative.size()) {
          std::size_t end = relative.find('/', start);
          if (end == std::string_view::npos) end = relative.size();
          ancestors.push_back(ascii_lower(relative.substr(start, end - start)));
          start = end + 1;
        }
        ok = std::all_of(query.segments.begin(), query.segments.end(), [&](const auto& s) { return contains_run(ancestors, s); }) &&
             std::none_of(query.excluded_segments.begin(), query.excluded_segments.end(),
                          [&](const auto& s) { return contains_run(ancestors, s); });
        if (ok) break;
      }
      folder_ok[folder] = ok ? 1 : 0;
    }
  }

  std::uint64_t required_mask = 0;
  std::vector<std::uint64_t> word_masks;
  for (std::size_t w = 0; w < query.words.size(); ++w) {
    // Only the characters every form of the word shares are required.
    std::uint64_t mask = char_mask(query.words[w]);
    if (w < query.other_word_forms.size()) {
      for (const auto& form : query.other_word_forms[w]) mask &= char_mask(form);
    }
    word_masks.push_back(mask);
    required_mask |= mask;
  }
  // A query with only globs or exclusions, or an empty one, lists files alone.
  const bool folders_are_candidates = !query.words.empty() || !query.segments.empty();

  const auto& entries = index_.entries();
  auto better = [&](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score > b.score;
    return index_.path(entries[a.index]) < index_.path(entries[b.index]);
  };
  std::vector<Ranked> heap;  // the worst kept result on top
  heap.reserve(std::min<std::size_t>(wanted, entries.size()) + 1);

  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (!entry.alive) continue;
    const bool is_folder = entry.kind == EntryKind::Folder;
    if (is_folder && !folders_are_candidates) continue;
    // An entry lacking a required character is dropped before any string work. Passing proves
    // nothing yet, as fuzzy_score decides.
    if ((entry.mask & required_mask) != required_mask) continue;
    // The parent is tested, not the entry itself: for the segment src, entries inside a folder src
    // pass, while that folder itself needs a src further up.
    if (!folder_ok.empty() && !folder_ok[entry.parent]) continue;
    const std::string_view path = index_.path(entry);
    const std::string_view name = index_.name(entry);
    const std::string_view lower = index_.lower_path(entry);
    const std::string_view lower_name = lower.substr(entry.name_offset);
    // Globs judge files only: a file needs one of the wanted globs, if there are any, and none of
    // the excluded ones, while a folder passes untested.
    if (!is_folder) {
      // "*.md" and the like compare the lower-cased name's end, without a call.
      auto matches = [&](const Glob& g) { return g.is_suffix ? lower_name.ends_with(g.suffix) : glob_matches(g, name, path); };
      if (!query.globs.empty() && std::none_of(query.globs.begin(), query.globs.end(), matches)) continue;
      if (std::any_of(query.excluded_globs.begin(), query.excluded_globs.end(), matches)) continue;
    }
    if (std::any_of(query.excluded_texts.begin(), query.excluded_texts.end(),
                    [&](const std::string& t) { return lower.find(t) != std::string_view::npos; })) {
      continue;
    }

    std::int64_t score = 0;
    bool matched = true;
    for (std::size_t w = 0; w < query.words.size(); ++w) {
      const bool may_be_in_name = (entry.name_mask & word_masks[w]) == word_masks[w];
      // A match in the name counts double; -1 when the form matches nowhere.
      auto form_score = [&](const std::string& form) {
        if (const int in_name = may_be_in_name ? fuzzy_score(form, lower_name, name) : -1; in_name >= 0) return 2 * in_name;
        return fuzzy_score(form, lower, path);
      };
      int best = form_score(query.words[w]);
      if (w < query.other_word_forms.size()) {
        for (const auto& form : query.other_word_forms[w]) best = std::max(best, form_score(form));
      }
      if (best < 0) {
        matched = false;
        break;
      }
      score += best;
    }
    if (!matched) continue;
    if (!query.words.empty()) {
      // With the word "finder", the file finder.hpp has the stem finder and gets the bonus. A
      // folder is compared by its full name, dots included.
      if ((is_folder ? lower_name : stem_of(lower_name)) == query.joined_words) score += kExactStemBonus;
      score -= entry.depth;
    }
    if (i < bonus_.size()) score += bonus_[i];
    for (const auto& [index, points] : chosen) {
      if (index == i) score += points;
    }
    // Summed in 64 bits and clamped, so the total cannot wrap in the 32-bit score.
    const Ranked ranked{static_cast<std::int32_t>(std::clamp<std::int64_t>(score, INT32_MIN, INT32_MAX)), i};

    if (heap.size() < wanted) {
      heap.push_back(ranked);
      std::push_heap(heap.begin(), heap.end(), better);
    } else if (better(ranked, heap.front())) {
      // pop_heap moves the worst result to the back, where the better one overwrites it; push_heap
      // then restores the order. The heap never grows past wanted.
      std::pop_heap(heap.begin(), heap.end(), better);
      heap.back() = ranked;
      std::push_heap(heap.begin(), heap.end(), better);
    }
  }

  std::sort_heap(heap.begin(), heap.end(), better);
  // With offset 20 and max 10 the heap keeps the best 30, and positions 20 to 29 go out; an offset
  // past the matches gives an empty result.
  for (std::size_t k = offset; k < heap.size(); ++k) {
    const Entry& entry = entries[heap[k].index];
    Item item;
    item.kind = entry.kind;
    item.relative_path = std::string(index_.path(entry));
    if (entry.kind == EntryKind::File) item.file_name = std::string(index_.name(entry));
    result.items.push_back(std::move(item));
    result.scores.push_back(heap[k].score);
  }
  return result;
}

}  // namespace orvex::finder
