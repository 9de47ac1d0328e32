// Which files are documents, decided by their file name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvex::path_utils {

// The extension of a file name: the text after its last ".", unless that dot is
// the name's first character. A name ending in a dot has the empty extension.
std::optional<std::string_view> file_extension(std::string_view file_name);

// The final component of a path ("" when it has none, e.g. "/" or "a/..").
std::string_view final_component(std::string_view path);

// The extensions of markdown notes, lower-case. Every place that knows markdown files
// by name reads this list (each with its own letter-case rule); the shared table
// tests/fixtures/document-kinds.json pins it. The host's image kinds are the image
// rows of its one MIME table (common/mime_types.cpp), which the same table pins.
inline constexpr std::array<std::string_view, 9> kMarkdownExtensions = {"md",   "markdown", "mdown",  "mdwn", "mkd",
                                                                        "mkdn", "mdoc",     "mdtext", "mdtxt"};
inline constexpr std::string_view kCanvasExtension = "canvas";

bool is_markdown_name(std::string_view file_name);
bool is_canvas_name(std::string_view file_name);

// Markdown or canvas, judged by the final component (which must exist and be UTF-8).
bool is_editable_document_path(std::string_view path);
// An editable document or a drawing (".excalidraw").
bool is_readable_text_document_path(std::string_view path);

// The file's modified time in milliseconds since the epoch (symbolic links
// followed); none when the system reports a time before the epoch. Fails with
// "failed to stat file: {e}".
Result<std::optional<std::uint64_t>> modified_ms(const std::string& path);

// The path as a comparison key: invalid UTF-8 replaced, every "\" turned into
// "/", then fully lower-cased. Nothing else is normalised.
std::string normalize_path_key(std::string_view path);

}  // namespace orvex::path_utils
