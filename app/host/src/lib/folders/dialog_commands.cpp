// The file dialogs. Each one is shown on the main loop and the command answers
// when the user closes it, so no thread waits on the user; a chosen new note or
// canvas is then written on the pool.
#include <memory>

#include "common/file_io.hpp"
#include "common/home.hpp"
#include "common/utf8.hpp"
#include "lib/folders/folder_commands.hpp"
#include "lib/folders/folders.hpp"
#include "path_utils/document_kinds.hpp"
#include "shell/dialogs.hpp"

namespace orvex::commands {
namespace {

using shell::DialogAnswer;
using shell::DialogRequest;
using shell::FileFilter;

const FileFilter kMarkdownFilter{"Markdown", {path_utils::kMarkdownExtensions.begin(), path_utils::kMarkdownExtensions.end()}};
const FileFilter kCanvasFilter{"JSON Canvas", {std::string(path_utils::kCanvasExtension)}};

// GTK shows one filter at a time, so the open dialog starts with one that shows notes and canvases together.
FileFilter documents_filter() {
  FileFilter both{"Markdown and JSON Canvas", kMarkdownFilter.extensions};
  both.extensions.push_back("canvas");
  return both;
}

constexpr std::string_view kDialogFailed = "dialog task failed: {}";

std::string dialog_failure(const std::string& message) { return "dialog task failed: " + message; }

OrderedJson path_answer(const std::optional<std::string>& path) {
  return OrderedJson{{"path", path ? OrderedJson(lossy_utf8(*path)) : OrderedJson(nullptr)}};
}

// The starting folder when the caller named an existing one.
std::optional<std::string> start_folder(const std::optional<std::string>& folder) {
  if (folder && is_directory(*folder)) return folder;
  return std::nullopt;
}

// Shows the dialog for the calling window and hands the outcome to `then`.
void show_dialog(const CommandEnv& env, DialogRequest request, Responder respond,
                 std::function<void(std::vector<std::string>, Responder)> then) {
  shell::DialogProvider* dialogs = env.app != nullptr ? env.app->dialogs() : nullptr;
  if (dialogs == nullptr) {
    respond(fail(dialog_failure("no file dialogs are available")));
    return;
  }
  request.parent_label = env.window_label;
  dialogs->show(request, [respond, then = std::move(then)](DialogAnswer answer) {
    if (!answer) {
      respond(fail(dialog_failure(answer.error())));
      return;
    }
    then(std::move(*answer), respond);
  });
}

// A save dialog whose chosen path is turned into a new file on the pool.
void register_new_file_dialog(CommandRegistry& registry, std::string_view name, FileFilter filter,
                              std::string suggested, Result<std::string> (*write)(const std::string&)) {
  registry.add({name, {"defaultFolder"}, RunClass::MainLoop,
                [filter, suggested, write](const CommandEnv& env, const Args& args, Responder respond) {
    auto folder = args.optional_string("defaultFolder");
    if (!folder) return respond(std::move(folder).take_error());
    DialogRequest request;
    request.kind = DialogRequest::Kind::Save;
    request.filters = {filter};
    request.suggested_name = suggested;
    request.start_folder = start_folder(*folder);
    show_dialog(env, std::move(request), std::move(respond),
                [env, write](std::vector<std::string> paths, Responder respond) {
                  if (paths.empty()) return respond(path_answer(std::nullopt));
                  answer_from_pool(
                      env,
                      [chosen = paths.front(), write]() -> Answer {
                        auto written = write(chosen);
                        if (!written) return std::move(written).take_error();
                        return path_answer(*written);
                      },
                      respond, {kDialogFailed});
                });
  }, {kDialogFailed}});
}

}  // namespace

void register_dialog_commands(CommandRegistry& registry) {
  registry.add({"open_markdown_dialog", {"defaultFolder"}, RunClass::MainLoop,
                [](const CommandEnv& env, const Args& args, Responder respond) {
    auto folder = args.optional_string("defaultFolder");
    if (!folder) return respond(std::move(folder).take_error());
    DialogRequest request;
    request.kind = DialogRequest::Kind::Open;
    request.multiple = true;
    // In the active note's folder, else the home folder (never the chooser's "Recent").
    request.start_folder = start_folder(*folder);
    if (!request.start_folder) request.start_folder = start_folder(home_dir());
    request.filters = {documents_filter(), kMarkdownFilter, kCanvasFilter};
    show_dialog(env, std::move(request), std::move(respond), [](std::vector<std::string> paths, Responder respond) {
      OrderedJson list = OrderedJson::array();
      for (const auto& path : paths) list.push_back(lossy_utf8(path));
      respond(OrderedJson{{"paths", std::move(list)}});
    });
  }, {kDialogFailed}});

  register_new_file_dialog(registry, "new_markdown_file_dialog", kMarkdownFilter, "Untitled.md", folders::write_new_note);
  register_new_file_dialog(registry, "new_canvas_file_dialog", kCanvasFilter, "Untitled.canvas",
                           folders::write_new_canvas);

  registry.add({"canvas_pick_file_dialog", {"mode", "defaultFolder"}, RunClass::MainLoop,
                [](const CommandEnv& env, const Args& args, Responder respond) {
    auto mode = args.string("mode");
    if (!mode) return respond(std::move(mode).take_error());
    auto folder = args.optional_string("defaultFolder");
    if (!folder) return respond(std::move(folder).take_error());
    DialogRequest request;
    request.kind = DialogRequest::Kind::Open;
    if (*mode == "note") request.filters = {kMarkdownFilter};
    request.start_folder = start_folder(*folder);
    show_dialog(env, std::move(request), std::move(respond), [](std::vector<std::string> paths, Responder respond) {
      respond(path_answer(paths.empty() ? std::nullopt : std::optional<std::string>(paths.front())));
    });
  }, {kDialogFailed}});

  registry.add({"pick_folder_dialog", {}, RunClass::MainLoop, [](const CommandEnv& env, const Args&, Responder respond) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::PickFolder;
    show_dialog(env, std::move(request), std::move(respond), [](std::vector<std::string> paths, Responder respond) {
      respond(path_answer(paths.empty() ? std::nullopt : std::optional<std::string>(paths.front())));
    });
  }, {kDialogFailed}});
}

}  // namespace orvex::commands
