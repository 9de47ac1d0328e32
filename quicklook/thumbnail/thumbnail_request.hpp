// One thumbnail request of the file manager: the note at a location rendered off screen into a
// PNG of the thumbnail size.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "appearance.hpp"
#include "common/result.hpp"

namespace orvex::quicklook {

struct ThumbnailSize {
  int width;
  int height;
};

// Each side raised to its minimum on its own: at least 320 wide and 200 high.
ThumbnailSize thumbnail_size(int max_width, int max_height);

// The start of a note that fills a thumbnail `height` pixels high: the frontmatter block whole, then
// enough lines to overflow the height (no rendered line is under 8 pixels high), continued to the
// end of a code block or display-math block left open, and never more than 256 KiB. A thumbnail
// shows only the top of the page, and rendering a long note whole could outlast the watchdog.
std::string thumbnail_excerpt(const std::string& markdown, int height);

struct ThumbnailRequest {
  std::string location;  // a file URI or a path
  std::string output;    // where the PNG goes
  int max_width = 0;
  int max_height = 0;
  std::string resource_folder;
  std::optional<Appearance> appearance;  // none: the desktop's
};

// Runs the request on the main loop; `done` gets success once the PNG is in place, or the
// failure. A failure leaves no file at `output` (an existing one is left as it was).
void run_thumbnail_request(const ThumbnailRequest& request, std::function<void(Status)> done);

}  // namespace orvex::quicklook
