#include "renderer_host.hpp"

#include <map>
#include <vector>

#include "common/file_io.hpp"
#include "common/utf8.hpp"
#include "shell/rendering_without_gpu.hpp"

namespace orvex::quicklook {
namespace {

constexpr std::string_view kStylesheetTag = R"(<link rel="stylesheet" href="./quicklook.css" />)";
constexpr std::string_view kScriptTag = R"(<script src="./renderer.js"></script>)";

// Runs as the body of an async function with the named arguments markdown, appearance, textFont,
// codeFont and scope ("visible-top": the page may leave what lies below the view unfinished).
// A failure inside the page shows its text in the root element instead of failing.
constexpr const char* kRenderBody = R"JS(
try {
  const renderer = window.OrvexQuickLookRenderer;
  if (!renderer) throw new Error("Quick Look renderer not initialized");
  return await renderer.renderMarkdownDocument(markdown, appearance, textFont, codeFont, { visibleTopOnly: scope === "visible-top" });
} catch (error) {
  const root = document.getElementById("quicklook-root");
  if (root) {
    const pre = document.createElement("pre");
    pre.setAttribute("style", "padding:16px;white-space:pre-wrap;word-break:break-word;font-size:12px;color:#888");
    pre.textContent = String(error);
    root.replaceChildren(pre);
  }
  return { contentHeight: 120, hadFrontmatterError: false };
}
)JS";

Result<std::string> read_text_resource(const std::string& folder, const char* name) {
  auto bytes = read_file_bytes(join_path(folder, name));
  if (!bytes) return fail(std::string("failed to read ") + name + ": " + bytes.error());
  if (!is_valid_utf8(*bytes)) return fail(std::string("failed to read ") + name + ": not valid UTF-8 text");
  return std::move(*bytes);
}

// Text handed to the page as a string argument: valid UTF-8 without NUL characters.
std::string page_string(std::string_view text) {
  std::string out = is_valid_utf8(text) ? std::string(text) : lossy_utf8(text);
  if (out.find('\0') == std::string::npos) return out;
  std::string clean;
  clean.reserve(out.size() + 16);
  for (char c : out) {
    if (c == '\0') clean += "\xEF\xBF\xBD";
    else clean += c;
  }
  return clean;
}

// The web context of every host in the process: one network process, and nothing of a render
// kept (no cookies, storage or caches written to the user's home). Pages are shown once each.
WebKitWebContext* page_context() {
  static WebKitWebContext* const context = [] {
    WebKitWebContext* made = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return made;
  }();
  return context;
}

std::string error_text(const GError* error) { return error != nullptr && error->message != nullptr ? error->message : "unknown error"; }

}  // namespace

const char* describe(RendererHostError error) {
  switch (error) {
    case RendererHostError::missing_shell_html:
      return "Missing quicklook.html, quicklook.css, or renderer.js in extension bundle.";
    case RendererHostError::shell_template_mismatch:
      return "quicklook.html no longer matches the inline-asset pattern expected by QuickLookRendererHost.";
    case RendererHostError::missing_render_api_result:
      return "Renderer did not return a valid content height.";
    case RendererHostError::invalid_snapshot_image:
      return "Failed to capture a thumbnail snapshot image.";
  }
  return "";
}

Error host_error(RendererHostError error) { return Error{describe(error)}; }

Result<PageResources> load_page_resources(const std::string& folder) {
  for (const char* name : {"quicklook.html", "quicklook.css", "renderer.js"}) {
    if (!stat_path(join_path(folder, name))) return host_error(RendererHostError::missing_shell_html);
  }
  auto html = read_text_resource(folder, "quicklook.html");
  if (!html) return std::move(html).take_error();
  auto css = read_text_resource(folder, "quicklook.css");
  if (!css) return std::move(css).take_error();
  auto js = read_text_resource(folder, "renderer.js");
  if (!js) return std::move(js).take_error();

  std::string shell = std::move(*html);
  const auto link = shell.find(kStylesheetTag);
  if (link == std::string::npos) return host_error(RendererHostError::shell_template_mismatch);
  shell.replace(link, kStylesheetTag.size(), "<style>" + *css + "</style>");
  const auto script = shell.find(kScriptTag);
  if (script == std::string::npos) return host_error(RendererHostError::shell_template_mismatch);
  shell.erase(script, kScriptTag.size());
  return PageResources{std::move(shell), std::move(*js)};
}

// The host's state, shared with the callbacks of calls in flight through weak references, so a
// callback that arrives after the host is gone does nothing.
struct RendererHost::Core : std::enable_shared_from_this<RendererHost::Core> {
  enum class Phase { fresh, loading, running_script, ready };

  GtkWidget* web_view = nullptr;
  PageResources page;
  std::string base_uri;
  GCancellable* cancellable = g_cancellable_new();
  Phase phase = Phase::fresh;
  bool visible_top_only = false;
  unsigned generation = 0;  // advances with every page load, so late answers of an older load are dropped
  int loads = 0;
  std::vector<std::function<void(Status)>> load_waiters;
  std::uint64_t next_call = 1;
  std::map<std::uint64_t, std::function<void(Result<JSCValue*>)>> calls;  // script calls in flight
  std::map<std::uint64_t, std::function<void(Result<Surface>)>> snapshots;

  ~Core() {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (web_view != nullptr) {
      g_signal_handlers_disconnect_by_data(web_view, this);
      g_object_unref(web_view);
    }
  }

  void settle_load(const Status& status) {
    phase = status ? Phase::ready : Phase::fresh;
    auto waiters = std::move(load_waiters);
    load_waiters.clear();
    for (auto& waiter : waiters) waiter(status);
  }

  void ensure_loaded(std::function<void(Status)> done) {
    if (phase == Phase::ready) {
      done(Status{});
      return;
    }
    load_waiters.push_back(std::move(done));
    if (phase != Phase::fresh) return;  // joins the load under way
    phase = Phase::loading;
    ++generation;
    ++loads;
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(web_view), page.shell_html.c_str(), base_uri.c_str());
  }

  // Runs `body` as an async function in the page's world; `done` gets the value or the error.
  void call_script(const char* body, GVariant* arguments, std::function<void(Result<JSCValue*>)> done) {
    const std::uint64_t id = next_call++;
    calls.emplace(id, std::move(done));
    struct Pending {
      std::weak_ptr<Core> core;
      std::uint64_t id;
    };
    auto* pending = new Pending{weak_from_this(), id};
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(web_view), body, -1, arguments, nullptr, nullptr, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          g_autoptr(GError) error = nullptr;
          g_autoptr(JSCValue) value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          auto core = pending->core.lock();
          if (!core) return;
          auto found = core->calls.find(pending->id);
          if (found == core->calls.end()) return;  // already failed (the web process died)
          auto done = std::move(found->second);
          core->calls.erase(found);
          if (value == nullptr) done(fail(error_text(error)));
          else done(value);
        },
        pending);
  }

  void run_renderer_script() {
    phase = Phase::running_script;
    const unsigned load = generation;
    call_script(page.renderer_js.c_str(), nullptr, [this, load](Result<JSCValue*> outcome) {
      if (load != generation || phase != Phase::running_script) return;
      if (!outcome) settle_load(std::move(outcome).take_error());
      else settle_load(Status{});
    });
  }

  void on_load_changed(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_FINISHED && phase == Phase::loading) run_renderer_script();
  }

  void on_load_failed(const GError* error) {
    if (phase == Phase::loading) settle_load(fail(error_text(error)));
  }

  void on_web_process_terminated() {
    const Error terminated{kWebProcessTerminated};
    if (phase != Phase::ready) ++generation;
    phase = Phase::fresh;  // a new web process starts with an empty page
    auto waiters = std::move(load_waiters);
    load_waiters.clear();
    auto pending_calls = std::move(calls);
    calls.clear();
    auto pending_snapshots = std::move(snapshots);
    snapshots.clear();
    for (auto& waiter : waiters) waiter(terminated);
    for (auto& [id, done] : pending_calls) done(terminated);
    for (auto& [id, done] : pending_snapshots) done(terminated);
  }

  // Only the page's own load may navigate the view: a link in a note leads nowhere from here.
  bool allow_navigation(WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    return phase == Phase::loading && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
           uri != nullptr && base_uri == uri;
  }
};

RendererHost::RendererHost(std::shared_ptr<Core> core) : core_(std::move(core)) {}

RendererHost::~RendererHost() = default;

Result<std::unique_ptr<RendererHost>> RendererHost::create(const std::string& resource_folder, int width, int height) {
  auto page = load_page_resources(resource_folder);
  if (!page) return std::move(page).take_error();
  auto core = std::make_shared<Core>();
  core->page = std::move(*page);
  g_autofree char* uri = g_filename_to_uri(resource_folder.c_str(), nullptr, nullptr);
  core->base_uri = uri != nullptr ? std::string(uri) + "/" : "file:///";

  WebKitSettings* settings = webkit_settings_new_with_settings("enable-javascript", TRUE, "enable-developer-extras",
                                                               FALSE, "enable-write-console-messages-to-stdout",
                                                               FALSE, nullptr);
  orvex::shell::apply_rendering_policy(settings);  // without a GPU: no GL for compositing or canvases
  core->web_view = GTK_WIDGET(
      g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", page_context(), "settings", settings, nullptr)));
  g_object_unref(settings);
  const GdkRGBA transparent{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(core->web_view), &transparent);
  gtk_widget_set_size_request(core->web_view, width, height);

  Core* raw = core.get();
  g_signal_connect(core->web_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, Core* c) {
                     c->on_load_changed(event);
                   }),
                   raw);
  g_signal_connect(core->web_view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, Core* c) -> gboolean {
                     c->on_load_failed(error);
                     return TRUE;  // no error page: the caller reports the failure
                   }),
                   raw);
  g_signal_connect(core->web_view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, Core* c) {
                     c->on_web_process_terminated();
                   }),
                   raw);
  g_signal_connect(core->web_view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  Core* c) -> gboolean {
                     if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                         c->allow_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision))) {
                       webkit_policy_decision_use(decision);
                     } else {
                       webkit_policy_decision_ignore(decision);
                     }
                     return TRUE;
                   }),
                   raw);
  return std::unique_ptr<RendererHost>(new RendererHost(std::move(core)));
}

GtkWidget* RendererHost::web_view() const { return core_->web_view; }

int RendererHost::page_loads() const { return core_->loads; }

void RendererHost::render_visible_top_only() { core_->visible_top_only = true; }

void RendererHost::preload() {
  core_->ensure_loaded([](Status) {});
}

void RendererHost::render(std::string markdown, Appearance appearance, const ContentFonts& fonts,
                          std::function<void(Result<double>)> done) {
  std::weak_ptr<Core> weak = core_;
  core_->ensure_loaded([weak, markdown = std::move(markdown), appearance, fonts,
                        done = std::move(done)](Status loaded) mutable {
    auto core = weak.lock();
    if (!core) return;
    if (!loaded) {
      done(std::move(loaded).take_error());
      return;
    }
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "markdown", g_variant_new_string(page_string(markdown).c_str()));
    g_variant_dict_insert_value(&arguments, "appearance", g_variant_new_string(appearance_name(appearance)));
    g_variant_dict_insert_value(&arguments, "textFont", g_variant_new_string(page_string(fonts.text_font).c_str()));
    g_variant_dict_insert_value(&arguments, "codeFont", g_variant_new_string(page_string(fonts.code_font).c_str()));
    // (Booleans cannot be passed to the page as arguments.)
    g_variant_dict_insert_value(&arguments, "scope", g_variant_new_string(core->visible_top_only ? "visible-top" : "whole"));
    core->call_script(kRenderBody, g_variant_dict_end(&arguments), [done = std::move(done)](Result<JSCValue*> value) {
      if (!value) {
        done(std::move(value).take_error());
        return;
      }
      JSCValue* result = *value;
      if (!jsc_value_is_object(result) || jsc_value_is_array(result) || jsc_value_is_function(result) ||
          !jsc_value_object_has_property(result, "contentHeight")) {
        done(host_error(RendererHostError::missing_render_api_result));
        return;
      }
      g_autoptr(JSCValue) height = jsc_value_object_get_property(result, "contentHeight");
      if (!jsc_value_is_number(height)) {
        done(host_error(RendererHostError::missing_render_api_result));
        return;
      }
      done(jsc_value_to_double(height));
    });
  });
}

void RendererHost::snapshot(int width, int height, std::function<void(Result<Surface>)> done) {
  const std::uint64_t id = core_->next_call++;
  core_->snapshots.emplace(id, std::move(done));
  struct Pending {
    std::weak_ptr<Core> core;
    std::uint64_t id;
    int width;
    int height;
  };
  auto* pending = new Pending{core_, id, width, height};
  webkit_web_view_get_snapshot(
      WEBKIT_WEB_VIEW(core_->web_view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
      core_->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        g_autoptr(GError) error = nullptr;
        cairo_surface_t* image = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        Surface owned(image, cairo_surface_destroy);
        auto core = pending->core.lock();
        if (!core) return;
        auto found = core->snapshots.find(pending->id);
        if (found == core->snapshots.end()) return;
        auto done = std::move(found->second);
        core->snapshots.erase(found);
        if (error != nullptr) {
          done(fail(error_text(error)));
          return;
        }
        if (!owned || cairo_surface_status(owned.get()) != CAIRO_STATUS_SUCCESS) {
          done(host_error(RendererHostError::invalid_snapshot_image));
          return;
        }
        // The region asked for, from the top-left corner; what the view did not paint stays clear.
        Surface region(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pending->width, pending->height),
                       cairo_surface_destroy);
        cairo_t* cr = cairo_create(region.get());
        cairo_set_source_surface(cr, owned.get(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        if (cairo_surface_status(region.get()) != CAIRO_STATUS_SUCCESS) {
          done(host_error(RendererHostError::invalid_snapshot_image));
          return;
        }
        done(std::move(region));
      },
      pending);
}

}  // namespace orvex::quicklook
