/*
 * Shows Markdown in an offscreen-capable WebKit view by loading one HTML shell, running the
 * renderer script in it and calling the page's render function, then reports the content height or
 * takes a snapshot. Every render first passes through ensure_loaded, which starts the page load or
 * joins one under way. Script calls and snapshots wait in maps under an id until WebKit answers or
 * the web process dies, whichever comes first. Callbacks hold the shared Core weakly, so once the
 * host is destroyed the pending `done` functions are dropped without being called. Local images
 * reach the page through a URI scheme answered on worker threads.
 */
#include "renderer_host.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "common/file_io.hpp"
#include "common/utf8.hpp"
#include "note_image.hpp"
#include "shell/rendering_without_gpu.hpp"

namespace orvex::quicklook {
namespace {

// Both tags must stand in quicklook.html byte for byte, down to the space before "/>";
// load_page_resources fails with shell_template_mismatch otherwise.
constexpr std::string_view kStylesheetTag = R"(<link rel="stylesheet" href="./quicklook.css" />)";
constexpr std::string_view kScriptTag = R"(<script src="./renderer.js"></script>)";

// Runs as the body of an async function with the named arguments markdown, appearance, textFont,
// codeFont, scope ("visible-top": the page may leave what lies below the view unfinished) and
// documentFolder (where the note's relative image paths start; empty when unknown).
// A failure inside the page shows its text in the root element instead of failing.
constexpr const char* kRenderBody = R"JS(
try {
  const renderer = window.OrvexQuickLookRenderer;
  if (!renderer) throw new Error("Quick Look renderer not initialized");
  return await renderer.renderMarkdownDocument(markdown, appearance, textFont, codeFont, { visibleTopOnly: scope === "visible-top", documentFolder });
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

// `name` goes into the message without its folder. The UTF-8 check matters because the text is
// later passed to WebKit as C strings that must be valid UTF-8.
Result<std::string> read_text_resource(const std::string& folder, const char* name) {
  auto bytes = read_file_bytes(join_path(folder, name));
  if (!bytes) return fail(std::string("failed to read ") + name + ": " + bytes.error());
  if (!is_valid_utf8(*bytes)) return fail(std::string("failed to read ") + name + ": not valid UTF-8 text");
  return std::move(*bytes);
}

// Text handed to the page as a string argument: valid UTF-8 without NUL characters.
std::string page_string(std::string_view text) {
  // GVariant strings must be valid UTF-8 and end at the first NUL, so a NUL left inside would cut
  // off the rest of the note. Each one becomes U+FFFD, which takes three bytes in place of one;
  // the 16 spare bytes reserved below cover eight of them before the string has to grow.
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

// Answers a request of the page for one of the note's images. The file is checked and read on a
// worker thread, so a slow disk never stalls the view; a refused or missing file fails the
// request, which the page shows as a broken image.
void answer_note_image(WebKitURISchemeRequest* request) {
  // The task keeps the request alive until its completion callback has run. That callback runs in
  // the main context the task was created in, so the request is only answered there, while the
  // thread function further down touches nothing but its copy of the URI.
  GTask* task = g_task_new(request, nullptr,
                           [](GObject* source, GAsyncResult* result, gpointer) {
                             auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
                             g_autoptr(GError) error = nullptr;
                             auto* image = static_cast<NoteImage*>(g_task_propagate_pointer(G_TASK(result), &error));
                             if (image == nullptr) {
                               webkit_uri_scheme_request_finish_error(request, error);
                               return;
                             }
                             const auto size = static_cast<gint64>(image->bytes.size());
                             const std::string type = image->mime_type;
                             // The GBytes borrows the image's buffer instead of copying it and
                             // takes over the whole NoteImage, which is deleted when the last
                             // reference to the bytes goes. From here on `image` must not be
                             // deleted by hand.
                             g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
                                 image->bytes.data(), image->bytes.size(),
                                 [](gpointer data) { delete static_cast<NoteImage*>(data); }, image);
                             g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
                             webkit_uri_scheme_request_finish(request, stream, size, type.c_str());
                           },
                           nullptr);
  // The URI is copied on the calling thread, so the worker needs no access to the WebKit object;
  // the task frees the copy.
  g_task_set_task_data(task, g_strdup(webkit_uri_scheme_request_get_uri(request)), g_free);
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    // Preset failure: if read_note_image throws, the empty catch leaves this value standing, and
    // no exception leaves the worker thread.
    Result<NoteImage> image = fail("out of memory");
    try {
      image = read_note_image(static_cast<const char*>(data));
    } catch (...) {
    }
    if (!image) {
      // The text must match the message of read_note_image exactly. Every other failure, such as a
      // wrong type or an oversized file, is reported to the page as permission denied.
      const bool missing = image.error() == "file not found";
      g_task_return_new_error(task, G_IO_ERROR, missing ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_PERMISSION_DENIED, "%s",
                              image.error().c_str());
      return;
    }
    // The deleter is used only if the result is never collected; otherwise the completion callback
    // becomes the owner.
    g_task_return_pointer(task, new NoteImage(std::move(*image)),
                          [](gpointer data) { delete static_cast<NoteImage*>(data); });
  });
  // Drops the creator's reference; the running thread holds its own.
  g_object_unref(task);
}

// The web context of every host in the process: one network process, and nothing of a render
// kept (no cookies, storage or caches written to the user's home). Pages are shown once each.
WebKitWebContext* page_context() {
  // Made on the first call and kept for the life of the process, so the image scheme is registered
  // exactly once on it.
  static WebKitWebContext* const context = [] {
    WebKitWebContext* made = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(
        made, kNoteImageScheme, [](WebKitURISchemeRequest* request, gpointer) { answer_note_image(request); }, nullptr,
        nullptr);
    return made;
  }();
  return context;
}

// The page's part scripts ("parts/<name>.js") that a render result asks for, of the known ones.
std::vector<std::string> missing_parts(JSCValue* result) {
  // The page's answer is checked at each step, and anything of an unexpected shape gives fewer
  // parts, not an error. Names become file names in run_parts, so only the two listed below pass,
  // each once: ["math", "math", "../x"] gives just "math".
  std::vector<std::string> parts;
  if (!jsc_value_is_object(result) || !jsc_value_object_has_property(result, "missingParts")) return parts;
  g_autoptr(JSCValue) list = jsc_value_object_get_property(result, "missingParts");
  if (!jsc_value_is_array(list)) return parts;
  g_autoptr(JSCValue) length = jsc_value_object_get_property(list, "length");
  // At most eight entries are looked at, however long the list claims to be; a negative length
  // skips the loop.
  const int count = jsc_value_is_number(length) ? std::min(jsc_value_to_int32(length), 8) : 0;
  for (int i = 0; i < count; ++i) {
    g_autoptr(JSCValue) item = jsc_value_object_get_property_at_index(list, static_cast<guint>(i));
    if (!jsc_value_is_string(item)) continue;
    g_autofree char* name = jsc_value_to_string(item);
    for (const char* known : {"math", "diagrams"}) {
      if (g_strcmp0(name, known) == 0 && std::ranges::find(parts, known) == parts.end()) parts.emplace_back(known);
    }
  }
  return parts;
}

// The content height of the page's answer to a render, or why there is none.
Result<double> render_result(Result<JSCValue*> value) {
  if (!value) return std::move(value).take_error();
  JSCValue* result = *value;
  // Arrays and functions are objects to JavaScriptCore too, so they are ruled out by name. An
  // error caught inside kRenderBody still passes as a success, with the height of 120 that its
  // catch block returns.
  if (!jsc_value_is_object(result) || jsc_value_is_array(result) || jsc_value_is_function(result) ||
      !jsc_value_object_has_property(result, "contentHeight")) {
    return host_error(RendererHostError::missing_render_api_result);
  }
  g_autoptr(JSCValue) height = jsc_value_object_get_property(result, "contentHeight");
  if (!jsc_value_is_number(height)) return host_error(RendererHostError::missing_render_api_result);
  return jsc_value_to_double(height);
}

// Copes with a missing error or message, so a failure always carries some text.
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
  // Reached only by a value outside the enumerators; the switch has no default, which lets the
  // compiler point out a new enumerator without a text.
  return "";
}

Error host_error(RendererHostError error) { return Error{describe(error)}; }

Result<PageResources> load_page_resources(const std::string& folder) {
  // Presence is checked for all three files before any is read, so an absent file gives the one
  // missing_shell_html error, while a file that exists but cannot be read gives its own message.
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
  // The stylesheet is put into the page itself, so showing the shell needs no further file for it.
  shell.replace(link, kStylesheetTag.size(), "<style>" + *css + "</style>");
  const auto script = shell.find(kScriptTag);
  if (script == std::string::npos) return host_error(RendererHostError::shell_template_mismatch);
  // The script is taken out of the page and returned beside it. Core runs it after the load
  // through call_script, whose answer tells when the script is done or why it failed.
  shell.erase(script, kScriptTag.size());
  return PageResources{std::move(shell), std::move(*js)};
}

// The host's state, shared with the callbacks of calls in flight through weak references, so a
// callback that arrives after the host is gone does nothing.
struct RendererHost::Core : std::enable_shared_from_this<RendererHost::Core> {
  // A load goes from fresh through loading (HTML under way) and running_script (renderer script
  // under way) to ready. A failure in either step, or the death of the web process at any time,
  // leads back to fresh, from where the next ensure_loaded starts over.
  enum class Phase { fresh, loading, running_script, ready };

  GtkWidget* web_view = nullptr;
  PageResources page;
  std::string base_uri;
  // Shared by all script calls and snapshots, so the destructor can cancel them together.
  GCancellable* cancellable = g_cancellable_new();
  Phase phase = Phase::fresh;
  bool visible_top_only = false;
  std::string document_folder;
  std::string resource_folder;
  unsigned generation = 0;  // advances with every page load, so late answers of an older load are dropped
  int loads = 0;
  // Callers waiting for the current load; settle_load or the end of the web process empties the
  // list.
  std::vector<std::function<void(Status)>> load_waiters;
  // Counts for both maps below, so an id is never used twice within a host.
  std::uint64_t next_call = 1;
  std::map<std::uint64_t, std::function<void(Result<JSCValue*>)>> calls;  // script calls in flight
  std::map<std::uint64_t, std::function<void(Result<Surface>)>> snapshots;

  ~Core() {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (web_view != nullptr) {
      // The signal handlers hold a plain pointer to this Core, and the view can outlive it when a
      // container still has a reference. They must be gone before the memory is.
      g_signal_handlers_disconnect_by_data(web_view, this);
      g_object_unref(web_view);
    }
  }

  // Ends the current load for all who wait on it. The phase is set and the list moved out before
  // the first waiter runs, because a waiter may call ensure_loaded again: after a success it is
  // served at once, after a failure it starts a new load with a list of its own.
  void settle_load(const Status& status) {
    phase = status ? Phase::ready : Phase::fresh;
    auto waiters = std::move(load_waiters);
    load_waiters.clear();
    for (auto& waiter : waiters) waiter(status);
  }

  // `done` may run before this returns, when the page is ready, or later from the main loop;
  // callers must cope with both.
  void ensure_loaded(std::function<void(Status)> done) {
    if (phase == Phase::ready) {
      done(Status{});
      return;
    }
    load_waiters.push_back(std::move(done));
    // Holds for loading and running_script alike. Two renders asked for in a row therefore cause
    // one page load and are both served when it settles.
    if (phase != Phase::fresh) return;  // joins the load under way
    phase = Phase::loading;
    ++generation;
    ++loads;
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(web_view), page.shell_html.c_str(), base_uri.c_str());
  }

  // Runs `body` as an async function in the page's world; `done` gets the value or the error.
  void call_script(const char* body, GVariant* arguments, std::function<void(Result<JSCValue*>)> done) {
    const std::uint64_t id = next_call++;
    // Registered before WebKit is called, so the entry is there for whichever ends the call first:
    // the answer below or on_web_process_terminated.
    calls.emplace(id, std::move(done));
    struct Pending {
      std::weak_ptr<Core> core;
      std::uint64_t id;
    };
    // Owned by the WebKit call; the callback takes it back into a unique_ptr first of all, so it
    // is freed on every way out.
    auto* pending = new Pending{weak_from_this(), id};
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(web_view), body, -1, arguments, nullptr, nullptr, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          g_autoptr(GError) error = nullptr;
          // The value is released when this callback returns, so `done` must use it at once or
          // take a reference of its own.
          g_autoptr(JSCValue) value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          auto core = pending->core.lock();
          if (!core) return;
          auto found = core->calls.find(pending->id);
          if (found == core->calls.end()) return;  // already failed (the web process died)
          // Moved out and erased before it is called: `done` often starts another script call,
          // which adds to the same map.
          auto done = std::move(found->second);
          core->calls.erase(found);
          if (value == nullptr) done(fail(error_text(error)));
          else done(value);
        },
        pending);
  }

  // The script runs as the body of an async function, so its top-level declarations stay local to
  // that function. kRenderBody finds the renderer only if the script puts it on `window`.
  void run_renderer_script() {
    phase = Phase::running_script;
    const unsigned load = generation;
    call_script(page.renderer_js.c_str(), nullptr, [this, load](Result<JSCValue*> outcome) {
      // Drops an answer that no longer belongs to the current load. When the web process dies, the
      // generation has moved on and the phase has changed before this is called, so the waiters
      // are not settled a second time. The plain `this` holds because the function is stored in
      // this Core's own map and called through it.
      if (load != generation || phase != Phase::running_script) return;
      if (!outcome) settle_load(std::move(outcome).take_error());
      else settle_load(Status{});
    });
  }

  void on_load_changed(WebKitLoadEvent event) {
    // WebKit also reports FINISHED after a failed load; by then settle_load has left the loading
    // phase, and the renderer script is not run.
    if (event == WEBKIT_LOAD_FINISHED && phase == Phase::loading) run_renderer_script();
  }

  void on_load_failed(const GError* error) {
    // Only a failure of the page's own load counts; one reported in another phase has no waiters
    // to tell.
    if (phase == Phase::loading) settle_load(fail(error_text(error)));
  }

  // WebKit gives no useful answer for work the dead process had in hand, so everything pending is
  // failed here. All three containers are emptied before any callback runs: a callback may start a
  // new render, whose fresh entries must neither be failed with the old ones nor disturb the
  // loops.
  void on_web_process_terminated() {
    const Error terminated{kWebProcessTerminated};
    // In the ready phase no load is open, and the next ensure_loaded advances the number anyway.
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

  // One render request, shared by its first pass and the possible second one, so the text and
  // `done` live until the last answer.
  struct RenderCall {
    std::string markdown;
    Appearance appearance;
    ContentFonts fonts;
    bool parts_ran;  // the page's missing parts have been run once for this call
    std::function<void(Result<double>)> done;
  };

  // The scope and the document folder are read from the host when the page is called, not when the
  // render was asked for. A change made while the page still loads therefore applies to renders
  // already waiting.
  GVariant* render_arguments(const RenderCall& call) const {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "markdown", g_variant_new_string(page_string(call.markdown).c_str()));
    g_variant_dict_insert_value(&arguments, "appearance", g_variant_new_string(appearance_name(call.appearance)));
    g_variant_dict_insert_value(&arguments, "textFont", g_variant_new_string(page_string(call.fonts.text_font).c_str()));
    g_variant_dict_insert_value(&arguments, "codeFont", g_variant_new_string(page_string(call.fonts.code_font).c_str()));
    // (Booleans cannot be passed to the page as arguments.)
    g_variant_dict_insert_value(&arguments, "scope", g_variant_new_string(visible_top_only ? "visible-top" : "whole"));
    g_variant_dict_insert_value(&arguments, "documentFolder", g_variant_new_string(page_string(document_folder).c_str()));
    return g_variant_dict_end(&arguments);
  }

  // Calls the page's render function. When the page answers that it needs parts whose scripts have
  // not run, runs them and renders once more.
  void render_once(std::shared_ptr<RenderCall> call) {
    // The callback holds the host weakly, since it is stored in the host's own map; a strong
    // pointer there would keep the Core alive through itself.
    call_script(kRenderBody, render_arguments(*call), [weak = weak_from_this(), call](Result<JSCValue*> value) {
      auto core = weak.lock();
      if (!core) return;
      if (value && !call->parts_ran) {
        auto parts = missing_parts(*value);
        if (!parts.empty()) {
          // Set before the parts run, which limits a request to two passes: if the second answer
          // still names missing parts, its height is taken as it is.
          call->parts_ran = true;
          core->run_parts(std::move(parts), [weak, call](Status ran) {
            auto core = weak.lock();
            if (!core) return;
            if (!ran) call->done(std::move(ran).take_error());
            else core->render_once(call);
          });
          return;
        }
      }
      call->done(render_result(std::move(value)));
    });
  }

  // Runs the part scripts one after the other, then `then`. A part that cannot be read or whose
  // script fails is passed over (the page then shows its placeholders); a web process that dies
  // fails the whole render.
  void run_parts(std::vector<std::string> parts, std::function<void(Status)> then) {
    if (parts.empty()) return then(Status{});
    // Parts are taken from the back, so "math", "diagrams" runs diagrams first. The order must not
    // matter to the scripts.
    const std::string name = std::move(parts.back());
    parts.pop_back();
    auto script = read_text_resource(join_path(resource_folder, "parts"), (name + ".js").c_str());
    // An unreadable part goes straight on to the next; the list has already lost it, so the
    // recursion ends.
    if (!script) return run_parts(std::move(parts), std::move(then));
    call_script(script->c_str(), nullptr,
                [weak = weak_from_this(), parts = std::move(parts), then = std::move(then)](Result<JSCValue*> ran) mutable {
                  auto core = weak.lock();
                  if (!core) return;
                  // Told apart by its message alone. Going on would start scripts in a new process
                  // whose page is empty, without the shell or the renderer.
                  if (!ran && ran.error() == kWebProcessTerminated) return then(Status(fail(kWebProcessTerminated)));
                  core->run_parts(std::move(parts), std::move(then));
                });
  }

  // Only the page's own load may navigate the view: a link in a note leads nowhere from here.
  bool allow_navigation(WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // load_html shows up here as a navigation of type OTHER to the base URI. A clicked link has
    // another type, and a redirect by script after the load fails on the phase.
    return phase == Phase::loading && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
           uri != nullptr && base_uri == uri;
  }
};

RendererHost::RendererHost(std::shared_ptr<Core> core) : core_(std::move(core)) {}

RendererHost::~RendererHost() = default;

// The resources are read before any widget exists, so a missing or mismatched file fails without a
// view being made. GTK must already be initialised.
Result<std::unique_ptr<RendererHost>> RendererHost::create(const std::string& resource_folder, int width, int height) {
  auto page = load_page_resources(resource_folder);
  if (!page) return std::move(page).take_error();
  auto core = std::make_shared<Core>();
  core->page = std::move(*page);
  core->resource_folder = resource_folder;
  g_autofree char* uri = g_filename_to_uri(resource_folder.c_str(), nullptr, nullptr);
  core->base_uri = uri != nullptr ? std::string(uri) + "/" : "file:///";

  WebKitSettings* settings = webkit_settings_new_with_settings("enable-javascript", TRUE, "enable-developer-extras",
                                                               FALSE, "enable-write-console-messages-to-stdout",
                                                               FALSE, nullptr);
  orvex::shell::apply_rendering_policy(settings);  // without a GPU: no GL for compositing or canvases
  // A new widget starts with a floating reference; sinking it makes the Core a real owner, and
  // ~Core gives that reference back.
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
                     // Responses get WebKit's default treatment. Of the other decisions only the
                     // page's own load is let through, so requests for a new window are turned
                     // down along with links.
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

// Counts loads begun, failed ones included; a value above one means that the page had to be loaded
// again.
int RendererHost::page_loads() const { return core_->loads; }

void RendererHost::render_visible_top_only() { core_->visible_top_only = true; }

void RendererHost::set_document_folder(std::string folder) { core_->document_folder = std::move(folder); }

void RendererHost::preload() {
  // The outcome is dropped: a later render joins this load, finds the page ready, or starts a new
  // load if this one failed.
  core_->ensure_loaded([](Status) {});
}

void RendererHost::render(std::string markdown, Appearance appearance, const ContentFonts& fonts,
                          std::function<void(Result<double>)> done) {
  auto call = std::make_shared<Core::RenderCall>(Core::RenderCall{std::move(markdown), appearance, fonts, false, std::move(done)});
  // Weak, because the waiter is stored inside the Core itself while the page loads, and a strong
  // pointer would form a cycle.
  std::weak_ptr<Core> weak = core_;
  core_->ensure_loaded([weak, call](Status loaded) {
    auto core = weak.lock();
    if (!core) return;
    if (!loaded) {
      call->done(std::move(loaded).take_error());
      return;
    }
    core->render_once(call);
  });
}

// Captures what the view shows at the moment and loads nothing itself, so it belongs after a
// render has reported its height.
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
        // Takes ownership before the first early return, so an image that arrives after the host
        // is gone is still released.
        Surface owned(image, cairo_surface_destroy);
        auto core = pending->core.lock();
        if (!core) return;
        auto found = core->snapshots.find(pending->id);
        // The end of the web process has already answered this request.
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
        // A new image surface starts fully transparent. With 256 by 256 asked for, a captured
        // image of 200 by 300 at scale 1 fills the left 200 columns, loses its lowest 44 rows and
        // leaves 56 columns clear.
        cairo_t* cr = cairo_create(region.get());
        cairo_set_source_surface(cr, owned.get(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Cairo reports a failed creation through the surface's status, not a null pointer, and
        // drawing on such a surface does nothing. One check at the end therefore also covers a
        // size that cairo refuses.
        if (cairo_surface_status(region.get()) != CAIRO_STATUS_SUCCESS) {
          done(host_error(RendererHostError::invalid_snapshot_image));
          return;
        }
        done(std::move(region));
      },
      pending);
}

}  // namespace orvex::quicklook
