// The updater against a release server on 127.0.0.1 started by the test, with a
// signing key pair made by the test.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "common/base64.hpp"
#include "config/app_identity.hpp"
#include "lib/updates/update_commands.hpp"
#include "lib/updates/updater.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace orvex::updates {
namespace {

using testing::FakeApp;
using testing::TempDir;

std::string base64(const std::string& bytes) {
  // The length macro counts the terminating NUL: three input bytes give four characters and a
  // buffer of five, and dropping the last one leaves the four.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// Copies by length, so zero bytes inside keys and signatures survive, where building from a C
// string would stop at the first one.
std::string bytes_of(const unsigned char* data, std::size_t size) { return std::string(data, data + size); }

// A signing key as minisign makes them.
struct TestKey {
  unsigned char id[8];
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];

  TestKey() {
    // libsodium has to be initialised before random bytes or keys are drawn. It returns 0 the
    // first time and 1 when that was already done, so several keys can be made in one test.
    EXPECT_GE(sodium_init(), 0);
    randombytes_buf(id, sizeof id);
    crypto_sign_keypair(pk, sk);
  }

  // The setting is base64 around a two-line text whose second line is base64 again. That inner
  // line holds the algorithm "Ed", the 8-byte key id and the 32-byte public key, 42 bytes in all.
  std::string public_key_setting() const {
    const std::string line = base64("Ed" + bytes_of(id, 8) + bytes_of(pk, sizeof pk));
    return base64("untrusted comment: minisign public key: test\n" + line + "\n");
  }

  // The base64 text of a signature file over `data`.
  std::string sign(const std::string& data, const std::string& algorithm = "ED",
                   const std::string& trusted = "timestamp:1781168703\tfile:orvex", const unsigned char* claimed_id = nullptr) const {
    unsigned char sig[crypto_sign_BYTES];
    // "ED" signs the 64-byte BLAKE2b digest of the data, while other names sign the data itself. A
    // signature made with "XX" is therefore valid in its mathematics, and the algorithm field is
    // the thing that gets it refused.
    if (algorithm == "ED") {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk);
    } else {
      crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk);
    }
    // The second signature covers the first one followed by the trusted comment. This ties the
    // comment to this signature, so it can be neither edited nor moved to another one unnoticed.
    const std::string comment_input = bytes_of(sig, sizeof sig) + trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(comment_input.data()),
                         comment_input.size(), sk);
    // The file has four lines: a free comment, the signature line, the trusted comment and the
    // second signature. claimed_id changes the id written in the signature line but not the key
    // that signs, which lets a test forge the id alone.
    const std::string file = "untrusted comment: signature from test key\n" +
                             base64(algorithm + bytes_of(claimed_id ? claimed_id : id, 8) + bytes_of(sig, sizeof sig)) +
                             "\ntrusted comment: " + trusted + "\n" + base64(bytes_of(global, sizeof global)) + "\n";
    return base64(file);
  }
};

// A release server on 127.0.0.1 with its own thread and main context.
class LocalServer {
 public:
  struct Route {
    unsigned status = 200;
    std::string body;
    std::string location;
  };

  LocalServer() {
    // The thread starts in the constructor body because it uses the mutex, the condition and the
    // maps, which are declared after thread_ and would not exist yet in its initialiser.
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    // The wait ends on success or failure, so a server that cannot listen does not hang the test.
    // Once it returns, port_ no longer changes, which is why url() can read it without the lock.
    ready_.wait(lock, [this] { return port_ != 0 || failed_; });
  }
  ~LocalServer() {
    // The quit is queued on the server's own context and runs inside its loop. It therefore also
    // works when the loop has not started turning yet, where a direct quit could come too early
    // and be lost.
    g_main_context_invoke(context_, +[](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    // The join must finish before the members are destroyed, since the handler uses the maps and
    // the mutex.
    thread_.join();
  }

  // Replaces an earlier answer for the same path, so a test can change what the server says
  // between two requests. The lock is needed because the handler reads the map on the server
  // thread.
  void set(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    // A path that was not requested gets a fresh entry of 0, so asking about it is fine.
    return hits_[path];
  }

 private:
  void serve() {
    context_ = g_main_context_new();
    // The server is created while this context is the thread's default, so its sockets are served
    // by the loop below and not by the global default context.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, &LocalServer::handle, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // number chosen is read back from the server's address.
    const bool listening = soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    {
      // The result is stored under the mutex that the constructor waits with, so its wake-up
      // cannot be missed, and the context and loop pointers set earlier become visible to that
      // thread too.
      std::lock_guard lock(mutex_);
      if (listening) {
        GSList* uris = soup_server_get_uris(server);
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      } else {
        failed_ = true;
        g_clear_error(&error);
      }
    }
    ready_.notify_all();
    if (listening) g_main_loop_run(loop_);
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<LocalServer*>(data);
    std::lock_guard lock(self->mutex_);
    // Counted before the lookup, so requests that end in a 404 count as well.
    ++self->hits_[path];
    const auto it = self->routes_.find(path);
    if (it == self->routes_.end()) {
      soup_server_message_set_status(message, 404, nullptr);
      return;
    }
    soup_server_message_set_status(message, it->second.status, nullptr);
    if (!it->second.location.empty()) {
      // A route with a location carries this header beside its status, which is how the tests
      // stage a redirect.
      soup_message_headers_replace(soup_server_message_get_response_headers(message), "Location",
                                   it->second.location.c_str());
    }
    // The body is copied because the message is sent after the lock is released, and by then set()
    // may have replaced the route that owns the text.
    soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY, it->second.body.data(),
                                     it->second.body.size());
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  int port_ = 0;
  bool failed_ = false;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
};

// Builds the manifest by pasting text without escaping, which lets tests put in wrong types and
// empty values. extra must be empty or end with a comma, since the "platforms" field follows it
// directly.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& extra = R"("notes":"Faster start-up","pub_date":"2026-06-11T09:05:03Z",)") {
  return "{\"version\":\"" + version + "\"," + extra + "\"platforms\":{\"" + std::string(current_platform()) +
         "\":{\"url\":\"" + url + "\",\"signature\":\"" + signature + "\"}}}";
}

TEST(UpdaterKey, TheBuiltInKeyIsAMinisignEd25519Key) {
  EXPECT_EQ(config::kUpdaterPublicKey.size(), 152u);
  auto key = parse_public_key(config::kUpdaterPublicKey);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key_id_text(key->key_id), "0B0C3AA7A505865F");
}

TEST(UpdaterKey, MalformedKeysAreRefused) {
  TestKey test;
  // The untouched key must be accepted first; otherwise the refusals below could have some other
  // cause than the damage done in each row.
  ASSERT_TRUE(parse_public_key(test.public_key_setting()));
  const std::string good_line = base64("Ed" + bytes_of(test.id, 8) + bytes_of(test.pk, 32));
  const std::string cases[] = {
      "",
      "not base64!",
      base64("untrusted comment: x\n"),
      base64("untrusted comment: x\n" + good_line),  // no final line break
      base64("untrusted comment: x\n" + base64("Ed" + bytes_of(test.id, 8)) + "\n"),
      base64("untrusted comment: x\n" + base64("EC" + bytes_of(test.id, 8) + bytes_of(test.pk, 32)) + "\n"),
      base64("untrusted comment: x\n" + good_line + "\nextra\n"),
  };
  // The rows damage one layer at a time: the outer base64, the number of lines, the final line
  // break, the length of the inner data and the algorithm name. The row with just the algorithm
  // and the id lacks the key bytes altogether.
  for (const auto& text : cases) EXPECT_FALSE(parse_public_key(text)) << text;
}

TEST(UpdaterSignature, VerifiesTheFileTheKeyIdAndTheTrustedComment) {
  TestKey key;
  TestKey other;
  auto public_key = parse_public_key(key.public_key_setting());
  ASSERT_TRUE(public_key);
  // The literal is split after \x7f because the E that follows is a hexadecimal digit and would
  // otherwise be read as part of the escape.
  const std::string release = "\x7f" "ELF release bytes";
  const std::vector<std::uint8_t> data(release.begin(), release.end());
  std::string tampered_text = release;
  // Flips one bit, turning the 'r' of "release" into an 's'. The length stays the same, so nothing
  // but the signature can reveal the change.
  tampered_text[5] ^= 1;
  const std::vector<std::uint8_t> tampered(tampered_text.begin(), tampered_text.end());

  // On success the result is the trusted comment, which the caller may rely on because its
  // signature has been checked too.
  EXPECT_EQ(*verify_signature(data, key.sign(release, "ED"), *public_key), "timestamp:1781168703\tfile:orvex");
  // The form that signs the data directly, without the digest, is accepted as well.
  EXPECT_TRUE(verify_signature(data, key.sign(release, "Ed"), *public_key));

  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::string signature;
    const char* error_part;
  };
  // A signature file whose trusted comment was edited after signing.
  std::string edited = std::string(reinterpret_cast<const char*>(decode_base64(key.sign(release))->data()),
                                   decode_base64(key.sign(release))->size());
  // Both texts are ten characters long, so the file keeps its layout and four lines. The signature
  // over the data still holds, and just the one over the comment fails.
  edited.replace(edited.find("file:orvex"), 10, "file:other");
  const Case cases[] = {
      {"tampered file", tampered, key.sign(release), "does not match the downloaded file"},
      {"another key", data, other.sign(release), "not with the updater key"},
      {"another key claiming our id", data, other.sign(release, "ED", "t", key.id), "does not match"},
      {"edited trusted comment", data, base64(edited), "trusted comment does not verify"},
      {"unknown algorithm", data, key.sign(release, "XX"), "unknown algorithm"},
      {"missing", data, "", "no signature"},
      {"not base64", data, "%%%%", "not base64"},
      {"three lines", data, base64("a\nb\nc\n"), "must have 4 lines"},
  };
  // Each row must fail at its own step, so the message is checked and not merely the failure. A
  // foreign key is caught by its id; when it claims our id, it gets past that step and fails on
  // the signature itself.
  for (const Case& c : cases) {
    auto result = verify_signature(c.data, c.signature, *public_key);
    ASSERT_FALSE(result) << c.name;
    EXPECT_NE(result.error().find(c.error_part), std::string::npos) << c.name << ": " << result.error();
  }
}

TEST(UpdaterManifest, ParsesNewerReleasesAndRefusesMalformedOnes) {
  const auto current = *config::parse_semver("1.8.0");
  const std::string platform(current_platform());
  // The result has three outcomes: an error for a malformed manifest, an empty value for a release
  // that is not newer, and the release data. Callers have to look at both layers.
  auto newer = parse_manifest(manifest("1.9.0", "https://r.example/orvex", "c2ln"), current, platform);
  ASSERT_TRUE(newer) << newer.error();
  ASSERT_TRUE(newer->has_value());
  EXPECT_EQ((*newer)->version, "1.9.0");
  EXPECT_EQ((*newer)->notes, std::optional<std::string>("Faster start-up"));
  EXPECT_EQ((*newer)->date, std::optional<std::string>("2026-06-11 9:05:03.0 +00:00:00"));
  EXPECT_EQ((*newer)->url, "https://r.example/orvex");
  EXPECT_EQ((*newer)->signature, "c2ln");

  // "1.8.0-rc.1" belongs here because a pre-release sorts before its final version, so it is older
  // than the installed 1.8.0.
  for (const char* version : {"1.8.0", "1.7.9", "1.8.0-rc.1", "0.9.0"}) {
    auto result = parse_manifest(manifest(version, "u", "s"), current, platform);
    ASSERT_TRUE(result) << version;
    EXPECT_FALSE(result->has_value()) << version;
  }
  // Without the extra fields, the notes and the date are absent and not an error. In the table
  // below, the same fields with a wrong type or an unreadable date make the whole manifest fail.
  auto bare = parse_manifest(manifest("2.0.0", "u", "s", ""), current, platform);
  ASSERT_TRUE(bare && bare->has_value());
  EXPECT_EQ((*bare)->date, std::nullopt);
  EXPECT_EQ((*bare)->notes, std::nullopt);

  const std::pair<std::string, const char*> bad[] = {
      {"not json", "invalid release manifest"},
      {"[1,2]", "not a JSON object"},
      {R"({"platforms":{}})", "no \"version\""},
      {manifest("v1.9", "u", "s"), "invalid version"},
      {manifest("1.9.0", "u", "s", R"("pub_date":"yesterday",)"), "invalid release date"},
      {manifest("1.9.0", "u", "s", R"("notes":7,)"), "\"notes\" is not text"},
      {manifest("1.9.0", "", "s"), "no \"url\""},
      {manifest("1.9.0", "u", ""), "no \"signature\""},
      {R"({"version":"1.9.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})", "has no build for"},
      {R"({"version":"1.9.0"})", "no \"platforms\""},
  };
  // An empty url or signature is treated like a missing one. A manifest that lists other platforms
  // but not this one is an error too, even though its version is newer.
  for (const auto& [text, part] : bad) {
    auto result = parse_manifest(text, current, platform);
    ASSERT_FALSE(result) << text;
    EXPECT_NE(result.error().find(part), std::string::npos) << text << ": " << result.error();
  }
}

TEST(UpdaterManifest, ReleaseDatesAreWrittenWithTheirOffset) {
  const std::pair<const char*, const char*> cases[] = {
      {"2026-06-11T09:05:03Z", "2026-06-11 9:05:03.0 +00:00:00"},
      {"2026-06-11T23:59:59.120+02:30", "2026-06-11 23:59:59.12 +02:30:00"},
      {"2026-01-02t00:00:00.000000001-05:00", "2026-01-02 0:00:00.000000001 -05:00:00"},
      {"2026-01-02 10:11:12-00:00", "2026-01-02 10:11:12.0 +00:00:00"},
  };
  // The hour loses its leading zero, so 09 becomes 9. The fraction loses trailing zeros but keeps
  // at least one digit: .120 becomes .12 and no fraction becomes .0. The offset gains seconds, and
  // -00:00 is written with a plus. A lower-case t or a blank may stand between date and time.
  for (const auto& [input, expected] : cases) {
    auto result = format_release_date(input);
    ASSERT_TRUE(result) << input << ": " << result.error();
    EXPECT_EQ(*result, expected);
  }
  // In order: month 13, no seconds, no offset, text after the offset, hour 24, and a decimal point
  // without digits.
  for (const char* bad : {"2026-13-01T00:00:00Z", "2026-06-11T09:05Z", "2026-06-11T09:05:03", "2026-06-11T09:05:03Zx",
                          "2026-06-11T24:00:00Z", "2026-06-11T09:05:03.Z"}) {
    EXPECT_FALSE(format_release_date(bad)) << bad;
  }
}

// The update commands against the local server, with a stand-in program file.
class UpdateCommandsTest : public ::testing::Test {
 protected:
  // Sets up an installed program at version 1.8.0 and an updater that trusts the test's key. The
  // tests change single fields of config afterwards, and call() picks those changes up.
  void SetUp() override {
    program_ = dir.write("bin/orvex", original);
    ::chmod(program_.c_str(), 0755);
    config.manifest_url = server.url("/updates/stable/latest.json");
    config.public_key = key.public_key_setting();
    config.current_version = "1.8.0";
    config.install_path = program_;
    // The local server speaks plain HTTP, which the updater refuses unless this is set.
    config.allow_loopback_http = true;
    config.timeout_seconds = 5;
  }

  // Runs one command and returns its answer as text: the JSON on success, or "!" and the message
  // on failure. The registry is built anew each time from the current config, so a test can alter
  // a setting between two calls. "no answer" is what remains if the callback does not run.
  std::string call(const char* name) {
    commands::CommandRegistry registry;
    commands::register_update_commands(registry, config);
    std::string text = "no answer";
    ManagedState state;
    commands::CommandEnv env{&app, &state, "main"};
    (void)commands::dispatch_command(registry, env, name, Json::object(),
                                     [&](commands::Answer a) { text = a ? a->dump() : "!" + a.error(); });
    // The answer may arrive after the dispatch has returned. It has to be waited for here, because
    // the callback writes to a local variable of this function.
    app.drain(15000);
    return text;
  }

  // The signature is passed in apart from the served bytes, so a test can publish a pair that does
  // not match.
  void publish(const std::string& version, const std::string& served, const std::string& signature) {
    server.set("/updates/stable/latest.json", {200, manifest(version, server.url("/dl/orvex-" + version), signature)});
    server.set("/dl/orvex-" + version, {200, served});
  }

  // Besides the program's content this counts the files next to it, since a download stored there
  // and then refused has to be cleaned up again.
  void expect_original_untouched() {
    EXPECT_EQ(testing::read_file(program_), original);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "bin")) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
  }

  const std::string original = "\x7f" "ELF the installed 1.8.0 program";
  const std::string next = "\x7f" "ELF the 1.9.0 program";
  TestKey key;
  LocalServer server;
  FakeApp app;
  TempDir dir;
  UpdaterConfig config;
  std::string program_;
};

TEST_F(UpdateCommandsTest, InstallsAGoodReleaseInPlace) {
  publish("1.9.0", next, key.sign(next));
  EXPECT_EQ(call("updates_check"),
            R"({"update":{"available":true,"body":"Faster start-up","currentVersion":"1.8.0",)"
            R"("date":"2026-06-11 9:05:03.0 +00:00:00","version":"1.9.0"}})");
  EXPECT_EQ(call("updates_download_and_install"), R"({"installed":true,"version":"1.9.0"})");
  // The check above just reported the release; the install command fetches it and puts the new
  // bytes at the same path.
  EXPECT_EQ(testing::read_file(program_), next);
  struct stat info{};
  ASSERT_EQ(::stat(program_.c_str(), &info), 0);
  // The mask removes the file type and keeps the permission bits along with set-user-id,
  // set-group-id and sticky. The new file must be executable like the one it replaces, or the next
  // start would fail.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(UpdateCommandsTest, OlderOrEqualVersionsAreNoUpdate) {
  for (const char* version : {"1.8.0", "1.7.0"}) {
    publish(version, next, key.sign(next));
    EXPECT_EQ(call("updates_check"),
              R"({"update":{"available":false,"body":null,"currentVersion":"1.8.0","date":null,"version":null}})");
    EXPECT_EQ(call("updates_download_and_install"), R"({"installed":false,"version":null})");
    // The release is served and correctly signed, so the version comparison alone has to stop the
    // install, and it must do so before the download.
    EXPECT_EQ(server.requests(std::string("/dl/orvex-") + version), 0) << "nothing is downloaded";
  }
  expect_original_untouched();
}

TEST_F(UpdateCommandsTest, RefusesTamperedAndWronglySignedReleases) {
  TestKey other;
  std::string tampered = next;
  // Changes the final 'm' into 'M'. The size stays equal, so a length check would not notice.
  tampered.back() ^= 0x20;
  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    const char* error_part;
  };
  const Case cases[] = {
      {"tampered download", tampered, key.sign(next), "does not match the downloaded file"},
      {"signed by another key", next, other.sign(next), "not with the updater key"},
      {"signature that is not one", next, base64("garbage\n"), "must have 4 lines"},
  };
  // Each row publishes the same newer version, so the update is wanted and reaches the signature
  // check. The loop also shows that one refused attempt leaves the program ready for the next.
  for (const Case& c : cases) {
    publish("1.9.0", c.served, c.signature);
    const std::string answer = call("updates_download_and_install");
    EXPECT_TRUE(answer.starts_with("!failed to download and install update: ")) << c.name << ": " << answer;
    EXPECT_NE(answer.find(c.error_part), std::string::npos) << c.name << ": " << answer;
    expect_original_untouched();
  }
}

TEST_F(UpdateCommandsTest, RefusesPlainHttpAndBadServers) {
  publish("1.9.0", next, key.sign(next));
  config.allow_loopback_http = false;
  const std::string refused = call("updates_check");
  EXPECT_TRUE(refused.starts_with("!failed to initialize updater: refusing http://127.0.0.1:")) << refused;
  // Both commands give the same message, because the manifest address is judged while the updater
  // is being set up and before either one does its own work.
  EXPECT_EQ(call("updates_download_and_install"), refused);
  config.allow_loopback_http = true;

  // A download URL or a redirect that leaves https (outside loopback) is refused before any request.
  server.set("/updates/stable/latest.json", {200, manifest("1.9.0", "http://example.com/orvex", key.sign(next))});
  // The manifest itself came from an accepted address, but the download address inside it is
  // judged again by the same rule.
  std::string answer = call("updates_download_and_install");
  EXPECT_EQ(answer, "!failed to download and install update: refusing http://example.com/orvex: updates are fetched over https only");
  server.set("/updates/stable/latest.json", {200, manifest("1.9.0", server.url("/moved"), key.sign(next))});
  server.set("/moved", {302, "", "http://example.com/orvex"});
  // Here the first address is accepted and the server redirects to a refused one. The message
  // names the target, which shows that redirects are checked step by step and not followed
  // blindly.
  answer = call("updates_download_and_install");
  EXPECT_EQ(answer, "!failed to download and install update: refusing http://example.com/orvex: updates are fetched over https only");

  // The version is a JSON number and not text, so the manifest is refused although it parses as
  // JSON.
  server.set("/updates/stable/latest.json", {200, "{\"version\": 1.9}"});
  answer = call("updates_check");
  EXPECT_TRUE(answer.starts_with("!failed to check for updates: invalid release manifest")) << answer;
  server.set("/updates/stable/latest.json", {500, "oops"});
  EXPECT_EQ(call("updates_check"), "!failed to check for updates: the release server answered 500 for " + config.manifest_url);

  server.set("/updates/stable/latest.json", {200, manifest("1.9.0", server.url("/missing"), key.sign(next))});
  answer = call("updates_download_and_install");
  // No route was set for this path, so the server's own 404 comes back. The message names the
  // status and the address, and the error page must not be taken for a program.
  EXPECT_EQ(answer, "!failed to download and install update: the release server answered 404 for " + server.url("/missing"));
  expect_original_untouched();

  // A bad key stops the updater during setup, so the problem is reported by a mere check and not
  // first at install time.
  config.public_key = "bm90IGEga2V5";
  EXPECT_TRUE(call("updates_check").starts_with("!failed to initialize updater: the updater public key"));
}

TEST_F(UpdateCommandsTest, AnUnreachableServerIsAClearError) {
  // A port that was just free: nothing listens there.
  int port = 0;
  {
    LocalServer gone;
    // With an empty path, url() ends in the port number, so cutting off the fixed front part
    // leaves just its digits. The server stops at the end of this block and gives the port back.
    port = std::stoi(gone.url("").substr(std::string("http://127.0.0.1:").size()));
  }
  config.manifest_url = "http://127.0.0.1:" + std::to_string(port) + "/updates/stable/latest.json";
  const std::string answer = call("updates_check");
  // Just the front of the message is compared, because the rest describes the connection failure
  // in words this test does not fix.
  EXPECT_TRUE(answer.starts_with("!failed to check for updates: ")) << answer;
  expect_original_untouched();
}

}  // namespace
}  // namespace orvex::updates
