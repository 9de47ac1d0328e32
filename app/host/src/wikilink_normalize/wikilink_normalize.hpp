// The key under which a wikilink target, or a document path, names a document.
#pragma once

#include <string>
#include <string_view>

namespace orvex::wikilink_normalize {

// Trims white space, turns "\" into "/", drops leading "./" and "/", folds
// "//", lower-cases ASCII letters and removes a repeated markdown extension:
// "  Folder\Sub//Note.MD " gives "folder/sub/note". Two texts name the same
// document when their keys are equal.
std::string normalize_wikilink_target(std::string_view text);

}  // namespace orvex::wikilink_normalize
