// Command calls from pages: checks who is calling, then hands program commands
// to the dispatcher and facility operations to the facility code.
#include <cstring>
#include <optional>

#include "common/exception_message.hpp"
#include "common/file_io.hpp"
#include "shell/call_message.hpp"
#include "shell/facility_calls.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace orvex::shell {
namespace {

std::string envelope_ok(const OrderedJson& value) {
  OrderedJson envelope;
  envelope["ok"] = true;
  envelope["value"] = value;
  return json_text(envelope);
}

std::string envelope_error(const std::string& message) {
  OrderedJson envelope;
  envelope["ok"] = false;
  envelope["error"] = message;
  return json_text(envelope);
}

}  // namespace

// Holds the reply and the page's script context until the answer is known.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool answered = false;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    if (!answered) send(envelope_error("the command was dropped without an answer"));
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // The first answer counts; the page's reply takes only one.
  void send(const std::string& text) {
    if (answered) return;
    answered = true;
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

// The UTF-8 text of a string value, held as the engine hands it over (no copy: an argument text
// can run to tens of megabytes). Safe to read and release on any thread.
class StringBytes {
 public:
  explicit StringBytes(GBytes* bytes) : bytes_(bytes) {}
  ~StringBytes() {
    if (bytes_ != nullptr) g_bytes_unref(bytes_);
  }
  StringBytes(const StringBytes&) = delete;
  StringBytes& operator=(const StringBytes&) = delete;
  std::string_view view() const {
    gsize size = 0;
    const auto* data = bytes_ != nullptr ? static_cast<const char*>(g_bytes_get_data(bytes_, &size)) : nullptr;
    return data != nullptr ? std::string_view(data, size) : std::string_view();
  }

 private:
  GBytes* bytes_;
};

namespace {

// A string property with every byte, NUL bytes included (a C string would end at the first,
// and "cmd\0tail" would run "cmd"); none when it is missing or not a string.
std::shared_ptr<const StringBytes> string_bytes_property(JSCValue* object, const char* name) {
  if (!jsc_value_object_has_property(object, name)) return nullptr;
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::shared_ptr<const StringBytes> out;
  if (jsc_value_is_string(value)) out = std::make_shared<const StringBytes>(jsc_value_to_string_as_bytes(value));
  g_object_unref(value);
  return out;
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  const auto bytes = string_bytes_property(object, name);
  if (!bytes) return std::nullopt;
  return std::string(bytes->view());
}

bool same_secret(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

class WindowFacilities final : public FacilityTarget {
 public:
  WindowFacilities(GtkShell& shell, WindowRecord& record) : shell_(shell), record_(record) {}
  // Closing runs after the answer is sent: the web view may not go away while it is
  // still inside its own message signal.
  Status close_window() override {
    shell_.post_to_main([shell = &shell_, label = record_.label] { (void)shell->close_window(label); });
    return {};
  }
  Status destroy_window() override {
    shell_.post_to_main([shell = &shell_, label = record_.label] { (void)shell->destroy_window(label); });
    return {};
  }
  Status start_dragging() override { return shell_.start_dragging(record_); }
  Status toggle_maximize() override { return shell_.toggle_maximize(record_); }
  Status set_title(const std::string& title) override { return shell_.set_window_title(record_.label, title); }
  Status hold_exit() override {
    shell_.hold_exit(record_);
    return {};
  }
  Status cancel_exit() override {
    shell_.post_to_main([shell = &shell_] { shell->cancel_exit(); });
    return {};
  }
  std::uint64_t listen(const std::string& event) override {
    static std::uint64_t next_id = 1;
    const std::uint64_t id = next_id++;
    record_.listeners[event].insert(id);
    return id;
  }
  void unlisten(const std::string& event, std::uint64_t id) override {
    const auto it = record_.listeners.find(event);
    if (it == record_.listeners.end()) return;
    it->second.erase(id);
    if (it->second.empty()) record_.listeners.erase(it);
  }
  Status open_url(const std::string& url) override { return shell_.open_url(url); }

 private:
  GtkShell& shell_;
  WindowRecord& record_;
};

// Hands a checked call with its parsed arguments to the facility code or the dispatcher.
void route_call(GtkShell& shell, WindowRecord& record, const std::shared_ptr<PendingReply>& pending,
                const std::string& cmd, Json args) {
  if (cmd.starts_with("plugin:")) {
    WindowFacilities target(shell, record);
    auto answer = run_facility_call(cmd, args, record.label, target);
    pending->send(answer ? envelope_ok(OrderedJson(*answer)) : envelope_error(answer.error()));
    return;
  }
  auto& hooks = shell.hooks();
  const bool handled =
      hooks.dispatch && hooks.dispatch(shell, record.label, cmd, std::move(args), [pending](CommandAnswer answer) {
        pending->send(answer ? envelope_ok(*answer) : envelope_error(answer.error()));
      });
  if (!handled) pending->send(envelope_error("command " + cmd + " not found"));
}

// Runs `work` and answers the call with the failure when it throws: whatever fails while a
// call is read or dispatched, the page gets an answer and the program goes on.
void answering_failures(const std::shared_ptr<PendingReply>& pending, const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    const std::string why = current_exception_message();
    g_warning("a call from the page failed: %s", why.c_str());
    if (!pending->answered) pending->send(envelope_error("the command failed: " + why));
  }
}

}  // namespace

void GtkShell::handle_message(WindowRecord& record, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  std::string cmd;
  std::shared_ptr<const StringBytes> text;
  bool checked = false;
  answering_failures(pending, [&] {
    const char* page = webkit_web_view_get_uri(record.view);
    if (!jsc_value_is_object(message) || page == nullptr ||
        !std::string_view(page).starts_with("orvex-app://localhost/") ||
        !same_secret(string_property(message, "secret").value_or(""), record.secret)) {
      pending->send(envelope_error("call refused: it does not come from the program's own page"));
      return;
    }
    cmd = string_property(message, "cmd").value_or("");
    if (cmd.empty()) {
      pending->send(envelope_error("call refused: no command name"));
      return;
    }
    // No command's name holds a NUL byte.
    if (has_nul(cmd)) {
      pending->send(envelope_error("command " + cmd + " not found"));
      return;
    }
    // The page's bridge script sends the arguments as JSON text; values JSON cannot carry were
    // answered there.
    text = string_bytes_property(message, "args");
    if (!text && jsc_value_object_has_property(message, "args")) {
      pending->send(envelope_error("invalid args for command `" + cmd + "`: expected JSON text"));
      return;
    }
    checked = true;
  });
  if (!checked) return;

  // Calls go on in the order they came; a large argument text is parsed on a worker meanwhile,
  // and the window's later calls wait for it.
  record.calls.submit([this, &record, pending, cmd = std::move(cmd), text = std::move(text)]() mutable -> bool {
    bool parsing_elsewhere = false;
    answering_failures(pending, [&] {
      if (text && text->view().size() >= kParseOnWorkerBytes) {
        parse_on_worker(record, pending, std::move(cmd), std::move(text));
        parsing_elsewhere = true;
        return;
      }
      Json args = Json::object();
      if (text) {
        auto parsed = parse_call_args(cmd, text->view());
        if (!parsed) {
          pending->send(envelope_error(parsed.error()));
          return;
        }
        args = std::move(*parsed);
      }
      route_call(*this, record, pending, cmd, std::move(args));
    });
    return !parsing_elsewhere;
  });
}

void GtkShell::parse_on_worker(WindowRecord& record, std::shared_ptr<PendingReply> pending, std::string cmd,
                               std::shared_ptr<const StringBytes> text) {
  run_blocking([this, label = record.label, secret = record.secret, pending = std::move(pending), cmd = std::move(cmd),
                text = std::move(text)]() mutable {
    auto parsed = std::make_shared<Result<Json>>(fail("not parsed"));
    try {
      *parsed = parse_call_args(cmd, text->view());
    } catch (...) {
      *parsed = fail("invalid args for command `" + cmd + "`: " + current_exception_message());
    }
    text.reset();
    // The reply is released on the main thread only: the worker keeps no copy of it.
    post_to_main([this, label = std::move(label), secret = std::move(secret), pending = std::move(pending),
                  cmd = std::move(cmd), parsed] {
      // The window may have closed meanwhile; its later calls went with it.
      WindowRecord* record = find(label);
      if (record == nullptr || record->secret != secret) return;
      answering_failures(pending, [&] {
        if (!*parsed) {
          pending->send(envelope_error(parsed->error()));
          return;
        }
        route_call(*this, *record, pending, cmd, std::move(**parsed));
      });
      record->calls.resume();
    });
  });
}

}  // namespace orvex::shell
