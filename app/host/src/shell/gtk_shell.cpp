#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "shell/gtk_downloads.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk_shell_impl.hpp"
#include "shell/launch_environment.hpp"
#include "shell/silent_speech.hpp"

namespace orvex::shell {
namespace {

constexpr guint kShutdownGraceMs = 3000;

void run_pool_task(gpointer data, gpointer /*user*/) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  guarded("blocking task", [&] { (*task)(); });
}

gboolean run_idle_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  guarded("main-thread task", [&] { (*task)(); });
  return G_SOURCE_REMOVE;
}

void free_idle_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// A second launch's argument as a URI. The program's command line names documents by path, so a
// name that exists in the launching folder is that file even when it reads like a URI
// ("Meeting: Q3.md" would otherwise be taken for the scheme "meeting"); anything else is read
// the way GIO reads command-line arguments.
std::string launch_argument_uri(GApplicationCommandLine* line, const char* arg) {
  const char* cwd = g_application_command_line_get_cwd(line);
  g_autofree char* path = g_path_is_absolute(arg) ? g_strdup(arg)
                          : cwd != nullptr        ? g_build_filename(cwd, arg, nullptr)
                                                  : nullptr;
  g_autoptr(GFile) file = path != nullptr && g_file_test(path, G_FILE_TEST_EXISTS)
                              ? g_file_new_for_path(path)
                              : g_application_command_line_create_file_for_arg(line, arg);
  g_autofree char* uri = g_file_get_uri(file);
  return uri;
}

}  // namespace

std::string random_token() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled < sizeof bytes) {
    for (auto& b : bytes) b = static_cast<unsigned char>(g_random_int_range(0, 256));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

GtkShell::GtkShell(const config::AppContext& context, ShellHooks hooks, ShellOptions options)
    : context_(context), hooks_(std::move(hooks)), options_(std::move(options)) {
  configure_rendering_without_gpu();
  silence_speech_in_web_processes();
  // A few seconds in, when start-up has loaded its modules (loading one looks symbols up in every
  // library, the speech ones included).
  g_timeout_add_seconds_full(
      G_PRIORITY_LOW, 3, +[](gpointer) -> gboolean {
        drop_speech_library_pages();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE);
  if (options_.automation) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  application_ = gtk_application_new(context_.identifier.c_str(), flags);
  g_signal_connect(application_, "startup", G_CALLBACK(&GtkShell::on_startup), this);
  g_signal_connect(application_, "command-line", G_CALLBACK(&GtkShell::on_command_line), this);
  pool_ = g_thread_pool_new(run_pool_task, nullptr, 4, FALSE, nullptr);
  if (g_autofree char* self = g_file_read_link("/proc/self/exe", nullptr)) executable_ = self;
}

GtkShell::~GtkShell() {
  if (status_item_ != nullptr) destroy_status_item(status_item_);
  if (menu_model_ != nullptr) g_object_unref(menu_model_);
  if (pool_ != nullptr) g_thread_pool_free(pool_, FALSE, TRUE);
  if (web_context_ != nullptr) g_object_unref(web_context_);
  g_object_unref(application_);
}

int GtkShell::run() {
  std::vector<char*> argv;
  for (auto& arg : options_.argv) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status = g_application_run(G_APPLICATION(application_), static_cast<int>(argv.size()) - 1, argv.data());
  if (restart_) {
    // Start the program anew in this process; the single-instance name was released with the loop.
    // The file recorded at start-up is run, not /proc/self/exe: after an update replaced the
    // program file, that link still names the old, deleted one.
    const std::string program = executable_.empty() ? std::string("/proc/self/exe") : executable_;
    std::string arg0 = options_.argv.empty() ? program : options_.argv[0];
    char* const args[] = {arg0.data(), nullptr};
    // The environment the program was started with: it sets its own variables again.
    g_auto(GStrv) environment = environment_for_other_programs();
    execve(program.c_str(), args, environment);
    std::fprintf(stderr, "failed to restart: %s\n", g_strerror(errno));
    return 1;
  }
  return status != 0 ? status : exit_status_;
}

void GtkShell::on_startup(GApplication* /*app*/, gpointer self) {
  guarded("startup", [&] {
    auto* shell = static_cast<GtkShell*>(self);
    if (shell->options_.report_first_paint) {
      std::fprintf(stderr, "ORVEX_GTK_READY %lld\n", static_cast<long long>(g_get_real_time() / 1000));
    }
    const std::string app_id = shell->context_.identifier;
    g_set_prgname(shell->context_.package.crate_name.c_str());
    g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), app_id.c_str(), nullptr);
    g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), app_id.c_str(), nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    shell->web_context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(shell->web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    shell->register_schemes();
    install_downloads(*shell, shell->web_context_);
    install_default_window_icon();
    shell->install_menu();
    if (shell->options_.automation) {
      webkit_web_context_set_automation_allowed(shell->web_context_, TRUE);
      g_signal_connect(shell->web_context_, "automation-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                         WebKitApplicationInfo* info = webkit_application_info_new();
                         webkit_application_info_set_name(info, "orvex");
                         webkit_application_info_set_version(info, 1, 8, 0);
                         webkit_automation_session_set_application_info(session, info);
                         webkit_application_info_unref(info);
                         g_signal_connect(session, "create-web-view",
                                          G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                            return guarded("create-web-view", static_cast<WebKitWebView*>(nullptr), [&] {
                                              return static_cast<GtkShell*>(self)->automation_view();
                                            });
                                          }),
                                          data);
                       }),
                       shell);
    }
  });
}

int GtkShell::on_command_line(GApplication* app, GApplicationCommandLine* line, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  try {
    if (!g_application_command_line_get_is_remote(line)) {
      if (shell->setup_done_) return 0;
      shell->setup_done_ = true;
      g_application_hold(app);  // closing the last window keeps the program running
      Status result = shell->hooks_.setup ? shell->hooks_.setup(*shell) : Status{};
      if (!result) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        shell->exit_status_ = 1;
        shell->quitting_ = true;
        g_application_release(app);
        g_application_quit(app);
      }
      return 0;
    }
    // A second launch: documents become an "opened" event, no documents a "reopen".
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    RunEvent event;
    for (int i = 1; i < argc; ++i) {
      if (argv[i][0] == '\0') continue;
      event.urls.push_back(launch_argument_uri(line, argv[i]));
    }
    g_strfreev(argv);
    if (event.urls.empty()) {
      event.kind = RunEvent::Kind::Reopen;
      event.has_visible_windows = std::any_of(shell->windows_.begin(), shell->windows_.end(), [](const auto& w) {
        return gtk_widget_get_visible(GTK_WIDGET(w->window));
      });
    } else {
      event.kind = RunEvent::Kind::Opened;
    }
    if (shell->hooks_.run_event) shell->hooks_.run_event(*shell, event);
    if (event.kind == RunEvent::Kind::Reopen && event.has_visible_windows) shell->present_last_active_window();
  } catch (...) {
    g_warning("command line handling failed: %s", current_exception_message().c_str());
  }
  return 0;
}

void GtkShell::present_last_active_window() {
  WindowRecord* target = find(last_active_label_);
  if (target == nullptr || !gtk_widget_get_visible(GTK_WIDGET(target->window))) {
    for (const auto& record : windows_) {
      if (gtk_widget_get_visible(GTK_WIDGET(record->window))) {
        target = record.get();
        break;
      }
    }
  }
  if (target != nullptr) gtk_window_present(target->window);
}

std::size_t GtkShell::web_view_count() const { return windows_.size(); }

void GtkShell::post_to_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_idle_task, new std::function<void()>(std::move(task)), free_idle_task);
}

void GtkShell::run_blocking(std::function<void()> task) {
  g_thread_pool_push(pool_, new std::function<void()>(std::move(task)), nullptr);
}

void GtkShell::raise_exit_requested() {
  RunEvent event;
  event.kind = RunEvent::Kind::ExitRequested;
  if (hooks_.run_event) hooks_.run_event(*this, event);
  if (!event.prevent_exit) begin_shutdown();
}

void GtkShell::request_exit(int status) {
  exit_status_ = status;
  raise_exit_requested();
}

void GtkShell::request_restart() {
  restart_ = true;
  request_exit(0);
}

void GtkShell::begin_shutdown() {
  if (quitting_) return;
  quitting_ = true;
  grace_over_ = false;
  // Windows whose page handles close requests get the chance to save first; a page with unsaved
  // edits holds the exit until they are saved or the user has decided about them.
  bool waiting = false;
  for (auto& record : windows_) {
    record->exit_held = false;
    if (record->listens("shell://close-requested")) {
      record->closing_for_exit = true;
      waiting = true;
      deliver(*record, "shell://close-requested", Json{{"reason", "quit"}});
    }
  }
  if (!waiting) {
    finish_shutdown();
    return;
  }
  shutdown_timer_ = g_timeout_add(kShutdownGraceMs, +[](gpointer self) -> gboolean {
    auto* shell = static_cast<GtkShell*>(self);
    shell->shutdown_timer_ = 0;
    shell->grace_over_ = true;
    guarded("shutdown grace timer", [&] { shell->continue_shutdown(); });
    return G_SOURCE_REMOVE;
  }, this);
}

// Ends the program once no page is left to wait for: every closing page has gone, or the grace
// time is over and none holds the exit.
void GtkShell::continue_shutdown() {
  if (!quitting_ || finishing_) return;
  const bool closing = std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->closing_for_exit; });
  const bool held = std::any_of(windows_.begin(), windows_.end(),
                                [](const auto& w) { return w->closing_for_exit && w->exit_held; });
  if (!closing || (grace_over_ && !held)) finish_shutdown();
}

void GtkShell::finish_shutdown() {
  finishing_ = true;
  if (shutdown_timer_ != 0) {
    g_source_remove(shutdown_timer_);
    shutdown_timer_ = 0;
  }
  while (!windows_.empty()) gtk_widget_destroy(GTK_WIDGET(windows_.back()->window));
  g_application_quit(G_APPLICATION(application_));
}

void GtkShell::hold_exit(WindowRecord& record) {
  if (!quitting_ || finishing_ || !record.closing_for_exit) return;
  record.exit_held = true;
  gtk_window_present(record.window);  // the user may have to answer there
}

void GtkShell::cancel_exit() {
  if (!quitting_ || finishing_) return;
  quitting_ = false;
  restart_ = false;
  exit_status_ = 0;
  grace_over_ = false;
  if (shutdown_timer_ != 0) {
    g_source_remove(shutdown_timer_);
    shutdown_timer_ = 0;
  }
  for (auto& record : windows_) {
    record->closing_for_exit = false;
    record->exit_held = false;
  }
  RunEvent event;
  event.kind = RunEvent::Kind::ExitCancelled;
  if (hooks_.run_event) hooks_.run_event(*this, event);
}

void GtkShell::on_window_destroyed(WindowRecord* record) {
  const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == record; });
  if (it == windows_.end()) return;
  std::unique_ptr<WindowRecord> owned = std::move(*it);
  windows_.erase(it);
  if (quitting_) {
    continue_shutdown();
    return;
  }
  if (windows_.empty()) raise_exit_requested();
}

Status GtkShell::open_url(const std::string& url) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GAppLaunchContext) context = shell::launch_context_for_other_programs();
  if (!g_app_info_launch_default_for_uri(url.c_str(), context, &error)) {
    return fail(error != nullptr ? error->message : "failed to open url");
  }
  return {};
}

int run_shell(const config::AppContext& context, ShellHooks hooks, ShellOptions options) {
  // The shell is never destroyed: threads that outlive the event loop (a deferred
  // window request, pool work still running at quit) may still post to it, and
  // the process ends when this returns without waiting for them.
  auto* shell = new GtkShell(context, std::move(hooks), std::move(options));
  return shell->run();
}

}  // namespace orvex::shell
