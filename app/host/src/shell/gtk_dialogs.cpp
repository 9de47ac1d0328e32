/*
 * Turns a dialog request into a native GTK file chooser and hands the chosen paths back through a
 * callback. show() returns once the chooser is up; the answer comes later from the main loop,
 * through on_response. Until then the callback lives in a PendingDialog owned by the signal
 * connection. GtkShell makes one provider on first use, and parent windows are looked up by label
 * at each request.
 */
#include "shell/gtk_dialogs.hpp"

#include "common/file_io.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace orvex::shell {
namespace {

struct PendingDialog {
  DialogCallback done;
};

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
  }
  g_slist_free_full(names, g_free);
  return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  std::vector<std::string> paths;
  // Any other response leaves the list empty, so a cancel reaches the callback as an empty list.
  if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
  // Taken out of `pending` before the call, so the stored callback cannot run twice.
  DialogCallback done = std::move(pending->done);
  pending->done = nullptr;
  guarded("file dialog answer", [&] {
    if (done) done(std::move(paths));
  });
  g_object_unref(dialog);  // the reference taken in show(); the emission keeps the dialog alive until it returns
}

// GObject runs this when the connection goes away, so a dialog destroyed without a response frees
// its callback too.
void free_pending(gpointer data, GClosure*) { delete static_cast<PendingDialog*>(data); }

class GtkDialogProvider final : public DialogProvider {
 public:
  explicit GtkDialogProvider(std::function<GtkWindow*(std::string_view)> parent_of) : parent_of_(std::move(parent_of)) {}

  void show(const DialogRequest& request, DialogCallback done) override {
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    if (request.kind == DialogRequest::Kind::Save) action = GTK_FILE_CHOOSER_ACTION_SAVE;
    if (request.kind == DialogRequest::Kind::PickFolder) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    GtkWindow* parent = parent_of_ ? parent_of_(request.parent_label) : nullptr;
    GtkFileChooserNative* native = gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), parent != nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.kind == DialogRequest::Kind::Open && request.multiple);
    if (request.kind == DialogRequest::Kind::Save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!request.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    }
    // c_str() would end at an embedded NUL: "/home/a\0b" would open "/home/a", a folder nobody
    // asked for.
    if (request.start_folder && !has_nul(*request.start_folder)) {
      gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
    }
    // Each new filter has a floating reference, which the chooser takes over, so nothing is
    // released here.
    for (const FileFilter& filter : request.filters) gtk_file_chooser_add_filter(chooser, make_gtk_file_filter(filter));
    g_signal_connect_data(native, "response", G_CALLBACK(on_response), new PendingDialog{std::move(done)}, free_pending,
                          GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  }

 private:
  std::function<GtkWindow*(std::string_view)> parent_of_;
};

}  // namespace

// A file matches when one of the patterns does; with no extensions the filter has no rule and
// matches nothing.
GtkFileFilter* make_gtk_file_filter(const FileFilter& filter) {
  GtkFileFilter* gtk_filter = gtk_file_filter_new();
  gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
  for (const std::string& extension : filter.extensions) {
    gtk_file_filter_add_pattern(gtk_filter, case_insensitive_glob(extension).c_str());
  }
  return gtk_filter;
}

std::unique_ptr<DialogProvider> make_gtk_dialog_provider(std::function<GtkWindow*(std::string_view)> parent_of) {
  return std::make_unique<GtkDialogProvider>(std::move(parent_of));
}

DialogProvider* GtkShell::dialogs() {
  if (!dialogs_) {
    // The label is resolved when a dialog is shown, so an unknown one gives a dialog without a
    // parent, which is not modal.
    dialogs_ = make_gtk_dialog_provider([this](std::string_view label) -> GtkWindow* {
      WindowRecord* record = find(label);
      return record != nullptr ? record->window : nullptr;
    });
  }
  return dialogs_.get();
}

}  // namespace orvex::shell
