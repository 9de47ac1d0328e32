// The images a note shows in a preview or a thumbnail. The renderer page never reads the disk
// itself: it asks for each local image through the "orvex-note-image" scheme, and this module
// decides what such a request may read. Only image files are served, judged by the name's
// extension and by the bytes themselves, so no note can turn an image reference into a read of
// any other kind of file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvex::quicklook {

inline constexpr const char* kNoteImageScheme = "orvex-note-image";
inline constexpr std::string_view kNoteImagePrefix = "orvex-note-image://localhost/";

// Larger image files are not read: a thumbnail shows them small, and the renderer must stay light.
inline constexpr std::size_t kMaxNoteImageBytes = 16 * 1024 * 1024;

struct NoteImage {
  std::string mime_type;  // from the bytes, not the name
  std::string bytes;
};

// The MIME type of an image by its first bytes (PNG, JPEG, GIF, WebP, BMP, ICO, AVIF, SVG);
// empty when the bytes are no image of these kinds.
std::string_view sniff_image_type(std::string_view head);

// The image an "orvex-note-image://localhost/<percent-encoded absolute path>" URL names. The
// path is percent-decoded exactly once and must be absolute, hold no NUL byte and no ".."
// component, and end in an image extension; the file it leads to (links followed) must be a
// regular file of at most `limit` bytes whose content is an image. Fails with "file not found",
// "not an image file", "image file too large" or a refusal of the path; never blocks on a FIFO
// or device.
Result<NoteImage> read_note_image(std::string_view uri, std::size_t limit = kMaxNoteImageBytes);

}  // namespace orvex::quicklook
