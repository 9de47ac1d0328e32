// The desktop services the host talks to, on a real session bus: the portal's
// appearance setting, the file manager's ShowItems and GIO's default
// applications. The services are stand-ins owned by this test.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "lib/opener/open_commands.hpp"
#include "lib/opener/system_open.hpp"
#include "lib/windows/appearance_probe.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace orvex {
namespace {

using namespace std::chrono_literals;

// A D-Bus service owned on its own connection, served from its own thread.
class FakeService {
 public:
  using Handler = std::function<void(const std::string& method, GVariant* parameters, GDBusMethodInvocation*)>;

  // Returns once the service has requested its name, so a test may call it straight away.
  FakeService(std::string name, std::string path, std::string xml, Handler handler)
      : name_(std::move(name)), path_(std::move(path)), xml_(std::move(xml)), handler_(std::move(handler)) {
    // The thread starts in the body and not in the initializer list, because ready_, context_ and
    // loop_ are declared after thread_ and would not be initialised yet when serve() touched them.
    thread_ = std::thread([this] { serve(); });
    while (!ready_.load()) std::this_thread::sleep_for(1ms);
  }
  // The quit is queued on the service's context and not called from here. If the service is
  // destroyed just after ready_ was set, but before the loop runs, a direct quit would be lost and
  // the join would hang; a queued one runs in the loop's first turns.
  ~FakeService() {
    g_main_context_invoke(context_, +[](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    // The join has to finish before the members go away, since the thread uses the handler and
    // strings until serve() returns.
    thread_.join();
  }

 private:
  void serve() {
    context_ = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread default when the object is
    // registered. Without this push they would go to the main context, which nobody runs while a
    // test blocks in a synchronous call.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A private connection, not the shared one from g_bus_get_sync, so that the service is a
    // separate peer on the bus and can be closed without affecting the client side.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml_.c_str(), nullptr);
    // One table serves every instance, because the object itself travels as the user data.
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer self) {
          static_cast<FakeService*>(self)->handler_(method, parameters, invocation);
        },
        nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a caller that can reach the name
    // also finds the object.
    const guint object = g_dbus_connection_register_object(bus, path_.c_str(), node->interfaces[0], &vtable, this,
                                                           nullptr, nullptr);
    g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    // Set before the loop runs; calls that arrive in between wait in the context until it does.
    ready_ = true;
    g_main_loop_run(loop_);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(node);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::string name_, path_, xml_;
  Handler handler_;
  std::thread thread_;
  // The constructor polls this from another thread. context_ and loop_ are written before it is
  // set, so the destructor can use them without a lock.
  std::atomic<bool> ready_{false};
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

// Both methods are declared for either kind of portal, since GDBus itself rejects undeclared ones.
// The handler decides which of them answers.
constexpr const char* kPortalXml = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
</interface></node>)";

// The caller receives a reference and has to release it, which the tests do with g_autoptr.
GDBusConnection* session_bus() { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }

// A portal whose ReadOne answers `scheme`; `modern` false makes it an older portal with Read only.
std::unique_ptr<FakeService> portal(guint32 scheme, bool modern = true, bool silent = false) {
  return std::make_unique<FakeService>(
      "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", kPortalXml,
      [=](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        // The "&s" format borrows the strings from the parameters, so they are valid only while
        // the handler runs and are not freed here.
        const char* ns = nullptr;
        const char* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &ns, &key);
        if (silent) {
          g_object_ref(invocation);  // never answered
          return;
        }
        if (std::string(ns) != "org.freedesktop.appearance" || std::string(key) != "color-scheme") {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no");
        } else if (method == "ReadOne" && modern) {
          // ReadOne wraps the number in one variant.
          g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_uint32(scheme)));
        } else if (method == "Read" && !modern) {
          // The older Read wraps it in two, so a client has to unwrap one level more to reach the
          // same number.
          g_dbus_method_invocation_return_value(
              invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
        } else {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no");
        }
      });
}

TEST(AppearanceProbe, ReadsTheColourSchemeFromThePortal) {
  g_autoptr(GDBusConnection) bus = session_bus();
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(portal_prefers_dark(bus, 500), std::nullopt) << "no portal";
  {
    // The block ends the service's life, which frees the name before the next one asks for it.
    auto service = portal(1);
    EXPECT_EQ(portal_prefers_dark(bus, 500), std::optional<bool>(true));
  }
  {
    auto service = portal(2);
    EXPECT_EQ(portal_prefers_dark(bus, 500), std::optional<bool>(false)) << "prefer light";
  }
  {
    auto service = portal(1, /*modern=*/false);
    EXPECT_EQ(portal_prefers_dark(bus, 500), std::optional<bool>(true)) << "an older portal";
  }
}

TEST(AppearanceProbe, AHangingPortalCostsAtMostTheTimeout) {
  g_autoptr(GDBusConnection) bus = session_bus();
  auto service = portal(1, true, /*silent=*/true);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(portal_prefers_dark(bus, kAppearanceProbeTimeoutMs), std::nullopt);
  const auto took = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the probe really waited for an answer and did not fail at once; the
  // upper one leaves room for a slow machine.
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 1500ms);
  // Without an answer the GNOME setting decides; under the test's memory backend it is the default.
  EXPECT_FALSE(os_prefers_dark());
}

constexpr const char* kFileManagerXml = R"(<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>)";

class OpenWithDesktop : public ::testing::Test {
 protected:
  // Runs one command against a fresh registry and state. The result is the answer's JSON text, or
  // "!" followed by the error, so that one string comparison covers both outcomes.
  std::string call(std::string_view name, const Json& args) {
    commands::CommandRegistry registry;
    commands::register_open_commands(registry);
    // This text remains if the command has not answered by the time dispatch returns. The callback
    // writes to this local by reference, so it suits commands that answer before then.
    std::string text = "no answer";
    ManagedState state;
    commands::CommandEnv env{&app, &state, "main"};
    (void)commands::dispatch_command(registry, env, name, args,
                                     [&](commands::Answer a) { text = a ? a->dump() : "!" + a.error(); });
    return text;
  }
  testing::FakeApp app;
  testing::TempDir dir;
};

TEST_F(OpenWithDesktop, RevealAsksTheFileManagerToShowTheItem) {
  // The handler runs on the service's thread, so the list is guarded. Both are declared before the
  // service, so they are destroyed after its thread has been joined.
  std::mutex mutex;
  std::vector<std::string> shown;
  FakeService manager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", kFileManagerXml,
                      [&](const std::string&, GVariant* parameters, GDBusMethodInvocation* invocation) {
                        // The URIs are borrowed from the parameters, and emplace_back copies them
                        // before the call is answered.
                        g_autoptr(GVariantIter) uris = nullptr;
                        const char* startup = nullptr;
                        g_variant_get(parameters, "(as&s)", &uris, &startup);
                        const char* uri = nullptr;
                        std::lock_guard lock(mutex);
                        while (g_variant_iter_next(uris, "&s", &uri)) shown.emplace_back(uri);
                        g_dbus_method_invocation_return_value(invocation, nullptr);
                      });
  // The space in the name makes the escaping of the URI matter.
  const std::string note = dir.write("notes/a b.md", "x");
  std::filesystem::create_symlink(note, dir.path() / "link.md");
  // The opener is shared, so it is saved here and restored after the two calls.
  SystemOpener saved = system_opener();
  int launches = 0;
  system_opener().launch_uri = [&](const std::string&) -> Status {
    ++launches;
    return {};
  };
  EXPECT_EQ(call("app_reveal_in_finder", Json{{"filePath", (dir.path() / "link.md").string()}}), R"({"ok":true})");
  EXPECT_EQ(call("app_reveal_in_finder", Json{{"filePath", (dir.path() / "notes").string()}}), R"({"ok":true})");
  system_opener() = saved;
  // This lock is declared after the service, so it is released before the service's destructor
  // joins the thread that may want it.
  std::lock_guard lock(mutex);
  g_autofree char* note_uri = g_filename_to_uri(note.c_str(), nullptr, nullptr);
  g_autofree char* folder_uri = g_filename_to_uri((dir.path() / "notes").c_str(), nullptr, nullptr);
  // The first call named the symbolic link, yet the URI of the file behind it is expected.
  EXPECT_EQ(shown, (std::vector<std::string>{note_uri, folder_uri}));
  EXPECT_EQ(launches, 0) << "no fallback when the file manager answers";
}

// A default application for web links and markdown that writes what it was
// given into a file, installed in the test's own data folders.
TEST_F(OpenWithDesktop, UrlsAndFilesReachTheirDefaultApplicationUnchanged) {
  const std::string out = dir.str() + "/opened.txt";
  // The script appends one line for each launch, so two launches write to the same file without
  // losing either.
  const std::string handler = dir.write("handler.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + out + "'\n");
  ::chmod(handler.c_str(), 0755);
  const std::string data_home = g_get_user_data_dir();
  const std::string config_home = g_get_user_config_dir();
  g_mkdir_with_parents((data_home + "/applications").c_str(), 0700);
  g_mkdir_with_parents(config_home.c_str(), 0700);
  std::ofstream(data_home + "/applications/orvex-test-handler.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" << handler
      << " %u\nMimeType=x-scheme-handler/https;text/markdown;\n";
  // The desktop entry says which types the handler supports; this list makes it the default for
  // them.
  std::ofstream(config_home + "/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=orvex-test-handler.desktop\n"
         "text/markdown=orvex-test-handler.desktop\n";

  const std::string note = dir.write("notes/today.md", "# today");
  EXPECT_EQ(call("app_open_external", Json{{"url", "https://example.com/a%20b?q=1&r=2#top"}}), "null");
  EXPECT_EQ(call("app_open_path", Json{{"filePath", note}}), R"({"ok":true})");
  // The command answers before the launched program has written anything, so the file is polled.
  // Two line ends mean that both launches have written their line.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::string opened;
  while (std::chrono::steady_clock::now() < deadline) {
    opened = testing::read_file(out);
    if (std::count(opened.begin(), opened.end(), '\n') >= 2) break;
    std::this_thread::sleep_for(20ms);
  }
  // Launches run side by side, so the two lines may come in either order. GIO hands
  // a local file to an application as its path.
  EXPECT_NE(opened.find("https://example.com/a%20b?q=1&r=2#top\n"), std::string::npos) << opened;
  EXPECT_NE(opened.find(note + "\n"), std::string::npos) << opened;

  // A scheme nothing handles is reported with GIO's message.
  const std::string refused = call("app_open_external", Json{{"url", "orvex-test-nothing:x"}});
  // The leading "!" comes from call(). Just the prefix is compared, because the rest is GIO's text
  // and can differ between languages.
  EXPECT_TRUE(refused.starts_with("!failed to open url: ")) << refused;
}

}  // namespace
}  // namespace orvex
