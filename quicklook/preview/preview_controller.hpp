// The preview of one note: the renderer host's web view on a background of the desktop's light
// or dark colour, the note rendered read-only, and failures shown as a short text over it.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appearance.hpp"
#include "common/result.hpp"
#include "renderer_host.hpp"

namespace orvex::quicklook {

inline constexpr int kPreviewWidth = 720;
inline constexpr int kPreviewHeight = 540;

class PreviewController {
 public:
  // Builds the view and its renderer host from the page in `resource_folder`; when the host cannot
  // be made the view shows why. `current_appearance` answers the desktop's appearance.
  PreviewController(const std::string& resource_folder, std::function<Appearance()> current_appearance);
  ~PreviewController();
  PreviewController(const PreviewController&) = delete;
  PreviewController& operator=(const PreviewController&) = delete;

  // The view to put into a window.
  GtkWidget* view() const { return overlay_; }

  // Reads and renders the note at `location` (a path or a file URI). Fails only when the file
  // cannot be read; a render failure is shown in the view and still succeeds.
  void prepare_preview(const std::string& location, std::function<void(Status)> done);

  // The desktop switched between light and dark: recolour, and render the note again (with the
  // fonts read afresh). A failure of that render is dropped.
  void appearance_changed();

  // What the view paints behind the page: none until an appearance is applied.
  std::optional<Appearance> background() const { return background_; }
  std::vector<std::string> error_labels() const;
  RendererHost* host() const { return host_.get(); }

 private:
  void apply_background(Appearance appearance);
  void show_inline_error(const std::string& message);

  std::function<Appearance()> current_appearance_;
  GtkWidget* overlay_ = nullptr;
  std::unique_ptr<RendererHost> host_;
  std::optional<std::string> current_markdown_;
  std::optional<Appearance> background_;
  std::vector<GtkWidget*> labels_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvex::quicklook
