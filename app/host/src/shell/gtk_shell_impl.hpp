// Private parts of the GTK shell shared by its source files.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/call_message.hpp"
#include "shell/gtk_shell.hpp"

namespace orvex::shell {

class GtkShell;
struct StatusItemState;
void destroy_status_item(StatusItemState* state);

// A page call's pending answer, and the engine's text of its arguments (gtk_bridge.cpp).
struct PendingReply;
class StringBytes;

struct WindowRecord {
  GtkShell* shell = nullptr;
  std::string label;
  std::string secret;  // per-window token that only the top frame's script holds
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // Event name -> listener ids registered by the current page.
  std::map<std::string, std::set<std::uint64_t>> listeners;
  // The last primary-button press, for window drags started by the page.
  bool have_press = false;
  guint press_button = 0;
  gint press_root_x = 0, press_root_y = 0;
  guint32 press_time = 0;
  bool closing_for_exit = false;
  // While quitting: the page asked to be waited for without the grace limit (it is saving, or
  // asking the user about edits that could not be saved).
  bool exit_held = false;
  // A drag of files from another program over the page, reported as "shell://drag-drop".
  struct FileDrag {
    bool active = false;
    bool dropping = false;
    bool announced = false;  // "enter" was sent
    gint x = 0, y = 0;
  } drag;

  // The page's calls, kept in arrival order while a large one's arguments are parsed on a worker.
  CallSequence calls;

  // While the host draws the note the window opens (gtk_first_frame.cpp); null once the page has it.
  struct FirstFrameView* first_frame = nullptr;

  bool listens(const std::string& event) const {
    const auto it = listeners.find(event);
    return it != listeners.end() && !it->second.empty();
  }
};

class GtkShell final : public App {
 public:
  GtkShell(const config::AppContext& context, ShellHooks hooks, ShellOptions options);
  ~GtkShell() override;

  int run();

  // App
  Status build_window(const WindowSpec& spec) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  bool is_window_focused(std::string_view label) const override;
  bool is_window_visible(std::string_view label) const override;
  Status show_window(std::string_view label) override;
  Status focus_window(std::string_view label) override;
  Status center_window(std::string_view label) override;
  Status set_window_title(std::string_view label, std::string_view title) override;
  Status close_window(std::string_view label) override;
  Status destroy_window(std::string_view label) override;
  std::size_t web_view_count() const override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  void emit_all(std::string_view event, const Json& payload) override;
  void post_to_main(std::function<void()> task) override;
  void run_blocking(std::function<void()> task) override;
  void request_exit(int status) override;
  void request_restart() override;
  Status install_status_item(const StatusItemSpec& spec, std::function<void(const std::string& id)> on_click) override;
  DialogProvider* dialogs() override;  // gtk_dialogs.cpp

  // Used by the window, bridge and scheme code.
  WindowRecord* find(std::string_view label) const;
  void deliver(WindowRecord& record, std::string_view event, const Json& payload);
  void on_window_destroyed(WindowRecord* record);
  // A page closing for a quit asks to be waited for, or calls the quit off.
  void hold_exit(WindowRecord& record);
  void cancel_exit();
  void handle_message(WindowRecord& record, JSCValue* message, WebKitScriptMessageReply* reply);
  // Parses a call's large argument text on a worker, then routes the call and lets the window's
  // later calls go on, on the main thread (gtk_bridge.cpp).
  void parse_on_worker(WindowRecord& record, std::shared_ptr<PendingReply> pending, std::string cmd,
                       std::shared_ptr<const StringBytes> text);
  void register_schemes();
  Status start_dragging(WindowRecord& record);
  Status toggle_maximize(WindowRecord& record);
  Status open_url(const std::string& url);
  WebKitWebView* automation_view();
  // Launching the program again while its windows are open brings the one used last to the
  // front, as the desktop does itself on other platforms.
  void present_last_active_window();
  void note_active_window(const std::string& label) { last_active_label_ = label; }
  // The menu (gtk_menu.cpp): installed at start-up; F10 pops it up in the active window.
  void install_menu();
  void popup_menu();
  // The window that has, or last had, the keyboard focus.
  WindowRecord* active_record() const;
  // The status item's menu, once installed (tests activate its items).
  GtkMenu* status_item_menu() const;

  const config::AppContext& context() const { return context_; }
  ShellHooks& hooks() { return hooks_; }
  const ShellOptions& options() const { return options_; }
  GtkApplication* application() const { return application_; }

 private:
  static void on_startup(GApplication* app, gpointer self);
  static int on_command_line(GApplication* app, GApplicationCommandLine* line, gpointer self);
  void raise_exit_requested();
  void begin_shutdown();
  void continue_shutdown();
  void finish_shutdown();
  WebKitWebView* create_view(WindowRecord& record, const WindowSpec& spec);

  const config::AppContext& context_;
  ShellHooks hooks_;
  ShellOptions options_;
  GtkApplication* application_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  GThreadPool* pool_ = nullptr;
  std::vector<std::unique_ptr<WindowRecord>> windows_;
  std::unique_ptr<DialogProvider> dialogs_;
  bool setup_done_ = false;
  bool quitting_ = false;
  bool restart_ = false;
  std::string executable_;  // the program file as it was at start-up, for restarts
  int exit_status_ = 0;
  guint shutdown_timer_ = 0;
  bool grace_over_ = false;  // the pages that did not hold the exit had their time
  bool finishing_ = false;
  std::string last_active_label_;  // the window that had the focus last
  GMenuModel* menu_model_ = nullptr;
  StatusItemState* status_item_ = nullptr;
};

// Hands every key to the window's web view first; the menu's shortcuts run only
// for keys the page did not handle (gtk_menu.cpp).
void connect_page_first_keys(WindowRecord& record);

// The host-drawn first frame of a window that opens a note (gtk_first_frame.cpp). `wrap` puts the
// stand-in over `content` and answers the widget to add to the window; the stand-in goes when the
// page reports the note painted (watched from each page commit), on a page failure, after the
// frame's time limit, or with the window. Keys typed meanwhile are held and then given to the page.
GtkWidget* wrap_with_first_frame(WindowRecord& record, GtkWidget* content, const FirstFrame& frame);
void watch_first_frame_hand_over(WindowRecord& record);
void hand_over_first_frame(WindowRecord& record, const char* why);
inline constexpr const char* kWindowClosed = "window closed";  // the `why` of a window going away

// Sets the icon every window shows by default.
void install_default_window_icon();

// Workarounds for the desktop stack (gtk_compat.cpp), each with why and when it can go.
bool has_gpu_render_node();
// Without a GPU: GL probing and WebKit's DMA-BUF renderer off. Must run before GTK starts.
void configure_rendering_without_gpu();
// Without a GPU: the web view's settings never composite in hardware.
void apply_rendering_policy(WebKitSettings* settings);
// The page gets no speech synthesis (the web processes run with silent speech libraries).
void turn_off_speech_synthesis(WebKitSettings* settings);
// Runs `judge` once the main loop is idle, after a drop that follows a drag-leave has begun.
void after_possible_drop(GtkWidget* widget, std::function<void()> judge);

// Returns a new random token of 32 hex digits.
std::string random_token();

// The script that gives the page its bridge object.
std::string bridge_script(const std::string& label, const std::string& secret);

}  // namespace orvex::shell
