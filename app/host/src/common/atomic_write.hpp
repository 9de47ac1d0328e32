// Replacing a file's whole content without ever leaving it half written: the
// bytes go to a temporary file in the target's folder, are flushed, and the
// temporary file is renamed over the target.
#pragma once

#include <ctime>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvex {

struct ReplaceOptions {
  // Runs once the new content is safely on disk, right before it replaces the
  // target. A failure cancels the replacement (the target is untouched) and is
  // answered unchanged.
  std::function<Status()> before_replace;
  // When no temporary file can be created beside the target (a folder the user
  // may not write to), write the existing target in place instead of failing.
  bool allow_in_place = false;
};

// Replaces the content of `path` with `bytes`, creating the file when it does
// not exist. The new content is written to a file without a name where the file
// system allows it (so a crash leaves nothing behind), else to a hidden named
// temporary file; the first save in a folder removes named temporary files that
// an earlier crash left there. A symbolic link is followed: its target gets the content and the
// link stays. An existing target keeps its mode bits (and, where permitted, its
// owner), a new file the usual mode of new files; the temporary copy is readable
// by the owner alone until then. A target whose owner-write bit is clear, or that
// the process may not write, is refused with "Permission denied". Failures are the
// system's description of the error; on failure the target keeps its old content.
Status replace_file_contents(const std::string& path, std::string_view bytes, const ReplaceOptions& options = {});

// Removes the temporary files of `replace_file_contents` in `folder` whose
// modified time is before `older_than`; answers how many went.
Result<std::size_t> remove_stale_temporary_files(const std::string& folder, std::time_t older_than);

// Creates `path` exclusively (failing with the system's "File exists" when
// anything, even a dangling symbolic link, is there) and writes `bytes`. A
// failed write removes the new file again. `existed` tells the two apart.
Status create_file_exclusive(const std::string& path, std::string_view bytes, bool* existed = nullptr);

}  // namespace orvex
