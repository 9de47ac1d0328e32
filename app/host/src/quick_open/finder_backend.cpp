/*
 * Implements the quick-open interfaces on top of the finder library. The backend holds the
 * frecency and query-history stores and hands them to the finders it creates, while record_access
 * writes to the same stores. Both stores should be opened before the first create_finder, because
 * a finder keeps the handles that were current when it was made.
 */
#include "quick_open/finder_backend.hpp"

#include <cstdio>

namespace orvex::quick_open {
namespace {

class RealRootFinder final : public RootFinder {
 public:
  RealRootFinder(std::shared_ptr<finder::SharedFinder> handle, finder::SharedQueryHistory history)
      : handle_(std::move(handle)), history_(std::move(history)) {}

  bool scan_wait(std::chrono::milliseconds timeout) override { return finder::scan_wait(*handle_, timeout); }

  Result<finder::MixedResult> search(const std::string& query, std::size_t max) override {
    const finder::ParsedQuery parsed = finder::parse_query(query);
    // Shared locks let searches overlap. Both are held until the result is built, because the
    // search works on a raw history pointer and on the finder inside the handle.
    std::shared_lock history_lock(history_->mutex);
    std::shared_lock finder_lock(handle_->mutex);
    // A handle with no finder in it answers an empty result, not an error.
    if (handle_->finder == nullptr) return finder::MixedResult{};
    return finder::mixed_search(*handle_->finder, parsed, history_->value.get(), 0, max);
  }

 private:
  std::shared_ptr<finder::SharedFinder> handle_;
  finder::SharedQueryHistory history_;
};

class RealFinderBackend final : public FinderBackend {
 public:
  Status open_frecency_store(const std::string& folder) override {
    auto store = finder::FrecencyStore::open(folder);
    if (!store) return std::move(store).take_error();
    frecency_ = finder::share_frecency_store(std::move(*store));
    return {};
  }

  Status open_query_history_store(const std::string& folder) override {
    auto store = finder::QueryHistoryStore::open(folder);
    if (!store) return std::move(store).take_error();
    history_ = finder::share_query_history_store(std::move(*store));
    return {};
  }

  Result<std::shared_ptr<RootFinder>> create_finder(const std::string& root) override {
    auto handle = std::make_shared<finder::SharedFinder>();
    finder::FinderOptions options;
    options.base_path = root;
    // The handle is passed as a copy of the pointer, so the same one can be given to the
    // RealRootFinder below.
    if (auto created = finder::create_finder(handle, frecency_, std::move(options)); !created) {
      return std::move(created).take_error();
    }
    // RealRootFinder::search dereferences its history handle unchecked, so one that holds no store
    // is made when none was opened.
    if (!history_) history_ = finder::share_query_history_store(nullptr);
    return std::shared_ptr<RootFinder>(std::make_shared<RealRootFinder>(std::move(handle), history_));
  }

  Status record_access(const std::string& path) override {
    const std::int64_t now = finder::now_ms();
    // A frecency failure is kept and answered at the end, so the query history is still updated.
    // Both stores get the same time.
    Status recorded;
    if (frecency_) {
      std::unique_lock lock(frecency_->mutex);
      if (frecency_->value) recorded = frecency_->value->record(path, now);
    }
    if (history_) {
      // A file opened from the palette's last search ranks higher for those words
      // next time; a failure here costs only that, so it is logged, not answered.
      std::shared_lock lock(history_->mutex);
      if (history_->value) {
        if (auto noted = history_->value->note_open(path, now); !noted) {
          std::fprintf(stderr, "quick open: cannot record the query of %s: %s\n", path.c_str(), noted.error().c_str());
        }
      }
    }
    return recorded;
  }

 private:
  // Null until its store has been opened.
  finder::SharedFrecency frecency_;
  finder::SharedQueryHistory history_;
};

}  // namespace

std::shared_ptr<FinderBackend> make_finder_backend() { return std::make_shared<RealFinderBackend>(); }

}  // namespace orvex::quick_open
