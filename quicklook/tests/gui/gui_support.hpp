// Helpers of the quick-look GUI tests: spinning the main loop until something happens, running
// script in a web view, reading PNG files and counting connections to a loopback listener.
#pragma once

#include <cairo.h>
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace orvex::quicklook::testing {

// Iterates the default main context until `done` holds or `timeout_ms` passes; answers `done()`.
inline bool spin_until(const std::function<bool()>& done, int timeout_ms = 90000) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
  }
  return true;
}

inline void spin_for(int ms) {
  const gint64 until = g_get_monotonic_time() + static_cast<gint64>(ms) * 1000;
  spin_until([&] { return g_get_monotonic_time() >= until; }, ms + 1000);
}

// The value of `script` (an expression) converted to a string in the page; none when it fails.
inline std::optional<std::string> eval_string(GtkWidget* web_view, const std::string& script) {
  std::optional<std::string> out;
  bool finished = false;
  struct State {
    std::optional<std::string>* out;
    bool* finished;
  } state{&out, &finished};
  const std::string body = "return String(" + script + ");";
  webkit_web_view_call_async_javascript_function(
      WEBKIT_WEB_VIEW(web_view), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<State*>(data);
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) {
          g_autofree char* text = jsc_value_to_string(value);
          *state->out = text;
        }
        *state->finished = true;
      },
      &state);
  spin_until([&] { return finished; });
  return out;
}

// What a PNG holds, in short.
struct ImageSummary {
  int width = 0;
  int height = 0;
  int painted = 0;         // pixels with any opacity
  double brightness = 0;   // mean of the painted pixels' colour, 0 to 255
};

inline std::optional<ImageSummary> summarize_surface(cairo_surface_t* image) {
  if (image == nullptr || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_surface_flush(image);
  ImageSummary summary{cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  double total = 0;
  for (int y = 0; y < summary.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < summary.width; ++x) {
      const std::uint32_t pixel = row[x];
      const unsigned alpha = pixel >> 24;
      if (alpha == 0) continue;
      ++summary.painted;
      // Premultiplied: divide by alpha to get the colour.
      const double r = ((pixel >> 16) & 0xFF) * 255.0 / alpha;
      const double g = ((pixel >> 8) & 0xFF) * 255.0 / alpha;
      const double b = (pixel & 0xFF) * 255.0 / alpha;
      total += (r + g + b) / 3;
    }
  }
  if (summary.painted > 0) summary.brightness = total / summary.painted;
  return summary;
}

inline std::optional<ImageSummary> summarize_png(const std::string& path) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  auto summary = summarize_surface(image);
  cairo_surface_destroy(image);
  return summary;
}

// Writes a `size` by `size` PNG of one opaque colour (channels 0 to 255); answers `path`.
inline std::string write_colour_png(const std::string& path, int r, int g, int b, int size = 48) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(image, path.c_str());
  cairo_surface_destroy(image);
  return path;
}

// How many opaque pixels of `image` are within 40 of the colour on every channel.
inline int count_colour(cairo_surface_t* image, int r, int g, int b) {
  if (image == nullptr || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return 0;
  cairo_surface_flush(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const auto near = [](unsigned value, int wanted) { return std::abs(static_cast<int>(value) - wanted) <= 40; };
  int count = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x];
      if ((pixel >> 24) != 0xFF) continue;
      if (near((pixel >> 16) & 0xFF, r) && near((pixel >> 8) & 0xFF, g) && near(pixel & 0xFF, b)) ++count;
    }
  }
  return count;
}

inline int count_colour_in_png(const std::string& path, int r, int g, int b) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  const int count = count_colour(image, r, g, b);
  cairo_surface_destroy(image);
  return count;
}

// A loopback TCP listener that counts the connections made to it while the main loop runs.
class ConnectionCounter {
 public:
  ConnectionCounter() {
    service_ = g_socket_service_new();
    port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_), nullptr, nullptr);
    g_signal_connect(service_, "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection*, GObject*, int* count) -> gboolean {
                       ++*count;
                       return FALSE;
                     }),
                     &count_);
    g_socket_service_start(service_);
  }
  ~ConnectionCounter() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int count() const { return count_; }

 private:
  GSocketService* service_ = nullptr;
  guint16 port_ = 0;
  int count_ = 0;
};

// A note that tries every way of running script or reaching the network that a note can hold.
inline std::string hostile_note(const ConnectionCounter& server) {
  return "# Hostile\n\n"
         "<script>window.__ran = 'script'; fetch('" + server.url("/script") + "')</script>\n\n"
         "<img src=\"" + server.url("/img") + "\" onerror=\"window.__ran = 'onerror'\">\n\n"
         "<img src=\"missing.png\" onerror=\"window.__ran = 'onerror2'\">\n\n"
         "<iframe src=\"" + server.url("/frame") + "\"></iframe>\n\n"
         "<svg><script>window.__ran = 'svg'</script><image href=\"" + server.url("/svgimage") + "\"/></svg>\n\n"
         "<style>@import url('" + server.url("/css") + "'); body { background: url('" + server.url("/bg") + "') }</style>\n\n"
         "<link rel=\"stylesheet\" href=\"" + server.url("/link") + "\">\n\n"
         "<video src=\"" + server.url("/video") + "\" autoplay></video>\n\n"
         "<object data=\"" + server.url("/object") + "\"></object>\n\n"
         "<a href=\"javascript:window.__ran='link'\">click</a> [md link](javascript:alert(1))\n\n"
         "![remote](" + server.url("/markdown-image.png") + ")\n\n"
         "<div style=\"background-image: url('" + server.url("/inline-style") + "')\">styled</div>\n\n"
         "```mermaid\ngraph TD\n  A[\"<img src=x onerror=window.__ran='mermaid'>\"] --> B\n```\n\n"
         "$$\\href{javascript:alert(1)}{x}$$\n";
}

}  // namespace orvex::quicklook::testing
