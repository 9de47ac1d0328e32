/*
 * Checks how a named command with JSON arguments is dispatched to its handler and how the answer
 * comes back. Many of the tests go through one helper, which parses the argument text, passes it
 * to dispatch_command with a fake app, drains the app's queue and records whether the name was
 * handled and answered. A registry of echo handlers sends back what each handler read and counts
 * the runs, so a test can tell a call refused early from one that reached a handler. The tests on
 * concurrent answers and on the responder's lifetime call dispatch_command directly, because they
 * need to choose when the queue is drained. Two more tests cover the declarations: that they match
 * a shared fixture, and that wrong ones are refused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <filesystem>
#include <fstream>

#include "lib/commands/dispatcher.hpp"
#include "lib/startup/program_commands.hpp"
#include "support/fake_app.hpp"

namespace orvex::commands {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;

// Test implementations that read their arguments the way the real commands do
// and echo what they read.
CommandRegistry echo_registry(std::atomic<int>* runs) {
  // The handlers keep the raw counter pointer, so the counter has to outlive the returned
  // registry. Each handler raises it before reading an argument, so a run is counted even when an
  // argument is then refused.
  CommandRegistry registry;
  registry.add({"read_markdown_file", {"path"}, RunClass::Loop, [runs](const CommandEnv&, const Args& args) -> Answer {
    ++*runs;
    auto path = args.string("path");
    if (!path) return std::move(path).take_error();
    return OrderedJson{{"path", *path}};
  }});
  // An optional argument comes back in two layers: the outer result fails when the value has the
  // wrong type, and the inner optional is empty when the key is missing or null. That is why the
  // value is read with two dereferences and why both absent forms are echoed as null.
  registry.add({"list_folder_entries", {"folderPath", "dirRelPath"}, RunClass::Loop, [runs](const CommandEnv&, const Args& args) -> Answer {
    ++*runs;
    auto folder = args.string("folderPath");
    if (!folder) return std::move(folder).take_error();
    auto dir = args.optional_string("dirRelPath");
    if (!dir) return std::move(dir).take_error();
    return OrderedJson{{"dir", dir->has_value() ? OrderedJson(**dir) : OrderedJson(nullptr)}};
  }});
  registry.add({"quick_open_search", {"query", "limit"}, RunClass::Loop, [runs](const CommandEnv&, const Args& args) -> Answer {
    ++*runs;
    auto query = args.string("query");
    if (!query) return std::move(query).take_error();
    auto limit = args.optional_u64("limit");
    if (!limit) return std::move(limit).take_error();
    return OrderedJson{{"limit", limit->has_value() ? OrderedJson(**limit) : OrderedJson(nullptr)}};
  }});
  registry.add({"write_markdown_file", {"args"}, RunClass::Loop, [runs](const CommandEnv&, const Args& args) -> Answer {
    ++*runs;
    // The list gives the record's field names in order. An object is matched by name and an array
    // by position, so reordering the names would change what an array such as
    // ["/a.md","t",1700000000000,true] means.
    auto record = args.record("args", {"path", "text", "expectedModified", "overwrite"});
    if (!record) return std::move(record).take_error();
    auto path = record->string("path");
    auto text = record->string("text");
    auto expected = record->optional_u64("expectedModified");
    auto overwrite = record->optional_boolean("overwrite");
    // The four fields are read first and checked afterwards, so with several bad fields the answer
    // names the first in this order: path, text, expectedModified, overwrite.
    if (!path) return std::move(path).take_error();
    if (!text) return std::move(text).take_error();
    if (!expected) return std::move(expected).take_error();
    if (!overwrite) return std::move(overwrite).take_error();
    // The fields are set one after another because the tests compare the serialized text, where
    // the order of the keys counts.
    OrderedJson out;
    out["path"] = *path;
    out["text"] = *text;
    out["expected"] = expected->has_value() ? OrderedJson(**expected) : OrderedJson(nullptr);
    out["overwrite"] = overwrite->value_or(false);
    return out;
  }});
  registry.add({"quick_open_set_scope", {"paths"}, RunClass::Loop, [runs](const CommandEnv&, const Args& args) -> Answer {
    ++*runs;
    auto paths = args.string_list("paths");
    if (!paths) return std::move(paths).take_error();
    return OrderedJson(*paths);
  }});
  registry.add({"write_attachment_file", {"args"}, RunClass::Loop, [runs](const CommandEnv&, const Args& args) -> Answer {
    ++*runs;
    auto record = args.record("args", {"directory", "fileName", "bytes"});
    if (!record) return std::move(record).take_error();
    auto bytes = record->bytes("bytes");
    if (!bytes) return std::move(bytes).take_error();
    // Answers just the number of bytes, so [1,2,255] gives 3. The other two fields are declared
    // but not read here.
    return OrderedJson(bytes->size());
  }});
  return registry;
}

// Handled and answered are kept apart because a name can be refused without the responder being
// called. The answer starts as a failure, so a call that was not answered cannot pass for a
// success.
struct Outcome {
  bool handled = false;
  bool answered = false;
  Answer answer = fail("no answer");
};

Outcome call(const CommandRegistry& registry, FakeApp& app, std::string_view name, std::string_view args_json,
             std::string label = "main") {
  Outcome outcome;
  // Text the parser refuses never reaches dispatch_command. The error is put together here from
  // the command name and the parser's message, so {"path":"a","path":"b"} for read_markdown_file
  // ends in "duplicate field `path`" and counts as handled and answered.
  auto args = parse_json_strict(args_json);
  if (!args) {
    outcome.handled = true;
    outcome.answered = true;
    outcome.answer = fail("invalid args for command `" + std::string(name) + "`: " + args.error());
    return outcome;
  }
  // State and environment are locals that the handler sees through pointers, and the responder
  // writes to a local outcome. The call therefore has to be finished by the time the function
  // returns, which the drain below is there for.
  ManagedState state{std::make_shared<AppState>(), nullptr};
  CommandEnv env{&app, &state, std::move(label)};
  outcome.handled = dispatch_command(registry, env, name, std::move(*args), [&](Answer a) {
    outcome.answered = true;
    outcome.answer = std::move(a);
  });
  // Runs what was queued for the main thread. The pool cases among the failure tests rely on this
  // one drain to have delivered their answer.
  app.drain();
  return outcome;
}

struct ArgCase {
  const char* command;
  const char* args;
  const char* expected;  // answer JSON, or the error text prefixed with "!"
};

TEST(DispatcherArguments, ReadsArgumentsByKeyAndRejectsBadOnes) {
  // The error texts are compared whole, so rewording a message in the argument reader means
  // changing this table too. An unknown extra key is ignored, while a key in the wrong case counts
  // as missing.
  const ArgCase cases[] = {
      {"read_markdown_file", R"({"path":"/n/a.md"})", R"({"path":"/n/a.md"})"},
      {"read_markdown_file", R"({"path":"/n/a.md","unknown":[1,2]})", R"({"path":"/n/a.md"})"},
      {"read_markdown_file", R"({"path":null})",
       "!invalid args `path` for command `read_markdown_file`: invalid type: null, expected a string"},
      {"read_markdown_file", R"({})", "!invalid args `path` for command `read_markdown_file`: missing required key"},
      {"read_markdown_file", R"({"Path":"/n/a.md"})",
       "!invalid args `path` for command `read_markdown_file`: missing required key"},
      {"read_markdown_file", R"({"path":7})",
       "!invalid args `path` for command `read_markdown_file`: invalid type: integer `7`, expected a string"},
      {"read_markdown_file", R"({"path":"a","path":"b"})",
       "!invalid args for command `read_markdown_file`: duplicate field `path`"},
      {"list_folder_entries", R"({"folderPath":"/n"})", R"({"dir":null})"},
      {"list_folder_entries", R"({"folderPath":"/n","dirRelPath":null})", R"({"dir":null})"},
      {"list_folder_entries", R"({"folderPath":"/n","dirRelPath":"sub"})", R"({"dir":"sub"})"},
      {"quick_open_search", R"({"query":"x","limit":10})", R"({"limit":10})"},
      {"quick_open_search", R"({"query":"x","limit":null})", R"({"limit":null})"},
      {"quick_open_search", R"({"query":"x"})", R"({"limit":null})"},
      {"quick_open_search", R"({"query":"x","limit":"5"})",
       "!invalid args `limit` for command `quick_open_search`: invalid type: string \"5\", expected an unsigned integer"},
      {"quick_open_search", R"({"query":"x","limit":2.5})",
       "!invalid args `limit` for command `quick_open_search`: invalid type: floating point `2.5`, expected an unsigned integer"},
      {"quick_open_search", R"({"query":"x","limit":-1})",
       "!invalid args `limit` for command `quick_open_search`: invalid type: integer `-1`, expected an unsigned integer"},
      {"write_markdown_file", R"({"args":{"path":"/a.md","text":"t"}})",
       R"({"path":"/a.md","text":"t","expected":null,"overwrite":false})"},
      {"write_markdown_file", R"({"args":["/a.md","t",1700000000000,true]})",
       R"({"path":"/a.md","text":"t","expected":1700000000000,"overwrite":true})"},
      {"write_markdown_file", R"({"args":["/a.md","t"]})",
       "!invalid args `args` for command `write_markdown_file`: invalid length 2, expected 4 elements in sequence"},
      {"write_markdown_file", R"({"args":{"path":"/a.md","text":"t","expectedModified":-5}})",
       "!invalid args `args` for command `write_markdown_file`: field `expectedModified`: invalid type: integer `-5`, "
       "expected an unsigned integer"},
      {"write_markdown_file", R"({"args":{"path":"/a.md","text":"t","path":"/b.md"}})",
       "!invalid args for command `write_markdown_file`: duplicate field `path`"},
      {"write_markdown_file", R"({"args":"text"})",
       "!invalid args `args` for command `write_markdown_file`: invalid type: string \"text\", expected a map or a "
       "sequence"},
      {"quick_open_set_scope", R"({"paths":["/a","/b"]})", R"(["/a","/b"])"},
      {"quick_open_set_scope", R"({"paths":["/a",3]})",
       "!invalid args `paths` for command `quick_open_set_scope`: invalid type: integer `3`, expected a string"},
      {"write_attachment_file", R"({"args":{"directory":"/d","fileName":"a.png","bytes":[1,2,255]}})", "3"},
      {"write_attachment_file", R"({"args":{"directory":"/d","fileName":"a.png","bytes":[1,256]}})",
       "!invalid args `args` for command `write_attachment_file`: field `bytes`: invalid type: integer `256`, "
       "expected u8"},
  };
  FakeApp app;
  for (const ArgCase& c : cases) {
    // Declared before the registry, since the handlers built in the next line hold a pointer to
    // it. Each case gets a new pair.
    std::atomic<int> runs = 0;
    const CommandRegistry registry = echo_registry(&runs);
    const Outcome outcome = call(registry, app, c.command, c.args);
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    ASSERT_TRUE(outcome.handled);
    ASSERT_TRUE(outcome.answered);
    const std::string expected = c.expected;
    // The mark cannot be confused with an answer, since the JSON texts in the table begin with a
    // brace, a bracket or a digit. An empty expected text is not allowed, because front() needs a
    // character.
    if (expected.front() == '!') {
      ASSERT_FALSE(outcome.answer.ok());
      EXPECT_EQ(outcome.answer.error(), expected.substr(1));
    } else {
      ASSERT_TRUE(outcome.answer.ok()) << outcome.answer.error();
      EXPECT_EQ(json_text(*outcome.answer), expected);
    }
  }
}

TEST(DispatcherArguments, ArgumentObjectMustBeAnObject) {
  FakeApp app;
  std::atomic<int> runs = 0;
  const CommandRegistry registry = echo_registry(&runs);
  // Each payload is well-formed JSON, but none is an object that could hold argument keys. The
  // registry is shared by the loop, so the zero count afterwards covers the three calls together.
  for (const char* payload : {"[1,2]", "\"x\"", "null"}) {
    const Outcome outcome = call(registry, app, "read_markdown_file", payload);
    ASSERT_TRUE(outcome.answered);
    EXPECT_FALSE(outcome.answer.ok()) << payload;
  }
  EXPECT_EQ(runs, 0);
}

TEST(DispatcherNames, UnknownOrMiscasedNamesAreNotHandled) {
  FakeApp app;
  std::atomic<int> runs = 0;
  const CommandRegistry registry = echo_registry(&runs);
  // Names have to match exactly: a changed case, a trailing space and an empty name are misses.
  // For a miss dispatch_command returns false and leaves the responder uncalled even after a
  // drain, so the return value is the caller's one sign that no answer will come.
  for (const char* name : {"Read_Markdown_File", "read_markdown_file ", "no_such_command", "", "plugin:window|close",
                           "settings_get" /* a program command, not registered here */}) {
    const Outcome outcome = call(registry, app, name, "{}");
    EXPECT_FALSE(outcome.handled) << name;
    EXPECT_FALSE(outcome.answered) << name;
  }
  EXPECT_EQ(runs, 0);
}

// The program's commands are the ones the shared fixture names, each with the
// argument keys the front end sends.
TEST(CommandDeclarations, MatchTheSharedFixture) {
  // The path starts from this source file, not from the working directory, so the source tree has
  // to be present where the test was built.
  const fs::path fixture = fs::path(__FILE__).parent_path() / "../../../../tests/fixtures/host-commands.json";
  std::ifstream in(fixture);
  ASSERT_TRUE(in) << fixture;
  const Json expected = Json::parse(in);
  ASSERT_TRUE(expected.is_object());

  CommandRegistry registry;
  register_program_commands(registry);
  Json declared = Json::object();
  // The keys go into an array, so their order has to agree with the fixture as well. Adding,
  // renaming or reordering a command's arguments means changing both sides.
  for (const auto& command : registry.commands()) {
    Json keys = Json::array();
    for (std::string_view key : command->keys) keys.push_back(std::string(key));
    declared[std::string(command->name)] = std::move(keys);
  }
  EXPECT_EQ(declared, expected) << "declared: " << declared.dump();
}

// A handler's shape has to fit its run class: Loop takes one that returns its answer, MainLoop one
// that is given a responder. Both mismatches and a repeated name throw, and the size check at the
// end shows that a refused declaration is not kept.
TEST(CommandDeclarations, RefuseASecondDeclarationAndAMismatchedHandler) {
  CommandRegistry registry;
  SyncHandler now = [](const CommandEnv&, const Args&) -> Answer { return OrderedJson(nullptr); };
  LaterHandler later = [](const CommandEnv&, const Args&, Responder respond) { respond(OrderedJson(nullptr)); };
  registry.add({"settings_get", {}, RunClass::Loop, now});
  EXPECT_THROW(registry.add({"settings_get", {}, RunClass::Loop, now}), std::logic_error);
  EXPECT_THROW(registry.add({"pick_folder_dialog", {}, RunClass::Loop, later}), std::logic_error);
  EXPECT_THROW(registry.add({"links_targets", {}, RunClass::MainLoop, now}), std::logic_error);
  EXPECT_EQ(registry.commands().size(), 1u);
}

TEST(DispatcherArguments, ReadingAnUndeclaredKeyFails) {
  FakeApp app;
  CommandRegistry registry;
  // The handler reads "text" although only "path" is declared. The call sends a "text" value, yet
  // reading it fails, so a handler whose key list has fallen behind its code shows up at once
  // instead of working by chance.
  registry.add({"read_markdown_file", {"path"}, RunClass::Loop, [](const CommandEnv&, const Args& args) -> Answer {
                  auto text = args.string("text");
                  if (!text) return std::move(text).take_error();
                  return OrderedJson(*text);
                }});
  const Outcome outcome = call(registry, app, "read_markdown_file", R"({"path":"/a.md","text":"x"})");
  ASSERT_FALSE(outcome.answer.ok());
  EXPECT_EQ(outcome.answer.error(),
            "invalid args `text` for command `read_markdown_file`: not a declared argument of the command");
}

// Whatever a handler throws, of whatever type and wherever it runs, the call
// gets one error answer and the program goes on.
TEST(DispatcherFailures, AHandlerThatThrowsAnswersAnErrorInEveryRunClass) {
  struct Case {
    const char* name;
    RunClass run;
    // The text is a template whose {} is replaced by the exception's message; without a template
    // the message stands alone. With answers_false the throw becomes a successful answer of false.
    PoolFailure failure;
    bool std_exception;
    const char* expected;  // the error text, or "false" for a false answer
  };
  // The "other" cases throw an int, which has no message, so "unknown error" takes its place:
  // "failed to list system fonts: {}" becomes "failed to list system fonts: unknown error".
  const Case cases[] = {
      {"loop_std", RunClass::Loop, {}, true, "disk gone"},
      {"loop_other", RunClass::Loop, {}, false, "unknown error"},
      {"pool_std", RunClass::Pool, {"drop resolve task failed: {}"}, true, "drop resolve task failed: disk gone"},
      {"pool_other", RunClass::Pool, {"failed to list system fonts: {}"}, false,
       "failed to list system fonts: unknown error"},
      {"pool_false", RunClass::Pool, {.answers_false = true}, true, "false"},
      {"later_std", RunClass::MainLoop, {"dialog task failed: {}"}, true, "dialog task failed: disk gone"},
      {"later_other", RunClass::MainLoop, {"dialog task failed: {}"}, false, "dialog task failed: unknown error"},
  };
  FakeApp app;
  CommandRegistry registry;
  for (const Case& c : cases) {
    // The flag is captured by value, so the copies kept in the registry do not depend on the loop
    // variable.
    auto raise = [std_exception = c.std_exception] {
      if (std_exception) throw std::runtime_error("disk gone");
      throw 42;
    };
    // The two branches exist because add() refuses a handler whose shape does not fit its run
    // class. The MainLoop handler throws without touching its responder, so the one answer has to
    // come from the dispatcher.
    if (c.run == RunClass::MainLoop) {
      registry.add({c.name, {}, c.run, [raise](const CommandEnv&, const Args&, Responder) { raise(); }, c.failure});
    } else {
      registry.add({c.name, {}, c.run, [raise](const CommandEnv&, const Args&) -> Answer {
                      raise();
                      return OrderedJson(nullptr);
                    },
                    c.failure});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = call(registry, app, c.name, "{}");
    ASSERT_TRUE(outcome.handled);
    ASSERT_TRUE(outcome.answered);
    if (std::string_view(c.expected) == "false") {
      ASSERT_TRUE(outcome.answer.ok());
      EXPECT_EQ(*outcome.answer, OrderedJson(false));
    } else {
      ASSERT_FALSE(outcome.answer.ok());
      EXPECT_EQ(outcome.answer.error(), c.expected);
    }
  }
}

TEST(DispatcherBlocking, ConcurrentAnswersReachTheirOwnCallers) {
  FakeApp app;
  CommandRegistry registry;
  registry.add({"theme_write_stylesheets", {"colorsCss"}, RunClass::Pool,
                [](const CommandEnv&, const Args& args) -> Answer {
                  auto colors = args.string("colorsCss");
                  if (!colors) return std::move(colors).take_error();
                  // The first call finishes last.
                  if (*colors == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(60));
                  return OrderedJson(*colors);
                }});
  // State, environment and the two containers are used until the last answer has been delivered,
  // so they have to live past the second drain.
  ManagedState state;
  CommandEnv env{&app, &state, "main"};
  std::vector<std::string> order;
  std::map<std::string, std::string> answers;
  for (const char* colors : {"slow", "fast"}) {
    // The second key is not declared for this command and is ignored. The loop variable is
    // captured by value, because the answers arrive after the loop has moved on.
    ASSERT_TRUE(dispatch_command(registry, env, "theme_write_stylesheets",
                                 Json{{"colorsCss", colors}, {"typographyCss", ""}}, [&, colors](Answer a) {
                                   order.push_back(colors);
                                   answers[colors] = a.ok() ? a->get<std::string>() : a.error();
                                 }));
  }
  // Holds even if a worker has already finished: answers wait for the drain, so the containers are
  // touched on this thread alone and need no lock.
  EXPECT_TRUE(order.empty()) << "blocking commands answer later, on the main thread";
  app.drain();
  // The pause is longer than the 60 ms the slow handler sleeps, so the second drain finds its
  // answer. Shortening it below that would make the count check fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  app.drain();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "fast");
  EXPECT_EQ(answers["slow"], "slow");
  EXPECT_EQ(answers["fast"], "fast");
}

// The shell's responder holds the page's reply, whose script objects may only be
// released on the main thread. Once the answer has run there, nothing a worker
// still holds may keep it alive.
TEST(DispatcherAsync, TheCallersResponderIsReleasedOnTheMainThread) {
  FakeApp app;
  CommandRegistry registry;
  Responder kept;
  registry.add({"pick_folder_dialog", {}, RunClass::MainLoop,
                [&kept](const CommandEnv&, const Args&, Responder respond) { kept = std::move(respond); }});
  ManagedState state;
  CommandEnv env{&app, &state, "main"};
  // The shared pointer is moved into the callback below, which then holds the one strong
  // reference. The weak pointer shows when that callback has been destroyed.
  auto reply = std::make_shared<int>(0);
  std::weak_ptr<int> alive = reply;
  bool answered = false;
  ASSERT_TRUE(dispatch_command(registry, env, "pick_folder_dialog", Json::object(),
                               [reply = std::move(reply), &answered](Answer) { answered = true; }));
  // The thread is joined before the drain, so the answer is already waiting, while the callback
  // itself runs on this thread.
  std::thread([&kept] { kept(OrderedJson(nullptr)); }).join();  // answers from a worker, keeps its copy
  app.drain();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(alive.expired()) << "the worker's copy still holds the page's reply";
  // Cleared after the check on purpose: the point is that the reply is gone while this copy of the
  // responder still exists.
  kept = nullptr;
}

}  // namespace
}  // namespace orvex::commands
