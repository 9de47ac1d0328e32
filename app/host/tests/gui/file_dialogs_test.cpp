// The real GTK file dialogs under Xvfb: every dialog command shows its dialog
// for the calling window, and cancelling (or accepting) it answers the call.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "lib/folders/folder_commands.hpp"
#include "shell/gtk_dialogs.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace orvex {
namespace {

namespace fs = std::filesystem;

// The fake shell, with the real GTK dialogs parented to one real window.
class DialogApp : public testing::FakeApp {
 public:
  // The provider looks up the parent window by label when asked, so a dialog for a label other
  // than "main" gets no parent.
  DialogApp() {
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, "main");
    gtk_widget_show(GTK_WIDGET(window));
    provider = shell::make_gtk_dialog_provider([this](std::string_view label) -> GtkWindow* {
      return label == "main" ? window : nullptr;
    });
  }
  // GTK holds its own reference to a toplevel window, so the window has to be destroyed
  // explicitly.
  ~DialogApp() override { gtk_widget_destroy(GTK_WIDGET(window)); }
  shell::DialogProvider* dialogs() override { return provider.get(); }

  GtkWindow* window = nullptr;
  std::unique_ptr<shell::DialogProvider> provider;
};

// Handles what is pending and returns without blocking, so callers can check their own deadline in
// between.
void pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The visible file chooser dialog, once GTK has shown it.
GtkFileChooserDialog* wait_for_dialog() {
  // The dialog appears through the main loop, so the loop is turned until one is visible. After
  // ten seconds the result is null, which callers have to check.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pump();
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooserDialog* found = nullptr;
    for (GList* item = windows; item != nullptr; item = item->next) {
      // Any visible file chooser matches, so one left open by an earlier step would be taken for
      // the new dialog.
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        found = GTK_FILE_CHOOSER_DIALOG(item->data);
      }
    }
    g_list_free(windows);
    if (found != nullptr) return found;
    g_usleep(2000);
  }
  return nullptr;
}

std::vector<std::string> filter_names(GtkFileChooser* chooser) {
  std::vector<std::string> names;
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* item = filters; item != nullptr; item = item->next) {
    names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
  }
  // Only the list is freed; the filters still belong to the chooser.
  g_slist_free(filters);
  return names;
}

// Tests the filter selected at the moment, not every filter offered. A chooser without a filter
// shows everything, hence the true result.
bool filter_accepts(GtkFileChooser* chooser, const char* name) {
  GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
  if (filter == nullptr) return true;
  GtkFileFilterInfo info{};
  // GTK skips rules that need a field not announced here, so this has to match the field filled in
  // below.
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

struct Pending {
  bool answered = false;
  std::string text;
};

class FileDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  FileDialogs() { commands::register_dialog_commands(registry); }

  // Starts the command; the dialog it shows is handed to `act`, then the answer is awaited.
  std::string run(const std::string& name, Json args, const std::function<void(GtkFileChooserDialog*)>& act) {
    // Shared with the callback, so an answer that arrives after this function gave up still writes
    // to live memory.
    auto pending = std::make_shared<Pending>();
    commands::CommandEnv env{&app, nullptr, "main"};
    EXPECT_TRUE(commands::dispatch_command(registry, env, name, std::move(args), [pending](commands::Answer a) {
      pending->answered = true;
      pending->text = a.ok() ? json_text(*a) : a.error();
    }));
    GtkFileChooserDialog* dialog = wait_for_dialog();
    EXPECT_NE(dialog, nullptr) << name;
    // EXPECT_NE does not stop the function, and act would otherwise be given a null dialog.
    if (dialog == nullptr) return {};
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), app.window) << name;
    EXPECT_FALSE(pending->answered) << name;  // nothing answers while the user decides
    // The action has to send a response to the dialog; without one the loop below runs until its
    // deadline and the test fails.
    act(dialog);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both GTK's main context and the fake application are served in turn, as the answer may
    // depend on either.
    while (!pending->answered && std::chrono::steady_clock::now() < deadline) {
      pump();
      app.drain(5);
    }
    EXPECT_TRUE(pending->answered) << name;
    // Handles events still pending after the answer, so that closing the dialog is not left to the
    // next wait_for_dialog.
    pump();
    return pending->text;
  }

  static void cancel(GtkFileChooserDialog* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); }

  testing::TempDir dir;
  commands::CommandRegistry registry;
  DialogApp app;
};

TEST_F(FileDialogs, OpenNotesShowsNotesAndCanvasesInAnyCase) {
  const std::string answer = run("open_markdown_dialog", Json::object(), [](GtkFileChooserDialog* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
    EXPECT_EQ(filter_names(chooser), (std::vector<std::string>{"Markdown and JSON Canvas", "Markdown", "JSON Canvas"}));
    // The selected filter has to accept both kinds of file, so this also shows that the combined
    // filter is the one active at the start. Upper and mixed case names cover the matching of
    // extensions.
    EXPECT_TRUE(filter_accepts(chooser, "NOTES.MD"));
    EXPECT_TRUE(filter_accepts(chooser, "Board.Canvas"));
    EXPECT_FALSE(filter_accepts(chooser, "photo.png"));
    cancel(dialog);
  });
  // Several files can be chosen here, so cancelling gives an empty list, while the single-file
  // dialogs below give a null path.
  EXPECT_EQ(answer, R"({"paths":[]})");
}

TEST_F(FileDialogs, SaveDialogsProposeTheirNamesAndCancel) {
  const std::pair<const char*, const char*> cases[] = {{"new_markdown_file_dialog", "Untitled.md"},
                                                       {"new_canvas_file_dialog", "Untitled.canvas"}};
  for (const auto& [command, proposed] : cases) {
    const std::string answer = run(command, Json{{"defaultFolder", dir.str()}}, [&](GtkFileChooserDialog* dialog) {
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
      g_autofree char* name = gtk_file_chooser_get_current_name(chooser);
      EXPECT_STREQ(name, proposed);
      EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
      cancel(dialog);
    });
    EXPECT_EQ(answer, R"({"path":null})") << command;
  }
  // A cancelled save dialog must not leave a file behind, not even an empty one.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(FileDialogs, PickersCancel) {
  EXPECT_EQ(run("canvas_pick_file_dialog", Json{{"mode", "note"}}, [](GtkFileChooserDialog* dialog) {
              EXPECT_EQ(filter_names(GTK_FILE_CHOOSER(dialog)), std::vector<std::string>{"Markdown"});
              EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
              cancel(dialog);
            }),
            R"({"path":null})");
  EXPECT_EQ(run("canvas_pick_file_dialog", Json{{"mode", "image"}}, [](GtkFileChooserDialog* dialog) {
              // Image mode offers no filter at all, unlike note mode above.
              EXPECT_TRUE(filter_names(GTK_FILE_CHOOSER(dialog)).empty());
              cancel(dialog);
            }),
            R"({"path":null})");
  EXPECT_EQ(run("pick_folder_dialog", Json::object(), [](GtkFileChooserDialog* dialog) {
              EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
              cancel(dialog);
            }),
            R"({"path":null})");
}

TEST_F(FileDialogs, AcceptingANewNoteCreatesIt) {
  const std::string answer = run("new_markdown_file_dialog", Json{{"defaultFolder", dir.str()}},
                                 [&](GtkFileChooserDialog* dialog) {
                                   gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dir.str().c_str());
                                   // The name is given without an extension: "Ideas" has to become
                                   // "Ideas.md", with the bare name as its heading.
                                   gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "Ideas");
                                   // The response is sent directly, without pressing the dialog's
                                   // button.
                                   gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
                                 });
  // The folder is pasted into the expected JSON as it is, so this relies on a path without
  // characters that JSON escapes.
  EXPECT_EQ(answer, R"({"path":")" + dir.str() + R"(/Ideas.md"})");
  EXPECT_EQ(testing::read_file(dir.str() + "/Ideas.md"), "# Ideas\n");
}

}  // namespace
}  // namespace orvex
