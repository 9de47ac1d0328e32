/*
 * Checks which host operations a window's page may run, and what reaches the host when it calls
 * one. The first tests ask the two lookups directly, capability_allows by invocation, window label
 * and call context, and opener_url_allowed by URL. The later ones send whole calls through
 * run_facility_call to a RecordingTarget, which writes down what it was told and does nothing
 * else. Each table row there gets a new target, so its record shows exactly what that one call
 * did.
 */
#include <gtest/gtest.h>

#include "config/capability.hpp"
#include "shell/facility_calls.hpp"

namespace orvex::config {
namespace {

TEST(Capability, GrantsEveryOperationToEachWindowKind) {
  std::size_t count = 0;
  for (const auto& grant : granted_operations()) {
    for (const auto op : grant.operations) {
      ++count;
      const std::string invocation = "plugin:" + std::string(grant.facility) + "|" + std::string(op);
      for (const char* label : {"main", "editor-1", "editor-42", "settings", "about"}) {
        EXPECT_TRUE(capability_allows(invocation, label, CallContext::Local)) << invocation << " " << label;
      }
      EXPECT_FALSE(capability_allows(invocation, "main", CallContext::Remote)) << invocation;
    }
  }
  // The counter goes up once per operation, not once per label, so this number has to change with
  // the table of grants.
  EXPECT_EQ(count, 108u);  // with the two a page uses to hold or call off a quit
}

TEST(Capability, RefusesUnknownLabelsAndUngrantedOperations) {
  struct Case {
    const char* invocation;
    const char* label;
    bool allowed;
  };
  // Labels are matched by case, and operations by their whole name: maximize is refused even
  // though toggle_maximize runs in the FacilityCalls table below.
  const Case cases[] = {
      {"plugin:window|close", "editor", false},      // the editor prefix without its hyphen
      {"plugin:window|close", "Main", false},
      {"plugin:window|close", "quicklook", false},
      {"plugin:window|close", "editor-", true},      // "editor-*" also matches an empty number
      {"plugin:window|set_size", "main", false},
      {"plugin:window|maximize", "main", false},
      {"plugin:window|create", "settings", false},
      {"plugin:webview|print", "main", false},
      {"plugin:webview|set_webview_zoom", "main", false},
      {"plugin:opener|open_path", "main", false},
      {"plugin:app|app_hide", "about", false},
      {"plugin:window|start_dragging", "about", true},
      {"plugin:path|resolve_directory", "settings", true},
      {"plugin:event|listen", "editor-7", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capability_allows(c.invocation, c.label, CallContext::Local), c.allowed)
        << c.invocation << " on " << c.label;
  }
}

TEST(Capability, OpenerOpensOnlyWebMailAndPhoneUrls) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/a/b?c=1", true}, {"http://localhost:8080/", true},
      {"mailto:someone@example.com", true},  {"tel:+123456", true},
      {"file:///etc/passwd", false},         {"ftp://example.com/", false},
      {"slack://open", false},               {"javascript:alert(1)", false},
      {"HTTPS://EXAMPLE.COM", false},        {"https:/missing-slash", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(opener_url_allowed(c.url), c.allowed) << c.url;
}

// Takes the place of the window system behind run_facility_call. Each override turns the operation
// and its arguments into one string, such as title:Notes, so a row can check both with a single
// comparison.
class RecordingTarget : public shell::FacilityTarget {
 public:
  Status close_window() override { return record("close"); }
  Status destroy_window() override { return record("destroy"); }
  Status start_dragging() override { return record("drag"); }
  Status toggle_maximize() override { return record("maximize"); }
  Status set_title(const std::string& title) override { return record("title:" + title); }
  Status hold_exit() override { return record("hold"); }
  Status cancel_exit() override { return record("cancel"); }
  std::uint64_t listen(const std::string& event) override {
    (void)record("listen:" + event);
    // A fixed id: the unlisten row passes eventId 7 as its own argument, since each row starts
    // with a new target and no listener.
    return 7;
  }
  void unlisten(const std::string& event, std::uint64_t id) override {
    (void)record("unlisten:" + event + ":" + std::to_string(id));
  }
  Status open_url(const std::string& url) override { return record("open:" + url); }
  std::vector<std::string> calls;

 private:
  Status record(std::string what) {
    calls.push_back(std::move(what));
    return {};
  }
};

TEST(FacilityCalls, RunsGrantedOperationsAndRefusesTheRest) {
  struct Case {
    const char* invocation;
    const char* args;
    const char* label;
    const char* expected_call;  // nullptr: refused
  };
  // A refusal can come from the arguments as well as from the grant: a file URL, the extra key
  // "with", or a number for the title each stop a call that is otherwise allowed.
  const Case cases[] = {
      {"plugin:window|close", "{}", "main", "close"},
      {"plugin:window|destroy", "{}", "editor-2", "destroy"},
      {"plugin:window|start_dragging", "{}", "about", "drag"},
      {"plugin:window|toggle_maximize", "{}", "settings", "maximize"},
      {"plugin:window|set_title", R"({"title":"Notes"})", "main", "title:Notes"},
      {"plugin:window|hold_exit", "{}", "editor-1", "hold"},
      {"plugin:window|cancel_exit", "{}", "main", "cancel"},
      {"plugin:event|listen", R"({"event":"settings_changed"})", "main", "listen:settings_changed"},
      {"plugin:event|unlisten", R"({"event":"settings_changed","eventId":7})", "main",
       "unlisten:settings_changed:7"},
      {"plugin:opener|open_url", R"({"url":"https://example.com"})", "main", "open:https://example.com"},
      {"plugin:opener|open_url", R"({"url":"file:///etc/hosts"})", "main", nullptr},
      {"plugin:opener|open_url", R"({"url":"https://example.com","with":"firefox"})", "main", nullptr},
      {"plugin:window|close", "{}", "intruder", nullptr},
      {"plugin:window|set_size", "{}", "main", nullptr},
      {"plugin:window|set_title", R"({"title":3})", "main", nullptr},
  };
  for (const Case& c : cases) {
    RecordingTarget target;
    const auto result = shell::run_facility_call(c.invocation, Json::parse(c.args), c.label, target);
    SCOPED_TRACE(std::string(c.invocation) + " " + c.args + " on " + c.label);
    if (c.expected_call == nullptr) {
      EXPECT_FALSE(result.ok());
      // A refused call must be stopped before the target is touched, so an error alone is not
      // enough.
      EXPECT_TRUE(target.calls.empty());
    } else {
      ASSERT_TRUE(result.ok()) << result.error();
      // This has to be an ASSERT, because calls[0] on an empty vector would be undefined
      // behaviour.
      ASSERT_EQ(target.calls.size(), 1u);
      EXPECT_EQ(target.calls[0], c.expected_call);
    }
  }
}

TEST(FacilityCalls, RefusalNamesTheInvocationAndWindow) {
  RecordingTarget target;
  const auto result = shell::run_facility_call("plugin:window|set_size", Json::object(), "main", target);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "plugin:window|set_size not allowed on window \"main\"");
  // set_size fails at the grant, so its message names the window; is_maximized gets past the grant
  // but has nothing to run it, so it fails with a different message.
  const auto unsupported = shell::run_facility_call("plugin:window|is_maximized", Json::object(), "main", target);
  ASSERT_FALSE(unsupported.ok());
  EXPECT_EQ(unsupported.error(), "plugin:window|is_maximized is not supported");
}

}  // namespace
}  // namespace orvex::config
