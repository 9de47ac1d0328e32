/*
 * Stacks a background colour, the renderer host's web view and any error labels in one GTK
 * overlay, and feeds the web view the text of a note. The constructor builds and colours the
 * stack; prepare_preview then loads a file, keeps its text and hands it to the host, while
 * appearance_changed recolours and renders the kept text again. Both ask the same callback for
 * light or dark at that moment. Without a host there is no web view, yet notes are still read, so
 * an unreadable file is reported either way.
 */
#include "preview_controller.hpp"

#include "content_fonts.hpp"
#include "markdown_file_loader.hpp"

namespace orvex::quicklook {
namespace {

constexpr double kCornerRadius = 6;

// Traces the corners clockwise from the top right; cairo joins each arc to the next with a
// straight line, which gives the sides. At width 720 and radius 6 the first arc is centred on
// (714, 6) and ends at (720, 6), where the right side starts.
void rounded_rectangle(cairo_t* cr, double width, double height, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, width - radius, radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, width - radius, height - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, radius, height - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, radius, radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

const GdkRGBA& background_colour(Appearance appearance) {
  static const GdkRGBA dark{13 / 255.0, 17 / 255.0, 22 / 255.0, 1};
  static const GdkRGBA light{1, 1, 1, 1};
  return appearance == Appearance::dark ? dark : light;
}

}  // namespace

PreviewController::PreviewController(const std::string& resource_folder, std::function<Appearance()> current_appearance)
    : current_appearance_(std::move(current_appearance)) {
  // Sinking the floating reference makes the controller an owner, so the overlay stays valid for
  // the destructor even after a window that contained it is gone.
  overlay_ = GTK_WIDGET(g_object_ref_sink(gtk_overlay_new()));
  gtk_widget_set_size_request(overlay_, 1, 1);
  // The background colour, drawn before the children with the rounded corners of the view.
  g_signal_connect(overlay_, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t* cr, PreviewController* self) -> gboolean {
                     if (!self->background_) return FALSE;
                     const double width = gtk_widget_get_allocated_width(widget);
                     const double height = gtk_widget_get_allocated_height(widget);
                     rounded_rectangle(cr, width, height, kCornerRadius);
                     gdk_cairo_set_source_rgba(cr, &background_colour(*self->background_));
                     cairo_fill(cr);
                     // FALSE lets GTK go on to draw the children over the colour.
                     return FALSE;
                   }),
                   this);

  auto host = RendererHost::create(resource_folder, kPreviewWidth, kPreviewHeight);
  if (!host) {
    show_inline_error("Failed to initialize markdown preview: " + host.error());
    return;
  }
  host_ = std::move(*host);
  // The view follows the window's size; the page's height never changes it.
  gtk_widget_set_size_request(host_->web_view(), 1, 1);
  gtk_container_add(GTK_CONTAINER(overlay_), host_->web_view());
  // Comes after host_ is set, because apply_background also colours the web view when there is
  // one.
  apply_background(current_appearance_());
}

PreviewController::~PreviewController() {
  *alive_ = false;
  // The overlay may outlive the controller in a container, and its draw handler holds a plain
  // pointer to this object.
  g_signal_handlers_disconnect_by_data(overlay_, this);
  host_.reset();
  g_object_unref(overlay_);
}

void PreviewController::apply_background(Appearance appearance) {
  background_ = appearance;
  gtk_widget_queue_draw(overlay_);
  // WebKitGTK draws its view over what lies below it, transparent parts included, so the view
  // itself paints the colour where the page paints nothing.
  if (host_) {
    const GdkRGBA colour = background_colour(appearance);
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(host_->web_view()), &colour);
  }
}

void PreviewController::show_inline_error(const std::string& message) {
  GtkWidget* label = gtk_label_new(message.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // Allows a break inside a word, so a long path without spaces cannot force the label wide.
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  gtk_widget_set_halign(label, GTK_ALIGN_FILL);
  gtk_widget_set_valign(label, GTK_ALIGN_START);
  gtk_widget_set_margin_start(label, 16);
  gtk_widget_set_margin_end(label, 16);
  gtk_widget_set_margin_top(label, 16);
  gtk_style_context_add_class(gtk_widget_get_style_context(label), GTK_STYLE_CLASS_DIM_LABEL);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), label);
  // A render can fail after the window's show_all has run, so the label has to be shown by itself.
  gtk_widget_show(label);
  labels_.push_back(label);
}

std::vector<std::string> PreviewController::error_labels() const {
  std::vector<std::string> texts;
  for (GtkWidget* label : labels_) texts.emplace_back(gtk_label_get_text(GTK_LABEL(label)));
  return texts;
}

void PreviewController::prepare_preview(const std::string& location, std::function<void(Status)> done) {
  auto markdown = load_markdown_text(location);
  // Returns before current_markdown_ is touched, so a failed read leaves an earlier note in place
  // for appearance_changed.
  if (!markdown) return done(std::move(markdown).take_error());
  current_markdown_ = std::move(*markdown);
  // Counts as success, since the constructor has already put the reason in the view. Here, as on a
  // failed read, done runs before this method returns.
  if (!host_) return done(Status{});
  host_->set_document_folder(document_folder_of(location));
  std::weak_ptr<bool> alive = alive_;
  host_->render(*current_markdown_, current_appearance_(), load_content_fonts(),
                [this, alive, done = std::move(done)](Result<double> rendered) {
                  if (alive.expired()) return;
                  if (!rendered) show_inline_error("Preview unavailable: " + rendered.error());
                  done(Status{});
                });
}

void PreviewController::appearance_changed() {
  // Asked once, so that the background and the page get the same answer.
  const Appearance appearance = current_appearance_();
  apply_background(appearance);
  if (!current_markdown_ || !host_) return;
  host_->render(*current_markdown_, appearance, load_content_fonts(), [](Result<double>) {});
}

}  // namespace orvex::quicklook
