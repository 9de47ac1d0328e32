#include "thumbnail_request.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "common/file_io.hpp"
#include "content_fonts.hpp"
#include "desktop_appearance.hpp"
#include "markdown_file_loader.hpp"
#include "renderer_host.hpp"

namespace orvex::quicklook {
namespace {

constexpr int kMinWidth = 320;
constexpr int kMinHeight = 200;

cairo_status_t write_to_fd(void* closure, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<int*>(closure);
  return write_all(fd, std::string_view(reinterpret_cast<const char*>(data), length)) ? CAIRO_STATUS_SUCCESS
                                                                                       : CAIRO_STATUS_WRITE_ERROR;
}

Status check_output_folder(const std::string& path) {
  std::string folder = parent_path(path);
  if (folder.empty()) folder = ".";
  if (has_nul(folder)) return fail("failed to write thumbnail: invalid path");
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return fail("failed to write thumbnail: " + errno_message(errno));
  return {};
}

// Writes the PNG beside `path` and renames it into place, so no half-written file ever shows.
Status write_png(cairo_surface_t* image, const std::string& path) {
  if (has_nul(path)) return fail("failed to write thumbnail: invalid path");
  std::string folder = parent_path(path);
  if (folder.empty()) folder = ".";
  std::string temp = join_path(folder, ".orvex-thumbnail-XXXXXX");
  const int fd = g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return fail("failed to write thumbnail: " + errno_message(errno));
  int target = fd;
  cairo_status_t status = cairo_surface_write_to_png_stream(image, write_to_fd, &target);
  const bool closed = ::close(fd) == 0;
  if (status != CAIRO_STATUS_SUCCESS || !closed) {
    const std::string reason = status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : errno_message(errno);
    ::unlink(temp.c_str());
    return fail("failed to write thumbnail: " + reason);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail("failed to write thumbnail: " + errno_message(error));
  }
  return {};
}

// The snapshot drawn into a context of exactly the thumbnail size, with the best filter.
Surface thumbnail_image(cairo_surface_t* snapshot, ThumbnailSize size) {
  Surface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height), cairo_surface_destroy);
  cairo_t* cr = cairo_create(image.get());
  const int source_width = cairo_image_surface_get_width(snapshot);
  const int source_height = cairo_image_surface_get_height(snapshot);
  if (source_width > 0 && source_height > 0) {
    cairo_scale(cr, static_cast<double>(size.width) / source_width, static_cast<double>(size.height) / source_height);
  }
  cairo_set_source_surface(cr, snapshot, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_destroy(cr);
  return image;
}

// Everything one request keeps alive until it answers.
struct Task {
  ThumbnailRequest request;
  ThumbnailSize size{};
  std::function<void(Status)> done;
  GtkWidget* window = nullptr;
  std::unique_ptr<RendererHost> host;

  ~Task() {
    host.reset();
    if (window != nullptr) gtk_widget_destroy(window);
  }
};

void finish(std::shared_ptr<Task> task, Status status) {
  auto done = std::move(task->done);
  // The host goes once this turn of the loop is over, not inside its own callback.
  g_idle_add_full(
      G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean { return G_SOURCE_REMOVE; },
      new std::shared_ptr<Task>(std::move(task)), +[](gpointer data) { delete static_cast<std::shared_ptr<Task>*>(data); });
  done(std::move(status));
}

constexpr int kMinLinePixels = 8;
constexpr std::size_t kMaxExcerptBytes = 256 * 1024;

// The fence that opens a code block on this line ("```" or "~~~", three or more), or "$$".
std::string_view block_fence(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.starts_with("```")) return "```";
  if (line.starts_with("~~~")) return "~~~";
  if (line.starts_with("$$") && line.find("$$", 2) == std::string_view::npos) return "$$";
  return {};
}

// Where the line starting at `start` ends, past its line break.
std::size_t next_line(const std::string& text, std::size_t start) {
  const auto end = text.find('\n', start);
  return end == std::string::npos ? text.size() : end + 1;
}

// Cuts at `end`, stepping back to a character boundary when the byte cap cut a character.
std::string cut(const std::string& text, std::size_t end) {
  if (end >= text.size()) return text;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string thumbnail_excerpt(const std::string& markdown, int height) {
  std::size_t position = 0;
  // A frontmatter block is removed by the renderer only when it is closed: keep it whole.
  if (markdown.starts_with("---")) {
    std::size_t line = next_line(markdown, 0);
    while (line < markdown.size()) {
      const std::size_t end = next_line(markdown, line);
      std::string_view text(markdown.data() + line, end - line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
      line = end;
      if (text == "---") {
        position = end;
        break;
      }
    }
  }
  const int lines = std::max(height / kMinLinePixels, 1);
  std::string_view open_fence;
  int kept = 0;
  while (position < markdown.size() && position < kMaxExcerptBytes && (kept < lines || !open_fence.empty())) {
    const std::size_t end = next_line(markdown, position);
    const std::string_view line(markdown.data() + position, end - position);
    const std::string_view fence = block_fence(line);
    if (open_fence.empty()) open_fence = fence;
    else if (fence == open_fence || (open_fence == "$$" && line.find("$$") != std::string_view::npos)) open_fence = {};
    position = end;
    ++kept;
  }
  return cut(markdown, std::min(position, kMaxExcerptBytes));
}

ThumbnailSize thumbnail_size(int max_width, int max_height) {
  return {std::max(max_width, kMinWidth), std::max(max_height, kMinHeight)};
}

void run_thumbnail_request(const ThumbnailRequest& request, std::function<void(Status)> done) {
  auto task = std::make_shared<Task>();
  task->request = request;
  task->done = std::move(done);

  auto markdown = load_markdown_text(request.location);
  if (!markdown) return finish(task, std::move(markdown).take_error());
  // Rendering for an output that cannot be written is wasted work: say so at once.
  if (auto writable = check_output_folder(request.output); !writable) return finish(task, std::move(writable));

  task->size = thumbnail_size(request.max_width, request.max_height);
  auto host = RendererHost::create(request.resource_folder, task->size.width, task->size.height);
  if (!host) return finish(task, std::move(host).take_error());
  task->host = std::move(*host);
  task->host->render_visible_top_only();
  task->host->set_document_folder(document_folder_of(request.location));
  // Never shown: an off-screen window only gives the view a size and a surface to paint.
  task->window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(task->window), task->size.width, task->size.height);
  gtk_container_add(GTK_CONTAINER(task->window), task->host->web_view());
  gtk_widget_show_all(task->window);
  // The web process starts while the desktop is asked for its appearance.
  task->host->preload();

  const Appearance appearance = request.appearance.value_or(appearance_for(desktop_prefers_dark()));
  const ContentFonts fonts = load_content_fonts();
  task->host->render(thumbnail_excerpt(*markdown, task->size.height), appearance, fonts, [task](Result<double> rendered) {
    if (!rendered) return finish(task, std::move(rendered).take_error());
    task->host->snapshot(task->size.width, task->size.height, [task](Result<Surface> snapshot) {
      if (!snapshot) return finish(task, std::move(snapshot).take_error());
      Surface image = thumbnail_image(snapshot->get(), task->size);
      if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) {
        return finish(task, host_error(RendererHostError::invalid_snapshot_image));
      }
      finish(task, write_png(image.get(), task->request.output));
    });
  });
}

}  // namespace orvex::quicklook
