// Renders notes in a web view through the renderer page: reads the page from its folder, folds
// its stylesheet in, loads it once, runs its script once, then renders any number of notes by
// calling the page's render function. The preview shows the web view; the thumbnailer keeps it
// off screen and takes a snapshot. Every operation runs on the main thread and answers through
// its callback exactly once, never before the call returns.
#pragma once

#include <cairo.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "appearance.hpp"
#include "common/result.hpp"
#include "content_fonts.hpp"

namespace orvex::quicklook {

enum class RendererHostError { missing_shell_html, shell_template_mismatch, missing_render_api_result, invalid_snapshot_image };

// The fixed description of each error.
const char* describe(RendererHostError error);
Error host_error(RendererHostError error);

// The message of a render or load that a terminated web process cut short.
inline constexpr const char* kWebProcessTerminated = "Web content process terminated";

struct PageResources {
  std::string shell_html;   // quicklook.html with the stylesheet folded in and the script tag removed
  std::string renderer_js;  // renderer.js
};

// Reads "quicklook.html", "quicklook.css" and "renderer.js" from `folder` (strict UTF-8) and folds
// them into the shell. Fails with the missing-resources text when a file does not exist, the
// template-mismatch text when a tag is absent, or the read error of a file.
Result<PageResources> load_page_resources(const std::string& folder);

// Owned cairo surface.
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

class RendererHost {
 public:
  // A host whose web view asks for `width` by `height`. Reads the page afresh; fails as
  // load_page_resources does, before any web view exists.
  static Result<std::unique_ptr<RendererHost>> create(const std::string& resource_folder, int width, int height);
  ~RendererHost();
  RendererHost(const RendererHost&) = delete;
  RendererHost& operator=(const RendererHost&) = delete;

  // The web view, owned by the host; the owner may add it to a container.
  GtkWidget* web_view() const;

  // Renders only need to be right where the view shows them (a snapshot of the top): the page may
  // skip work on what lies below.
  void render_visible_top_only();

  // The absolute folder the next renders' notes live in: their relative image paths start there.
  // Without one, only images with an absolute path show.
  void set_document_folder(std::string folder);

  // Starts loading the page, so that a render asked for soon after need not wait for all of it.
  void preload();

  // Renders `markdown` (loading the page first when needed) and answers the content height the
  // page reports, unchanged. Fails with a load error, the renderer script's error (while the
  // page loads), a script-call error, the invalid-result text, or kWebProcessTerminated.
  void render(std::string markdown, Appearance appearance, const ContentFonts& fonts,
              std::function<void(Result<double>)> done);

  // The top-left `width` by `height` of the page as an ARGB surface, taken after pending
  // screen updates. Fails with the web view's error or the invalid-snapshot text.
  void snapshot(int width, int height, std::function<void(Result<Surface>)> done);

  // How many times the page has been loaded (for tests).
  int page_loads() const;

  struct Core;

 private:
  explicit RendererHost(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace orvex::quicklook
