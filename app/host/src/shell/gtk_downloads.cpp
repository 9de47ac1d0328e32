/*
 * Lets a page's own blob downloads through to a save dialog and cancels the others. A download is
 * checked when it starts, and only an accepted one gets the handler that asks for a destination.
 * That handler returns before the user has answered; the dialog's callback later sets the
 * destination or cancels.
 */
#include "shell/gtk_downloads.hpp"

#include "shell/dialogs.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace orvex::shell {
namespace {

// The closing slash ends the host name: without it "localhost.example" would match too.
constexpr std::string_view kOwnBlobPrefix = "blob:orvex-app://localhost/";

std::string label_of_view(GtkShell& shell, WebKitWebView* view) {
  for (const std::string& label : shell.window_labels()) {
    WindowRecord* record = shell.find(label);
    if (record != nullptr && record->view == view) return label;
  }
  return {};
}

std::string start_folder() {
  const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  if (pictures != nullptr && g_file_test(pictures, G_FILE_TEST_IS_DIR)) return pictures;
  return g_get_home_dir();
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  try {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Save;
    request.suggested_name = download_file_name(suggested != nullptr ? suggested : "");
    request.start_folder = start_folder();
    request.parent_label = label_of_view(*shell, webkit_download_get_web_view(download));
    // The download waits for its destination until the dialog answers.
    g_object_ref(download);
    // The reference just taken keeps the download alive while the dialog is open; both branches
    // reach the unref at the end.
    shell->dialogs()->show(request, [download](DialogAnswer answer) {
      if (answer && !answer->empty()) {
        // The save dialog has asked before replacing an existing file.
        webkit_download_set_allow_overwrite(download, TRUE);
        // WebKit is given the destination as a URI; a path that cannot be converted yields null
        // and cancels the download.
        g_autofree char* uri = g_filename_to_uri(answer->front().c_str(), nullptr, nullptr);
        if (uri != nullptr) webkit_download_set_destination(download, uri);
        else webkit_download_cancel(download);
      } else {
        webkit_download_cancel(download);
      }
      g_object_unref(download);
    });
  } catch (...) {
    // An exception must not unwind through GLib's C frames.
    webkit_download_cancel(download);
  }
  // TRUE tells WebKit the destination is being handled, though it may come later.
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  guarded("download-started", [&] {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr || !is_own_download_uri(uri)) {
      webkit_download_cancel(download);
      return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
  });
}

}  // namespace

bool is_own_download_uri(std::string_view uri) { return uri.starts_with(kOwnBlobPrefix); }

// For example "a/b\c.png" becomes "c.png", while "img/" leaves nothing and becomes "download".
std::string download_file_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  std::string name;
  for (const char c : base) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would be dropped without the
    // cast.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name.push_back(c);
  }
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

void install_downloads(GtkShell& shell, WebKitWebContext* context) {
  // The handler keeps a bare pointer, so the shell has to outlive this connection.
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &shell);
}

}  // namespace orvex::shell
