// Folder listing, the document scan, drops, and the dialog commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "lib/folders/folder_commands.hpp"
#include "lib/folders/folders.hpp"
#include "shell/dialogs.hpp"
#include "support/command_runner.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_dir.hpp"

namespace orvex::folders {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Gives every test its own empty folder, command registry and fake app, since gtest builds a new
// fixture object for each test. No files, scripted answers or recorded requests carry over from
// one test to the next.
class FolderCommands : public ::testing::Test {
 protected:
  FolderCommands() {
    commands::register_folder_commands(registry);
    commands::register_dialog_commands(registry);
  }
  // Goes through the registry by command name, so argument checks and the JSON form of the answer
  // are tested along with the work itself. The outcome's text is the answer when ok is true and
  // the error message otherwise. The window label matters to dialogs, which record it as their
  // parent.
  testing::CommandOutcome run(const std::string& name, Json args, const std::string& window = "main") {
    return testing::run_command(registry, app, name, std::move(args), window);
  }
  std::string root() const { return dir.str(); }

  TempDir dir;
  commands::CommandRegistry registry;
  // app.scripted.script holds the answers dialogs will give, one for each dialog in order; when it
  // is empty the user cancels. app.scripted.requests records what every dialog was asked to show.
  testing::FakeAppWithDialogs app;
};

// ---- list_folder_entries

TEST_F(FolderCommands, ListingSkipsHiddenEntriesAndIgnoresCase) {
  // Folders are sorted among the files and not grouped, so "Notes" follows "b.md". The answer is
  // compared as text, which makes key order part of the check.
  dir.write("b.md", "");
  dir.write("A.md", "");
  dir.write(".hidden", "");
  dir.write("Notes/x.md", "");
  auto listed = run("list_folder_entries", Json{{"folderPath", root()}});
  ASSERT_TRUE(listed.ok) << listed.text;
  EXPECT_EQ(listed.text, R"({"entries":[{"isDir":false,"name":"A.md","relPath":"A.md"},)"
                         R"({"isDir":false,"name":"b.md","relPath":"b.md"},)"
                         R"({"isDir":true,"name":"Notes","relPath":"Notes"}]})");
}

TEST_F(FolderCommands, ListingOrdersByFullyLowerCasedNames) {
  // Names compare character by character after lower-casing, not by numeric value, so "10" comes
  // before "9". Accented letters sort after all of a to z: "ärger" and "éclair" follow "zz".
  for (const char* name : {"zeta", "Éclair", "eclair.md", "ÄRGER", "apfel", "Zz", "10", "9"}) dir.write(name, "");
  auto entries = list_folder_entries(root(), std::nullopt);
  ASSERT_TRUE(entries.ok());
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"10", "9", "apfel", "eclair.md", "zeta", "Zz", "ÄRGER", "Éclair"}));
}

TEST_F(FolderCommands, ListingASubFolder) {
  dir.write("sub/deeper/n.md", "");
  dir.write("sub/a.md", "");
  // A link to a folder is listed as a folder. A link whose target is missing is still listed, as a
  // file, and does not make the listing fail.
  fs::create_symlink(root() + "/sub/deeper", root() + "/sub/linked");
  fs::create_symlink(root() + "/nowhere", root() + "/sub/dangling");
  const char* expected = R"({"entries":[{"isDir":false,"name":"a.md","relPath":"sub/a.md"},)"
                         R"({"isDir":false,"name":"dangling","relPath":"sub/dangling"},)"
                         R"({"isDir":true,"name":"deeper","relPath":"sub/deeper"},)"
                         R"({"isDir":true,"name":"linked","relPath":"sub/linked"}]})";
  EXPECT_EQ(run("list_folder_entries", Json{{"folderPath", root()}, {"dirRelPath", "sub"}}).text, expected);
  // A backslash in the request works as a separator, but the relPath values in the answer use
  // forward slashes.
  auto deeper = run("list_folder_entries", Json{{"folderPath", root()}, {"dirRelPath", "sub\\deeper"}});
  EXPECT_EQ(deeper.text, R"({"entries":[{"isDir":false,"name":"n.md","relPath":"sub/deeper/n.md"}]})");
  // An absent and a null dirRelPath both list the folder itself.
  EXPECT_EQ(run("list_folder_entries", Json{{"folderPath", root()}, {"dirRelPath", nullptr}}).text,
            run("list_folder_entries", Json{{"folderPath", root()}}).text);
}

TEST_F(FolderCommands, ListingRefusals) {
  const std::string file = dir.write("f.md", "");
  dir.write("sub/a.md", "");
  // "sub/../sub" would end up inside the folder and is refused all the same, so a ".." step is not
  // resolved first. The strings with a null byte are built with an explicit length; without it the
  // text would end at "sub", which exists, and the case would test nothing. A value of the wrong
  // type gets the argument error and not a path error.
  const std::pair<Json, std::string> cases[] = {
      {Json{{"folderPath", file}}, "folder path is not a directory"},
      {Json{{"folderPath", root() + "/missing"}}, "folder path is not a directory"},
      {Json{{"folderPath", root()}, {"dirRelPath", "missing"}}, "directory not found"},
      {Json{{"folderPath", root()}, {"dirRelPath", "f.md"}}, "directory not found"},
      {Json{{"folderPath", root()}, {"dirRelPath", "../"}}, "directory not found"},
      {Json{{"folderPath", root()}, {"dirRelPath", "sub/../sub"}}, "directory not found"},
      {Json{{"folderPath", root()}, {"dirRelPath", "sub\\..\\.."}}, "directory not found"},
      {Json{{"folderPath", root()}, {"dirRelPath", "/etc"}}, "directory not found"},
      {Json{{"folderPath", root()}, {"dirRelPath", std::string("sub\0x", 5)}}, "directory not found"},
      {Json{{"folderPath", root() + std::string("\0", 1)}}, "folder path is not a directory"},
      {Json{{"folderPath", root()}, {"dirRelPath", 3}},
       "invalid args `dirRelPath` for command `list_folder_entries`: invalid type: integer `3`, expected a string"},
  };
  for (const auto& [args, error] : cases) {
    auto outcome = run("list_folder_entries", args);
    EXPECT_FALSE(outcome.ok) << args.dump();
    EXPECT_EQ(outcome.text, error) << args.dump();
  }
}

// ---- the document scan

std::vector<std::string> rel_paths(const std::vector<ScannedDocument>& documents) {
  std::vector<std::string> out;
  for (const auto& d : documents) out.push_back(d.rel_path);
  // Sorted so that the tests do not depend on the order in which the walk meets the files.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DocumentScan, FollowsLinksButEntersNoFolderTwiceAndNeverClimbs) {
  TempDir dir;
  dir.write("notes/a.md", "");
  dir.write("notes/b.canvas", "");
  dir.write("notes/image.png", "");
  dir.write("notes/.hidden/h.md", "");
  dir.write("notes/sub/c.MD", "");
  dir.write("notes/sub/d.excalidraw", "");
  dir.write("elsewhere/e.md", "");
  dir.write("outside.md", "");
  const fs::path notes = dir.path() / "notes";
  fs::create_symlink(notes, notes / "sub" / "loop");            // back to the root
  fs::create_symlink(dir.path(), notes / "up");                 // to the root's parent
  fs::create_symlink(notes / "sub", notes / "sub-again");       // a folder already reached
  fs::create_symlink(dir.path() / "elsewhere", notes / "other");  // a folder outside the tree
  fs::create_symlink(notes / "a.md", notes / "alias.md");       // a note reached through a link

  // The image and the .excalidraw file are left out by extension, while "c.MD" counts because case
  // is ignored. Hidden folders are scanned here, although the folder listing skips them. Had the
  // walk followed "up", outside.md would appear as a seventh document.
  const auto documents = collect_workspace_document_files(notes.string());
  std::vector<std::string> found = rel_paths(documents);
  // "sub" is entered once, under whichever of its two names the walk meets first.
  ASSERT_EQ(found.size(), 6u);
  // Both possible names sort after "other/e.md", so this entry is last either way and can be
  // checked and removed before the exact comparison.
  EXPECT_TRUE(found[5] == "sub/c.MD" || found[5] == "sub-again/c.MD") << found[5];
  found.pop_back();
  EXPECT_EQ(found, (std::vector<std::string>{".hidden/h.md", "a.md", "alias.md", "b.canvas", "other/e.md"}));
  // The path keeps the name of the link it was reached through: a note under "other" is reported
  // below notes/other, not below elsewhere.
  for (const auto& d : documents) EXPECT_EQ(d.path, (notes / d.rel_path).string());
}

TEST(DocumentScan, SubFolderTrailingSlashAndMissingRoot) {
  TempDir dir;
  dir.write("n/a.md", "");
  // The trailing slash must not be doubled in the resulting paths.
  const auto documents = collect_workspace_document_files(dir.str() + "/n/");
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].path, dir.str() + "/n/a.md");
  // A root that is missing, or is a file, gives an empty list and not an error.
  EXPECT_TRUE(collect_workspace_document_files(dir.str() + "/missing").empty());
  EXPECT_TRUE(collect_workspace_document_files(dir.str() + "/n/a.md").empty());
}

// ---- drops

TEST_F(FolderCommands, DropOpensEachFileOnce) {
  const std::string note = dir.write("Todo.md", "");
  const std::string other = dir.write("todo.md", "");  // another file on a case-sensitive file system
  fs::create_symlink(note, root() + "/link.md");
  dir.write("folder/z.md", "");
  dir.write("folder/.hidden/h.md", "");
  dir.write("folder/A.md", "");
  dir.write("folder/pic.png", "");
  fs::create_symlink(note, root() + "/folder/again.md");
  const std::vector<std::string> dropped = {note, root() + "/./Todo.md", root() + "/link.md", root() + "/TODO.MD",
                                            other, root() + "/folder", root() + "/folder/pic.png"};
  auto outcome = run("markdown_drop_resolve", Json{{"paths", dropped}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  // Dropped files keep their order, and the folder's documents follow, sorted by path with hidden
  // folders included. folder/again.md is missing because it links to a note already taken, which
  // leaves five. scopePaths returns the dropped list unchanged, repeats and unopenable entries
  // too.
  const Json expected_paths = {note, other, root() + "/folder/.hidden/h.md", root() + "/folder/A.md",
                               root() + "/folder/z.md"};
  EXPECT_EQ(outcome.text, json_text(OrderedJson{{"paths", expected_paths},
                                                {"total", 5},
                                                {"truncated", false},
                                                {"scopePaths", dropped}}));
}

TEST_F(FolderCommands, DropOfNothingOpenable) {
  const std::string image = dir.write("pic.png", "");
  // Having nothing to open is still a success: the paths are empty, while both inputs, even the
  // missing one, come back in scopePaths.
  auto outcome = run("markdown_drop_resolve", Json{{"paths", {image, root() + "/missing.md"}}});
  EXPECT_EQ(outcome.text, R"({"paths":[],"total":0,"truncated":false,"scopePaths":[")" + image + R"(",")" + root() +
                              R"(/missing.md"]})");
  auto bad = run("markdown_drop_resolve", Json{{"paths", "not a list"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.text, "invalid args `paths` for command `markdown_drop_resolve`: invalid type: string \"not a list\", "
                      "expected a sequence");
}

TEST_F(FolderCommands, DropCanAccept) {
  const std::string note = dir.write("n.md", "");
  const std::string image = dir.write("pic.png", "");
  // An empty folder with a picture's name, to show that a folder is accepted for being a folder,
  // without regard to its name or to what it holds.
  fs::create_directories(dir.path() / "folder.png");
  // One openable entry is enough for the whole drop, so a picture next to a note is accepted. An
  // empty list is not.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "false"},
      {{image}, "false"},
      {{root() + "/missing.md"}, "false"},
      {{image, note}, "true"},
      {{root() + "/folder.png"}, "true"},
  };
  for (const auto& [paths, answer] : cases) {
    EXPECT_EQ(run("markdown_drop_can_accept", Json{{"paths", paths}}).text, answer) << Json(paths).dump();
  }
}

// ---- dialogs and the files they create

TEST(NewFiles, ExtensionsAreFixedUp) {
  // An extension that is already there is kept, even the "2" of "v1.2". The leading dot of
  // ".hidden" does not start an extension, so ".md" is added.
  const std::pair<const char*, const char*> markdown[] = {
      {"/n/Ideas", "/n/Ideas.md"},   {"/n/Ideas.md", "/n/Ideas.md"}, {"/n/Ideas.TXT", "/n/Ideas.TXT"},
      {"/n/a.MarkDown", "/n/a.MarkDown"}, {"/n/.hidden", "/n/.hidden.md"}, {"/n/v1.2", "/n/v1.2"},
  };
  for (const auto& [in, out] : markdown) EXPECT_EQ(ensure_markdown_extension(in), out) << in;
  // Unlike notes, a canvas has a foreign extension replaced and not kept: "Board.txt" becomes
  // "Board.canvas". A bare trailing dot is replaced as well.
  const std::pair<const char*, const char*> canvas[] = {
      {"/n/Board", "/n/Board.canvas"}, {"/n/Board.txt", "/n/Board.canvas"}, {"/n/B.CANVAS", "/n/B.CANVAS"},
      {"/n/a.", "/n/a.canvas"},       {"/n/.b", "/n/.b.canvas"},
  };
  for (const auto& [in, out] : canvas) EXPECT_EQ(ensure_canvas_extension(in), out) << in;
  // Two bytes for the opening line, 15 for "nodes", 14 for "edges" and 2 for the closing line,
  // line breaks included.
  EXPECT_EQ(kEmptyCanvas.size(), 33u);
}

TEST_F(FolderCommands, NewNoteDialogCreatesTheNote) {
  struct Case {
    std::string chosen;
    std::string answer;  // JSON text, or the error
    std::string created;
    std::string content;
  };
  dir.write("Existing.md", "keep me");
  dir.write("Replace.md", "old");
  // The heading written into a new note is the file name without its extension. Missing parent
  // folders are created, as for deep/er. A replacement is allowed only when the chosen path needed
  // no extension added, because only then did the dialog ask about that very file.
  const Case cases[] = {
      {root() + "/Ideas", R"({"path":")" + root() + R"(/Ideas.md"})", "Ideas.md", "# Ideas\n"},
      {root() + "/Ideas.txt", R"({"path":")" + root() + R"(/Ideas.txt"})", "Ideas.txt", "# Ideas\n"},
      {root() + "/deep/er/Plan.md", R"({"path":")" + root() + R"(/deep/er/Plan.md"})", "deep/er/Plan.md", "# Plan\n"},
      // The user typed "Existing": the dialog never asked about Existing.md, so it is not replaced.
      {root() + "/Existing", "file already exists", "Existing.md", "keep me"},
      // The user chose Replace.md itself and confirmed replacing it in the dialog.
      {root() + "/Replace.md", R"({"path":")" + root() + R"(/Replace.md"})", "Replace.md", "# Replace\n"},
  };
  for (const auto& c : cases) {
    // Each round queues one answer and runs one dialog, so the script is empty again before the
    // next case.
    app.scripted.script.push_back(std::vector<std::string>{c.chosen});
    auto outcome = run("new_markdown_file_dialog", Json{{"defaultFolder", root()}}, "editor-2");
    EXPECT_EQ(outcome.text, c.answer) << c.chosen;
    EXPECT_EQ(read_file(root() + "/" + c.created), c.content) << c.chosen;
  }
  // All cases send the same arguments, so checking the first request covers what the dialog was
  // asked to show.
  const shell::DialogRequest& request = app.scripted.requests.front();
  EXPECT_EQ(request.kind, shell::DialogRequest::Kind::Save);
  EXPECT_EQ(request.suggested_name, "Untitled.md");
  EXPECT_EQ(request.start_folder, root());
  EXPECT_EQ(request.parent_label, "editor-2");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "Markdown");
  EXPECT_EQ(request.filters[0].extensions,
            (std::vector<std::string>{"md", "markdown", "mdown", "mdwn", "mkd", "mkdn", "mdoc", "mdtext", "mdtxt"}));
}

TEST_F(FolderCommands, NewCanvasDialogCreatesAnEmptyCanvas) {
  dir.write("Taken.canvas", "{}");
  // The chosen name is not the one created: the extension is swapped before the file is written,
  // so no Board.txt may appear.
  app.scripted.script.push_back(std::vector<std::string>{root() + "/Board.txt"});
  auto made = run("new_canvas_file_dialog", Json{{"defaultFolder", root() + "/missing"}});
  EXPECT_EQ(made.text, R"({"path":")" + root() + R"(/Board.canvas"})");
  EXPECT_EQ(read_file(root() + "/Board.canvas"), "{\n  \"nodes\": [],\n  \"edges\": []\n}\n");
  EXPECT_FALSE(fs::exists(root() + "/Board.txt"));
  EXPECT_EQ(app.scripted.requests.back().suggested_name, "Untitled.canvas");
  EXPECT_EQ(app.scripted.requests.back().start_folder, std::nullopt);  // not an existing folder
  EXPECT_EQ(app.scripted.requests.back().filters[0].name, "JSON Canvas");

  // "Taken" turns into Taken.canvas, a file the dialog never asked about, so the command refuses
  // and leaves its content alone.
  app.scripted.script.push_back(std::vector<std::string>{root() + "/Taken"});
  EXPECT_EQ(run("new_canvas_file_dialog", Json::object()).text, "file already exists");
  EXPECT_EQ(read_file(root() + "/Taken.canvas"), "{}");
}

TEST_F(FolderCommands, CancelledDialogsAnswerNothingChosen) {
  const std::pair<std::string, Json> cases[] = {
      {"open_markdown_dialog", Json::object()},
      {"new_markdown_file_dialog", Json::object()},
      {"new_canvas_file_dialog", Json{{"defaultFolder", nullptr}}},
      {"canvas_pick_file_dialog", Json{{"mode", "note"}}},
      {"pick_folder_dialog", Json::object()},
  };
  for (const auto& [command, args] : cases) {
    auto outcome = run(command, args);  // nothing scripted: the user cancels
    EXPECT_TRUE(outcome.ok) << command;
    // A cancel is a success, not an error. The dialog that can return several files answers an
    // empty list, the others a null path.
    EXPECT_EQ(outcome.text, command == "open_markdown_dialog" ? R"({"paths":[]})" : R"({"path":null})") << command;
  }
  // Counts the entries in the folder: a cancelled dialog must not leave a file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

TEST_F(FolderCommands, OpenAndPickDialogs) {
  // The byte 0xff is not valid UTF-8 and cannot stand in JSON text, so the answer carries the
  // replacement character in its place. The order of the chosen files is kept.
  app.scripted.script.push_back(std::vector<std::string>{"/n/b.md", "/n/a.canvas", "/n/\xff.md"});
  EXPECT_EQ(run("open_markdown_dialog", Json::object()).text, R"({"paths":["/n/b.md","/n/a.canvas","/n/�.md"]})");
  // Refers into the list of recorded requests, which the next dialog adds to, so it is read only
  // before another one runs.
  const auto& open = app.scripted.requests.back();
  EXPECT_TRUE(open.multiple);
  ASSERT_EQ(open.filters.size(), 3u);
  // The nine note extensions plus the one for canvases.
  EXPECT_EQ(open.filters[0].extensions.size(), 10u);  // notes and canvases together, shown first
  EXPECT_EQ(open.filters[1].name, "Markdown");
  EXPECT_EQ(open.filters[2].name, "JSON Canvas");

  app.scripted.script.push_back(std::vector<std::string>{"/n/x.png"});
  EXPECT_EQ(run("canvas_pick_file_dialog", Json{{"mode", "file"}, {"defaultFolder", root()}}).text,
            R"({"path":"/n/x.png"})");
  EXPECT_TRUE(app.scripted.requests.back().filters.empty());  // any mode but "note" shows every file
  EXPECT_EQ(app.scripted.requests.back().start_folder, root());
  EXPECT_FALSE(app.scripted.requests.back().multiple);
  // Nothing is scripted, so this dialog is cancelled, but its request is recorded and the filter
  // can be checked.
  run("canvas_pick_file_dialog", Json{{"mode", "note"}});
  EXPECT_EQ(app.scripted.requests.back().filters.at(0).name, "Markdown");

  app.scripted.script.push_back(std::vector<std::string>{"/n"});
  EXPECT_EQ(run("pick_folder_dialog", Json::object()).text, R"({"path":"/n"})");
  EXPECT_EQ(app.scripted.requests.back().kind, shell::DialogRequest::Kind::PickFolder);
}

TEST_F(FolderCommands, OpenDialogStartsInTheActiveNotesFolderElseTheHomeFolder) {
  dir.write("notes/a.md", "");
  // The test's own folder serves as the home folder, so the fallback can be told apart from the
  // notes folder and does not depend on the real one.
  testing::ScopedEnv env("HOME", root());
  // A default folder is used only if it exists; a missing, null or absent one falls back to the
  // home folder. The new canvas dialog differs: with a missing folder it names no start folder at
  // all.
  const std::pair<Json, std::string> cases[] = {
      {Json{{"defaultFolder", root() + "/notes"}}, root() + "/notes"},
      {Json{{"defaultFolder", root() + "/gone"}}, root()},
      {Json{{"defaultFolder", nullptr}}, root()},
      {Json::object(), root()},
  };
  for (const auto& [args, folder] : cases) {
    run("open_markdown_dialog", args);
    EXPECT_EQ(app.scripted.requests.back().start_folder, folder) << args.dump();
  }
}

TEST_F(FolderCommands, DialogFailures) {
  // A failure in the script makes the dialog itself fail, which is an error with a prefix and is
  // kept apart from a cancel.
  app.scripted.script.push_back(fail("the portal went away"));
  EXPECT_EQ(run("pick_folder_dialog", Json::object()).text, "dialog task failed: the portal went away");
  // The mode is required, and leaving it out is reported as an argument error.
  EXPECT_EQ(run("canvas_pick_file_dialog", Json::object()).text,
            "invalid args `mode` for command `canvas_pick_file_dialog`: missing required key");

  // An app that offers no dialogs must get an ordinary error answer through the same prefix.
  testing::FakeApp no_dialogs;
  auto outcome = testing::run_command(registry, no_dialogs, "open_markdown_dialog", Json::object());
  EXPECT_EQ(outcome.text, "dialog task failed: no file dialogs are available");
}

TEST(DialogFilters, GlobsMatchAnyLetterCase) {
  // Each letter becomes a pair of both cases, while a digit has no case and stays bare, as the 4
  // of "mp4" shows.
  EXPECT_EQ(shell::case_insensitive_glob("md"), "*.[mM][dD]");
  EXPECT_EQ(shell::case_insensitive_glob("mp4"), "*.[mM][pP]4");
}

}  // namespace
}  // namespace orvex::folders
