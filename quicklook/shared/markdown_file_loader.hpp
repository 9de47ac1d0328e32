// Which file of a note is read and how its bytes become text. Neither step fails: every problem
// ends in a fallback value.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvex::quicklook {

// The file whose bytes are to be read for `path`: inside a text bundle (a folder whose extension
// is "textbundle" in any case) the first entry, in listing order, whose lower-cased name begins
// with "text." and is not "text.html"; otherwise, or when nothing qualifies, `path` itself.
std::string resolved_text_file_path(const std::string& path);

// The text of a file's bytes, as valid UTF-8. The first step that yields a text ends it:
//   1. a byte-order mark (UTF-8, UTF-16 little- or big-endian) names the encoding;
//   2. valid UTF-8 is taken as it is;
//   3. a charset guessed from the bytes (uchardet), when converting from it succeeds;
//   4. UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decoded_string(std::string_view bytes);

// The local path of a "file:" URI, or the argument itself when it has no scheme. Other schemes
// fail with "unsupported location: {uri}"; a NUL anywhere fails with "invalid path".
Result<std::string> local_path_of(const std::string& location);

// A command-line argument as a location: the absolute path of an existing file or folder of that
// name, even one that reads like a URI ("Meeting: Q3.md"); anything else unchanged.
std::string location_of_argument(const std::string& argument);

// The text of the note at `location` (a path or a file URI): its text file resolved, read whole
// and decoded. Fails as local_path_of does, or with "failed to read {file}: {reason}" (a pipe or a
// device gives the reason "not a regular file").
Result<std::string> load_markdown_text(const std::string& location);

// The absolute folder of the file that load_markdown_text reads for `location` (for a text
// bundle, the bundle itself): where the note's relative image paths start. Empty when the
// location is no local path.
std::string document_folder_of(const std::string& location);

}  // namespace orvex::quicklook
