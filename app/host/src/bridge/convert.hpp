// Turning one note row into the whole text of its mirror file, plus the
// attachment files that text links to. Never fails: a body that cannot be read
// falls back to its readable text, the note's snippet, or a fixed message.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/notes_types.hpp"
#include "bridge/wire.hpp"

namespace orvex::bridge {

inline constexpr std::string_view kLockedNoteText =
    "> This note is locked in Apple Notes. Open it there to view contents.";
inline constexpr std::string_view kUndecodableNoteText = "*(Could not decode note body.)*";
// Bodies inflate to at most this much; a larger one counts as undecodable.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

struct NoteAttachment {
  std::string file;    // the copy's file name (cleaned), as the link names it
  std::string source;  // the attachment's file in the Notes container
  std::string stem;    // the sub-folder of "_attachments" (cleaned), as the link names it
};

struct ConvertedNote {
  std::string markdown;
  std::vector<NoteAttachment> attachments;
};

// Finds an attachment's file from its identifier and preferred file name.
using AttachmentLookup =
    std::function<std::optional<std::string>(const std::string& identifier, const std::optional<std::string>& name)>;

ConvertedNote convert_note(const NotesNote& note, const AttachmentLookup& find_attachment);

// The body's bytes: zlib or gzip streams inflated, anything else as it is; none when inflating fails.
std::optional<std::string> decompress_body(std::string_view body);

// The sub-folder name for a note's attachments, from the first line of what was written so far.
std::string note_stem_for_attachments(std::string_view markdown_so_far);

// Markdown for a decoded text and its runs (run lengths in UTF-16 code units).
// Appends each linked attachment to `attachments`.
std::string render_runs(std::string_view text, const std::vector<AttributeRun>& runs,
                        const AttachmentLookup& find_attachment, std::vector<NoteAttachment>& attachments);

// The note's own text as markdown that shows it as written.
std::string render_plain_text(std::string_view text);

}  // namespace orvex::bridge
