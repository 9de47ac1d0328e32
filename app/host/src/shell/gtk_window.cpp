// Windows and their web views.
#include <algorithm>
#include <cstdio>
#include <string>

#include "config/capability.hpp"
#include "shell/call_message.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk_downloads.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace orvex::shell {
namespace {

// Opens the program's GTK windows, each holding one WebKitGTK view, and keeps those views on the
// program's own pages. GtkShell::build_window makes a WindowRecord, create_view hangs the view's
// signal handlers on it, and the record stays in windows_ until on_destroy detaches the handlers
// and reports the window gone. Calls from the page come through the injected bridge script to
// on_script_message and on to handle_message. Events go the other way through deliver, which sends
// them if the page has registered a listener. A record must keep its address while handlers are
// connected, since they hold a raw pointer to it.
constexpr std::string_view kOrigin = "orvex-app://localhost/";
constexpr const char* kStartPage = "orvex-app://localhost/index.html";

// Channels run from 0 to 255 and alpha is dropped: 12, 171, 255 gives "#0cabff". That is seven
// characters and the terminator, well inside the buffer.
std::string css_color(const Rgba& c) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
  return buffer;
}

// Every handler that calls this was connected with a WindowRecord as its user data. The pointer
// holds until on_destroy disconnects them.
WindowRecord* record_of(gpointer data) { return static_cast<WindowRecord*>(data); }

// about:blank is not among them: a new frame starts blank without navigating there, so only a
// top frame would be sent to it, and the top frame would leave the page (and its unsaved text).
bool allowed_navigation(const config::PageRules& rules, std::string_view uri) {
  // kOrigin ends with the slash after the host, so a longer host name that merely begins with
  // "localhost" does not match.
  if (uri.starts_with(kOrigin) || uri == "about:srcdoc") return true;
  return std::any_of(rules.frame_url_prefixes.begin(), rules.frame_url_prefixes.end(),
                     [&](const std::string& prefix) { return uri.starts_with(prefix); });
}

// Only the response tells the top frame from sub-frames: the top frame shows nothing but the
// program's pages, and the program's pages never show inside a frame (where they could reach the
// top frame's bridge). A refused response leaves the frame on the page it had.
gboolean decide_response(WebKitPolicyDecision* decision) {
  // The cast holds because decide_policy calls this for response decisions alone.
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  const char* raw = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  const bool own_page = raw != nullptr && std::string_view(raw).starts_with(kOrigin);
  // The two flags agree in the cases that may go on: the program's page in the top frame (both
  // true) or another page in a sub-frame (both false). FALSE then leaves the decision to WebKit's
  // default. When they differ, the load is refused below.
  if (webkit_response_policy_decision_is_main_frame_main_resource(response) == own_page) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Sorts a request in a fixed order: responses, the page's own downloads, allowed navigations, and
// then everything else, which is refused. TRUE means the decision was settled here, FALSE that
// WebKit carries on with it. Requests for a new window match neither navigation branch, so they
// end in the refusal.
gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decide_response(decision);
  WindowRecord* record = record_of(data);
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  // This borrows the request's text, which is why open_url is given a copy of its own.
  const std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Both tests are needed: a link followed without a user gesture does not count as the user's, so
  // it cannot open the browser.
  const bool user_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                         webkit_navigation_action_is_user_gesture(action);
  // The check cannot tell the top frame from sub-frames (the response check can), and a top
  // frame that leaves the program's page is reloaded (losing the page's state). Sub-frames load
  // their srcdoc and player pages by themselves, so a link the user follows may only lead to
  // the program's own pages; any other link opens outside or not at all.
  // A blob of the page's own making (a canvas export) is only ever downloaded, never shown.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_download_uri(uri)) {
    // Must come before the refusal below, which would otherwise swallow the export.
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  const bool own_page = uri.starts_with(kOrigin);
  // Take a player address that matches one of the frame prefixes. Loaded by the frame itself,
  // user_link is false and it goes ahead. Clicked by the user, it is neither own_page nor free of
  // user_link, so it falls through and is offered to the browser.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && allowed_navigation(record->shell->context().pages, uri) &&
      (own_page || !user_link)) {
    return FALSE;
  }
  // Everything else stays out of the program's views; a link the user clicked opens in the browser.
  webkit_policy_decision_ignore(decision);
  // The result is dropped on purpose: the view has already stayed on its page, whether or not the
  // link could be opened.
  if (user_link && config::opener_url_allowed(uri)) (void)record->shell->open_url(std::string(uri));
  return TRUE;
}

// A decision that failed refuses the load.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // decide_policy answers TRUE (1) or FALSE (0), so -1 cannot be mistaken for a real decision.
  constexpr gboolean kFailed = -1;
  const gboolean decided = guarded("decide-policy", kFailed, [&] { return decide_policy(decision, type, data); });
  if (decided != kFailed) return decided;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Prints "<name> <epoch ms>" on standard error for the start-up benchmark.
void print_probe(const char* name) {
  // g_get_real_time counts microseconds, so 1700000000123456 prints as 1700000000123.
  std::fprintf(stderr, "%s %lld\n", name, static_cast<long long>(g_get_real_time() / 1000));
  std::fflush(stderr);
}

// A page script that resolves once `condition` holds (checked every `every_ms`) and the page has
// painted twice since; `then` follows in the same script.
std::string after_paint_of(const char* condition, int every_ms, const char* then) {
  // The first animation callback runs just before the frame with the new content is painted, the
  // second before the frame after it, so by then the content has been drawn. `condition` is pasted
  // in as the test of a ?: without brackets, so it must be a single expression that binds tighter
  // than that operator. The leading await works because WebKit runs the text as the body of an
  // async function.
  return std::string("await new Promise((done) => { const check = () => ") + condition +
         " ? requestAnimationFrame(() => requestAnimationFrame(done)) : setTimeout(check, " + std::to_string(every_ms) +
         "); check(); }); " + then;
}

// Prints `name` once `condition` holds in the page and has been painted.
void probe_when(WebKitWebView* view, const char* condition, int every_ms, const char* name) {
  const std::string script = after_paint_of(condition, every_ms, "return true;");
  // `name` travels as the callback's user data without being copied, so it has to outlive the
  // script; the callers pass string literals.
  webkit_web_view_call_async_javascript_function(
      view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject*, GAsyncResult*, gpointer probe) { print_probe(static_cast<const char*>(probe)); },
      const_cast<char*>(name));
}

// Waits until the page has rendered into its root element and painted twice, then prints
// ORVEX_FIRST_PAINT; with ORVEX_BENCH_NOTE_TEXT set, also waits until that text of the note is in
// the page and painted, then prints ORVEX_NOTE_VISIBLE (the text is passed as an argument), and
// ORVEX_EDITOR_READY once the editor has taken over from the note's preview.
void report_first_paint(WebKitWebView* view) {
  // One flag for the whole process: the first page to finish loading is measured, and later
  // windows and reloads print nothing. It is set before the scripts start, so a second load event
  // cannot start them twice.
  static bool reported = false;
  if (reported) return;
  reported = true;
  // A missing root element gives undefined and an empty one gives 0; both count as not rendered
  // yet, so the script keeps checking.
  probe_when(view, "document.getElementById('root')?.childElementCount", 2, "ORVEX_FIRST_PAINT");
  const char* note_text = g_getenv("ORVEX_BENCH_NOTE_TEXT");
  // An empty text has to stop here as well, because includes('') is true for any page and would
  // report the note at once.
  if (note_text == nullptr || *note_text == '\0') return;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // The key is the name under which the script sees the value, so it must stay the same as the
  // `text` in the condition below.
  g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_string(note_text));
  // Answers the page's own start-up moments too (epoch ms): its navigation timing and its marks.
  const std::string moments_script = after_paint_of(
      "(document.body?.innerText ?? '').includes(text)", 5,
      "const origin = performance.timeOrigin, at = (t) => Math.round(origin + t);"
      " const nav = performance.getEntriesByType('navigation')[0];"
      " const moments = { 'page-time-origin': Math.round(origin) };"
      " if (nav) Object.assign(moments, { 'page-response-end': at(nav.responseEnd),"
      " 'page-dom-interactive': at(nav.domInteractive), 'page-load-event': at(nav.loadEventStart) });"
      " for (const mark of performance.getEntriesByType('mark'))"
      " if (mark.name.startsWith('orvex:')) moments[mark.name.slice(6)] = at(mark.startTime);"
      " return JSON.stringify(moments);");
  // In the script, `at` turns a time counted from the page's time origin into epoch time: an
  // origin of 1000000.4 and a mark at 250.3 give 1000251. slice(6) cuts the "orvex:" prefix, so a
  // mark "orvex:ready" is reported as "ready".
  webkit_web_view_call_async_javascript_function(
      view, moments_script.c_str(), -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        // Printed before the answer is unpacked, so that work is not counted in the measured time.
        print_probe("ORVEX_NOTE_VISIBLE");
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        // Null means the script failed or its page went away; there are then no moments to print
        // and nothing to release.
        if (value == nullptr) return;
        if (jsc_value_is_string(value)) {
          g_autofree char* moments = jsc_value_to_string(value);
          std::fprintf(stderr, "ORVEX_PAGE_MOMENTS %s\n", moments);
          std::fflush(stderr);
        }
        g_object_unref(value);
      },
      nullptr);
  // The editor in place of the note's preview: the program is started and typing goes to the note.
  probe_when(view, "document.querySelector('.editor-cm-layer--ready .cm-editor')", 5, "ORVEX_EDITOR_READY");
}

// Follows a page load through its stages. The commit is the point where the new document replaces
// the old one, so state tied to the old page is dropped there, and there the address that really
// loaded is checked.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  guarded("load-changed", [&] {
    WindowRecord* record = record_of(data);
    if (event == WEBKIT_LOAD_FINISHED && record->shell->options().report_first_paint) report_first_paint(view);
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) watch_first_frame_hand_over(*record);
    // The rest belongs to the commit alone. Clearing the listeners again when the load finishes
    // would drop those the new page registered while it was loading.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (record->shell->options().report_first_paint) print_probe("ORVEX_PAGE_COMMITTED");
    // A new page registers its listeners anew.
    record->listeners.clear();
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || !std::string_view(uri).starts_with(kOrigin)) {
      // The top frame never shows anything but the program's own pages.
      webkit_web_view_stop_loading(view);
      // The start page commits in its turn and passes this check, so the redirect does not loop.
      webkit_web_view_load_uri(view, kStartPage);
    }
  });
}

// A top frame that could not or may not leave the program's page stays on it: no error page
// takes the page's place (and its unsaved text with it).
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
  // TRUE keeps WebKit's error page away, FALSE lets it show. For one of the program's own pages it
  // may show, and the host-drawn first frame is removed first so that it does not cover the error.
  // A null address counts as foreign.
  const bool own_page = uri != nullptr && std::string_view(uri).starts_with(kOrigin);
  if (own_page) guarded("load-failed", [&] { hand_over_first_frame(*record_of(data), "the page failed to load"); });
  return !own_page;
}

// Null refuses the new view, so a script's window.open cannot make a window; windows come from
// build_window, which gives them a record and a bridge.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  guarded("web-process-terminated", [&] { hand_over_first_frame(*record_of(data), "the web process ended"); });
  webkit_web_view_reload(view);
}

// Remembers the press because the page's request to drag the window arrives later as a script
// message, when the GTK event is gone. Double and triple clicks have other event types and are
// skipped. FALSE lets the page see the press too.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  WindowRecord* record = record_of(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    record->have_press = true;
    record->press_button = event->button;
    record->press_root_x = static_cast<gint>(event->x_root);
    record->press_root_y = static_cast<gint>(event->y_root);
    record->press_time = event->time;
  }
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  // After the release a late request finds no press, and start_dragging refuses it instead of
  // moving a window nobody holds.
  if (event->button == GDK_BUTTON_PRIMARY) record_of(data)->have_press = false;
  return FALSE;
}

// Files dragged in from other programs go to the page as "shell://drag-drop"
// events (enter, over, drop, leave) with their local paths, instead of letting
// the web view load or insert them. Drags that start inside the program, and
// windows whose page does not listen, keep the web view's own handling.
constexpr const char* kDragDropEvent = "shell://drag-drop";

// Asks whether the drag's source offers any of GTK's URI formats; GDK_NONE means that it offers
// none. The list exists just for this question and is released before the answer.
bool carries_uri_list(GtkWidget* widget, GdkDragContext* context) {
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  const GdkAtom found = gtk_drag_dest_find_target(widget, context, targets);
  gtk_target_list_unref(targets);
  return found != GDK_NONE;
}

// GTK knows the source widget for drags begun in this process and gives null for those from other
// programs.
bool handles_file_drag(WindowRecord* record, GtkWidget* widget, GdkDragContext* context) {
  return record->listens(kDragDropEvent) && gtk_drag_get_source_widget(context) == nullptr &&
         carries_uri_list(widget, context);
}

// Gives for example {"type":"over","paths":[],"position":{"x":10,"y":20}}, with the position in
// the view's own coordinates.
Json drag_payload(const char* type, const std::vector<std::string>& paths, gint x, gint y) {
  return Json{{"type", type}, {"paths", paths}, {"position", Json{{"x", x}, {"y", y}}}};
}

// Starts and tracks a file drag. The first motion makes the drag active and asks for its paths,
// and "over" is held back until "enter" has gone out, so the page sees them in that order. TRUE
// claims the motion before the web view's own handler runs; FALSE leaves it to that handler.
gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  return guarded("drag-motion", FALSE, [&]() -> gboolean {
    WindowRecord* record = record_of(data);
    // A drag is judged on its first motion; once active, it stays with this code until a leave or
    // a drop ends it.
    if (!record->drag.active && !handles_file_drag(record, widget, context)) return FALSE;
    // The source needs an answer to each motion to know that a drop would be accepted here, as a
    // copy.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    record->drag.x = x;
    record->drag.y = y;
    if (!record->drag.active) {
      // Set before the paths are requested, because on_drag_data_received ignores data for a drag
      // that is not active.
      record->drag = WindowRecord::FileDrag{true, false, false, x, y};
      // The paths arrive in drag-data-received, which then announces the drag.
      gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    } else if (record->drag.announced) {
      record->shell->deliver(*record, kDragDropEvent, drag_payload("over", {}, x, y));
    }
    return TRUE;
  });
}

// GTK sends drag-leave just before drag-drop as well as when the pointer really leaves, and the
// two look the same here. The verdict is therefore put off until a drop has had its chance to set
// `dropping`. The signal is stopped because the web view was not shown this drag's motions either.
void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  guarded("drag-leave", [&] {
    WindowRecord* record = record_of(data);
    if (!record->drag.active) return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // Only a leave that no drop follows ends the drag.
    after_possible_drop(GTK_WIDGET(record->window), [record] {
      // By now the drop may already have been delivered, which cleared `active`, or may still be
      // waiting for its paths, which `dropping` shows. Neither is a leave.
      if (!record->drag.active || record->drag.dropping) return;
      if (record->drag.announced) {
        record->shell->deliver(*record, kDragDropEvent, drag_payload("leave", {}, record->drag.x, record->drag.y));
      }
      // Reset even when nothing was announced: the page gets no "leave" without an "enter", and
      // the next drag starts from a clean state.
      record->drag = WindowRecord::FileDrag{};
    });
  });
}

// Accepts the drop but does not deliver it yet: the paths are requested again, and
// on_drag_data_received sends "drop" and finishes the drag. Answering TRUE makes that
// gtk_drag_finish call this program's duty.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  return guarded("drag-drop", FALSE, [&]() -> gboolean {
    WindowRecord* record = record_of(data);
    if (!record->drag.active) return FALSE;
    record->drag.dropping = true;
    record->drag.x = x;
    record->drag.y = y;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  });
}

// Receives the paths for both requests, and `dropping` tells them apart: unset, they announce the
// drag with "enter"; set, they complete it with "drop". The position comes from the record, as
// last stored by the motion or drop handler.
void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                           guint, guint time, gpointer data) {
  guarded("drag-data-received", [&] {
    WindowRecord* record = record_of(data);
    if (!record->drag.active) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(selection)) {
      for (gchar** uri = uris; *uri != nullptr; ++uri) {
        g_autofree char* path = g_filename_from_uri(*uri, nullptr, nullptr);
        if (path != nullptr) paths.emplace_back(path);
      }
      g_strfreev(uris);
    }
    if (record->drag.dropping) {
      record->shell->deliver(*record, kDragDropEvent, drag_payload("drop", paths, record->drag.x, record->drag.y));
      // The drop counts as successful if at least one local path came with it. The FALSE says that
      // the source must not delete its files, since this is a copy.
      gtk_drag_finish(context, !paths.empty(), FALSE, time);
      // Cleared after the payload has read the stored position; the pending leave check then finds
      // no active drag.
      record->drag = WindowRecord::FileDrag{};
      return;
    }
    // From here on on_drag_motion reports "over".
    record->drag.announced = true;
    record->shell->deliver(*record, kDragDropEvent, drag_payload("enter", paths, record->drag.x, record->drag.y));
  });
}

// TRUE keeps the window open, FALSE lets GTK destroy it. A failure also answers TRUE, so an error
// does not cost the user an open page. close_window calls this directly with a null event, so the
// event must stay unused.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  return guarded("delete-event", TRUE, [&]() -> gboolean {
    WindowRecord* record = record_of(data);
    if (record->listens("shell://close-requested")) {
      record->shell->deliver(*record, "shell://close-requested", Json{{"reason", "close"}});
      return TRUE;  // the page decides, and destroys the window when it is done
    }
    return FALSE;
  });
}

// The first frame is taken down while the record is still whole. All handlers that carry the
// record are then disconnected before on_window_destroyed gets it, so no later signal from the
// window, view or content manager can reach a record that has been given up.
void on_destroy(GtkWidget*, gpointer data) {
  guarded("destroy", [&] {
    WindowRecord* record = record_of(data);
    hand_over_first_frame(*record, kWindowClosed);
    g_signal_handlers_disconnect_by_data(record->content, record);
    g_signal_handlers_disconnect_by_data(record->view, record);
    g_signal_handlers_disconnect_by_data(record->window, record);
    record->shell->on_window_destroyed(record);
  });
}

// Runs when focus is gained and when it is lost, but just the gain is noted. When the whole
// program loses focus, the last active label therefore still names the window used last.
void on_active_changed(GObject* window, GParamSpec*, gpointer data) {
  guarded("notify::is-active", [&] {
    WindowRecord* record = record_of(data);
    const bool focused = gtk_window_is_active(GTK_WINDOW(window));
    if (focused) record->shell->note_active_window(record->label);
    record->shell->deliver(*record, "shell://focus-changed", Json{{"focused", focused}});
  });
}

// TRUE tells WebKit that the message is taken and that the answer comes through `reply`, possibly
// after this handler has returned.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  return guarded("script message", TRUE, [&]() -> gboolean {
    WindowRecord* record = record_of(data);
    record->shell->handle_message(*record, value, reply);
    return TRUE;
  });
}

}  // namespace

// Builds the script that runs before the page's own. The secret lives in the closure and is sent
// with each call, but is not a property of the bridge object. Promise, JSON.stringify and the
// other built-ins are saved up front, so later changes by the page do not affect the checks that
// use them. Events that arrive before setEventSink are queued and replayed in order. Refused
// arguments resolve to an {ok:false} text, whereas a missing host handler rejects.
std::string bridge_script(const std::string& label, const std::string& secret) {
  // Both values go in as quoted literals, so a quote in a label cannot end the string early; the
  // label main becomes label="main".
  return "(function(){\"use strict\";var secret=" + json_script_text(Json(secret)) +
         ",label=" + json_script_text(Json(label)) +
         R"js(;
var handlers=window.webkit&&window.webkit.messageHandlers;
var handler=handlers&&handlers.orvex;
var sink=null,queue=[];
var P=Promise,stringify=JSON.stringify,AB=ArrayBuffer,isView=ArrayBuffer.isView,protoOf=Object.getPrototypeOf,isArray=Array.isArray;
function refuse(name,why){return P.resolve(stringify({ok:false,error:"invalid args for command `"+name+"`: "+why}));}
var ipc={
 label:label,
 invoke:function(cmd,args){
  if(!handler)return P.reject("the host bridge is not available");
  // Every call is answered exactly once: arguments that JSON cannot carry (a function, a
  // symbol, a cycle, a nesting too deep for the engine) are answered here, never sent.
  var name,text;
  try{name=String(cmd);}catch(e){return P.resolve(stringify({ok:false,error:"call refused: the command name is not text"}));}
  if(args instanceof AB||isView(args))return refuse(name,"raw bytes are not accepted, send a JSON object");
  // A DOM node, a map or a class instance would go as "{}": refused rather than run with nothing.
  if(typeof args==="object"&&args!==null&&!isArray(args)&&protoOf(args)!==Object.prototype&&protoOf(args)!==null){
   return refuse(name,"the arguments are not a plain JSON object");
  }
  try{text=stringify(args===undefined?{}:args);}catch(e){return refuse(name,"the arguments cannot be sent as JSON");}
  if(typeof text!=="string")return refuse(name,"the arguments cannot be sent as JSON");
  try{return handler.postMessage({cmd:name,args:text,secret:secret});}
  catch(e){return refuse(name,"the call could not be sent");}
 },
 setEventSink:function(fn){sink=fn;var pending=queue;queue=[];
  for(var i=0;i<pending.length;i++){try{fn(pending[i][0],pending[i][1]);}catch(e){console.error(e);}}},
 deliver:function(event,payload){
  if(sink){try{sink(event,payload);}catch(e){console.error(e);}}else{queue.push([event,payload]);}
 }
};
Object.defineProperty(window,"__ORVEX_IPC__",{value:Object.freeze(ipc),writable:false,configurable:false,enumerable:false});
// A frame written from text (srcdoc) never shares the page's origin, so no script in it can
// reach this bridge through `parent`: its sandbox loses "allow-same-origin" (and a frame without
// one gets an empty sandbox) before the frame's document is made.
function sandboxSrcdoc(frame){
 if(frame.localName!=="iframe"||!frame.hasAttribute("srcdoc"))return;
 var given=frame.getAttribute("sandbox"),kept=(given||"").split(/\s+/).filter(function(t){return t&&t.toLowerCase()!=="allow-same-origin";}).join(" ");
 if(given!==kept)frame.setAttribute("sandbox",kept);
}
new MutationObserver(function(records){
 for(var i=0;i<records.length;i++){
  var record=records[i];
  if(record.type==="attributes"){sandboxSrcdoc(record.target);continue;}
  for(var j=0;j<record.addedNodes.length;j++){
   var node=record.addedNodes[j];
   if(node.nodeType!==1)continue;
   sandboxSrcdoc(node);
   var inner=node.getElementsByTagName("iframe");
   for(var k=0;k<inner.length;k++)sandboxSrcdoc(inner[k]);
  }
 }
}).observe(document,{subtree:true,childList:true,attributes:true,attributeFilter:["srcdoc","sandbox"]});
})();)js";
}

// Makes the view and connects its signals without loading anything; build_window does that once
// the record is stored. The label and secret must already be set, since they are written into the
// bridge script here.
WebKitWebView* GtkShell::create_view(WindowRecord& record, const WindowSpec& spec) {
  record.content = webkit_user_content_manager_new();
  g_signal_connect(record.content, "script-message-with-reply-received::orvex", G_CALLBACK(on_script_message),
                   &record);
  // The name "orvex" has to agree in three places: here, in the signal detail above and in
  // webkit.messageHandlers.orvex in the bridge script. The signal is connected first, so that no
  // message can arrive without a receiver.
  webkit_user_content_manager_register_script_message_handler_with_reply(record.content, "orvex", nullptr);

  // Limits both scripts to the program's own scheme, so a foreign document in the top frame would
  // get neither the bridge nor the secret.
  const char* allow[] = {"orvex-app://*/*", nullptr};
  const std::string bridge = bridge_script(record.label, record.secret);
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(record.content, script);
  webkit_user_script_unref(script);
  // Added after the bridge, so the boot script can count on window.__ORVEX_IPC__ being there.
  if (spec.boot_script) {
    WebKitUserScript* boot = webkit_user_script_new(spec.boot_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(record.content, boot);
    webkit_user_script_unref(boot);
  }

  WebKitSettings* settings = webkit_settings_new();
  // Developer tools, and console output further down, are on for automation sessions alone.
  webkit_settings_set_enable_developer_extras(settings, options_.automation);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_fullscreen(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.automation);
  apply_rendering_policy(settings);
  turn_off_speech_synthesis(settings);

  // The context, content manager and automation flag can be set only at construction, hence
  // g_object_new with all of them at once.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                            record.content, "settings", settings, "is-controlled-by-automation",
                                            options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  // record.content becomes a borrowed pointer, good for as long as the view lives; on_destroy
  // still uses it to disconnect handlers.
  g_object_unref(record.content);  // the view holds it now

  // GDK wants channels from 0 to 1, so 51 becomes 0.2. The alpha is fixed at 1, and the colour
  // matches the window's CSS background, so the two do not differ before the page paints.
  GdkRGBA background{spec.background.r / 255.0, spec.background.g / 255.0, spec.background.b / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &record);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &record);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &record);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &record);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &record);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &record);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), &record);
  // Handlers connected this way run before the web view's built-in ones, which is what lets them
  // claim or stop the drag signals.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &record);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &record);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &record);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &record);
  // The reference is still floating; the container the view is put into takes it over.
  return view;
}

// Refuses before creating anything, so those failures leave nothing behind. After that the record
// is filled, the view made, the handlers connected and the record stored, and just then does the
// page load and the window show.
Status GtkShell::build_window(const WindowSpec& spec) {
  if (quitting_) return fail("the program is quitting");
  // Labels must be unique because find answers the first match; a second window of the same name
  // could not be reached.
  if (find(spec.label) != nullptr) return fail("a window with label `" + spec.label + "` already exists");
  // Held through a pointer so that the record's address stays the same when windows_ grows; the
  // signal handlers keep that address.
  auto record = std::make_unique<WindowRecord>();
  record->shell = this;
  record->label = spec.label;
  record->secret = random_token();

  GtkWidget* window = gtk_application_window_new(application_);
  record->window = GTK_WINDOW(window);
  // The page draws the title bar; the menu shows globally or through F10.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
  gtk_window_set_title(record->window, spec.title.c_str());
  gtk_window_set_default_size(record->window, spec.width, spec.height);
  gtk_window_set_resizable(record->window, spec.resizable);
  // A window that can do either of the two stays a normal one. The hint is set before the window
  // is shown, when window managers read it.
  if (!spec.minimizable && !spec.maximizable) gtk_window_set_type_hint(record->window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_deletable(record->window, spec.closable);
  // The window keeps the desktop's own decorations: the window manager's title bar, or GTK's
  // client-side ones where the desktop asks for them. The page's title bar sits below as the
  // window's toolbar (its drag region still moves the window).

  GtkCssProvider* provider = gtk_css_provider_new();
  const std::string css = "window { background-color: " + css_color(spec.background) + "; }";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  // Attached to this window's own style context, so windows with other background colours are not
  // affected.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);

  record->view = create_view(*record, spec);
  // The minimum is the content's: geometry hints would also count the client-side
  // decorations' frame and let the content shrink below it.
  GtkWidget* content = GTK_WIDGET(record->view);
  if (spec.min_size) gtk_widget_set_size_request(content, spec.min_size->first, spec.min_size->second);
  if (spec.first_frame) {
    // Copied because the spec is read-only and the test option may replace the time limit.
    FirstFrame frame = *spec.first_frame;
    if (options_.first_frame_limit_ms) frame.hand_over_timeout_ms = *options_.first_frame_limit_ms;
    // `content` is now the wrapper, while record->view still names the web view itself, which
    // focus, scripts and loading need.
    content = wrap_with_first_frame(*record, content, frame);
  }
  gtk_container_add(GTK_CONTAINER(window), content);
  if (options_.report_first_paint) {
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                       print_probe("ORVEX_WINDOW_MAPPED");
                       return FALSE;
                     }),
                     nullptr);
  }

  // Taken before the move below, which leaves `record` empty.
  WindowRecord* raw = record.get();
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), raw);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), raw);
  connect_page_first_keys(*raw);
  windows_.push_back(std::move(record));

  // Loading and showing come after the record is in windows_, so code they trigger can find the
  // window by its label. kOrigin already ends in a slash, so spec.url comes without one:
  // "index.html" gives the address in kStartPage.
  webkit_web_view_load_uri(raw->view, (std::string(kOrigin) + spec.url).c_str());
  gtk_widget_show_all(window);
  return {};
}

// Answers null for an unknown label. The pointer is borrowed from windows_, so do not keep it past
// the window's destruction.
WindowRecord* GtkShell::find(std::string_view label) const {
  for (const auto& record : windows_) {
    if (record->label == label) return record.get();
  }
  return nullptr;
}

bool GtkShell::has_window(std::string_view label) const { return find(label) != nullptr; }

// Returns copies, so a caller can close windows while walking the list.
std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& record : windows_) labels.push_back(record->label);
  return labels;
}

bool GtkShell::is_window_focused(std::string_view label) const {
  const WindowRecord* record = find(label);
  return record != nullptr && gtk_window_is_active(record->window);
}

// Tells whether the window has been shown, not whether the user can see it: a minimized or covered
// window still counts as visible.
bool GtkShell::is_window_visible(std::string_view label) const {
  const WindowRecord* record = find(label);
  return record != nullptr && gtk_widget_get_visible(GTK_WIDGET(record->window));
}

static Status no_window(std::string_view label) { return fail("window `" + std::string(label) + "` not found"); }

Status GtkShell::show_window(std::string_view label) {
  WindowRecord* record = find(label);
  if (record == nullptr) return no_window(label);
  gtk_widget_show(GTK_WIDGET(record->window));
  return {};
}

// Presenting raises the window, and the explicit grab then puts the keyboard in the page rather
// than on another widget.
Status GtkShell::focus_window(std::string_view label) {
  WindowRecord* record = find(label);
  if (record == nullptr) return no_window(label);
  gtk_window_present(record->window);
  gtk_widget_grab_focus(GTK_WIDGET(record->view));
  return {};
}

// Centres within the work area, which leaves out panels. With an area of 1920 by 1048 at (0, 32)
// and a window of 1200 by 800, the corner goes to (360, 156). A window larger than the area is
// held at the area's corner, so its top left stays on screen.
Status GtkShell::center_window(std::string_view label) {
  WindowRecord* record = find(label);
  if (record == nullptr) return no_window(label);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(record->window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A desktop need not name a primary monitor; the first one then stands in, and the call fails if
  // there is none at all.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return fail("no monitor");
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(record->window, &width, &height);
  gtk_window_move(record->window, area.x + std::max(0, (area.width - width) / 2),
                  area.y + std::max(0, (area.height - height) / 2));
  return {};
}

Status GtkShell::set_window_title(std::string_view label, std::string_view title) {
  WindowRecord* record = find(label);
  if (record == nullptr) return no_window(label);
  gtk_window_set_title(record->window, window_title_for_display(title).c_str());
  return {};
}

// Takes the same path as the window's close button. If the page listens for close requests it is
// asked and the window stays open for now, so success means that the request was made, not that
// the window is gone.
Status GtkShell::close_window(std::string_view label) {
  WindowRecord* record = find(label);
  if (record == nullptr) return no_window(label);
  if (!on_delete(GTK_WIDGET(record->window), nullptr, record)) gtk_widget_destroy(GTK_WIDGET(record->window));
  return {};
}

// Closes without asking the page. on_destroy runs inside the GTK call, so the record must not be
// touched after it.
Status GtkShell::destroy_window(std::string_view label) {
  WindowRecord* record = find(label);
  if (record == nullptr) return no_window(label);
  gtk_widget_destroy(GTK_WIDGET(record->window));
  return {};
}

// The window manager needs the button, position and time of the original press to take over the
// pointer. The press is used up here, because the release may then go to the window manager and
// not reach on_button_release; a second drag needs a new press.
Status GtkShell::start_dragging(WindowRecord& record) {
  if (!record.have_press) return fail("no pointer press to start a window drag from");
  record.have_press = false;
  gtk_window_begin_move_drag(record.window, static_cast<gint>(record.press_button), record.press_root_x,
                             record.press_root_y, record.press_time);
  return {};
}

Status GtkShell::toggle_maximize(WindowRecord& record) {
  if (!gtk_window_get_resizable(record.window)) return fail("the window cannot be maximized");
  if (gtk_window_is_maximized(record.window)) {
    gtk_window_unmaximize(record.window);
  } else {
    gtk_window_maximize(record.window);
  }
  return {};
}

// Events nobody listens for are dropped here, before any JSON is written. Name and payload go as
// script arguments, so their text needs no escaping, and the payload reaches the page's sink as
// JSON text. Nothing waits for the script, so a failure in the page goes unreported to the caller.
void GtkShell::deliver(WindowRecord& record, std::string_view event, const Json& payload) {
  if (!record.listens(std::string(event))) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  // A string_view need not end in a terminator, which g_variant_new_string requires.
  const std::string name(event);
  const std::string text = json_text(payload);
  g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(text.c_str()));
  webkit_web_view_call_async_javascript_function(
      record.view, "if (window.__ORVEX_IPC__) window.__ORVEX_IPC__.deliver(event, payload);", -1,
      g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
}

// An unknown label is ignored without an error, so callers may send to a window that has just
// closed.
void GtkShell::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  if (WindowRecord* record = find(label)) deliver(*record, event, payload);
}

void GtkShell::emit_all(std::string_view event, const Json& payload) {
  for (const auto& record : windows_) deliver(*record, event, payload);
}

// Null when no automation hook is set or when the label it answers matches no open window.
WebKitWebView* GtkShell::automation_view() {
  if (!hooks_.automation_window) return nullptr;
  const std::string label = hooks_.automation_window(*this);
  WindowRecord* record = find(label);
  return record != nullptr ? record->view : nullptr;
}

}  // namespace orvex::shell
