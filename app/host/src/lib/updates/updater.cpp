/*
 * Takes an update from settings to a replaced program file. create_updater turns the settings into
 * a parsed key and version, check_for_update compares the manifest with that version, and
 * download_and_install fetches the release, verifies it and hands the bytes to
 * replace_file_atomically. The Updater is read but not changed after it is built, and each failure
 * ends the chain with an error for the caller.
 */
#include "lib/updates/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/updates/http_fetch.hpp"

namespace orvex::updates {
namespace {

// Body limits handed to http_get: 1 << 20 is 1,048,576 bytes for the manifest, 512u << 20 is
// 536,870,912 for a release, which is held in memory whole.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
constexpr std::size_t kMaxReleaseBytes = 512u << 20;

// Reads errno as it stands, so callers must restore it first if clean-up calls came between.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// write may take fewer bytes than asked: if it takes 4 of 10, the loop goes on with the other 6.
// An interrupted call is retried; a result of 0 counts as failure, so the loop cannot spin.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Result<Updater> create_updater(UpdaterConfig config) {
  auto key = parse_public_key(config.public_key);
  if (!key) return std::move(key).take_error();
  auto current = config::parse_semver(config.current_version);
  if (!current) return std::move(current).take_error();
  if (auto endpoint = check_url_scheme(config.manifest_url, config.allow_loopback_http); !endpoint) {
    return std::move(endpoint).take_error();
  }
  // config is moved last, after the checks above have read it.
  return Updater{std::move(config), *key, std::move(*current)};
}

Result<std::optional<Release>> check_for_update(const Updater& updater) {
  FetchOptions options{updater.config.allow_loopback_http, updater.config.timeout_seconds, kMaxManifestBytes};
  auto fetched = http_get(updater.config.manifest_url, options);
  if (!fetched) return std::move(fetched).take_error();
  // 204 is how a release server says that there is nothing newer.
  if (fetched->status == 204) return std::optional<Release>();
  if (fetched->status != 200) {
    return fail("the release server answered " + std::to_string(fetched->status) + " for " +
                updater.config.manifest_url);
  }
  const std::string text(fetched->body.begin(), fetched->body.end());
  return parse_manifest(text, updater.current, updater.config.platform);
}

Status download_and_install(const Updater& updater, const Release& release) {
  auto version = config::parse_semver(release.version);
  // An equal version compares as 0 and is refused as well. The check is repeated here because
  // `release` comes from the caller; a version that does not parse is refused before it is
  // dereferenced.
  if (!version || config::compare_semver(*version, updater.current) <= 0) {
    return fail("release " + release.version + " is not newer than " + updater.config.current_version);
  }
  if (updater.config.install_path.empty() || updater.config.install_path.ends_with(" (deleted)")) {
    return fail("the installed program file is unknown");
  }
  FetchOptions options{updater.config.allow_loopback_http, updater.config.timeout_seconds, kMaxReleaseBytes};
  auto fetched = http_get(release.url, options);
  if (!fetched) return std::move(fetched).take_error();
  if (fetched->status != 200) {
    return fail("the release server answered " + std::to_string(fetched->status) + " for " + release.url);
  }
  if (fetched->body.empty()) return fail("the downloaded release is empty");
  // Nothing is written before the signature checks out.
  if (auto verified = verify_signature(fetched->body, release.signature, updater.key); !verified) {
    return std::move(verified).take_error();
  }
  // The buffer that was verified is the one written, with no second read in between.
  return replace_file_atomically(updater.config.install_path, fetched->body);
}

Status replace_file_atomically(const std::string& target, const std::vector<std::uint8_t>& bytes) {
  struct stat info{};
  if (::stat(target.c_str(), &info) != 0) return fail(errno_text("cannot read " + target));
  if (!S_ISREG(info.st_mode)) return fail(target + " is not a regular file");
  const auto slash = target.rfind('/');
  // The temporary file goes into the target's own directory because rename cannot cross file
  // systems. "/opt/app/orvex" gives "/opt/app", "/orvex" gives "/" and a bare "orvex" gives ".".
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string temp = dir + "/.orvex-update-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(errno_text("cannot write to " + dir));
  // mkstemp creates the file with mode 0600, so the old permissions are copied; the mask drops the
  // file type bits, 0100755 becoming 0755. The fsync must come before the rename, or a crash could
  // leave the target's name on incomplete data.
  const bool written = write_all(fd, bytes.data(), bytes.size()) && ::fchmod(fd, info.st_mode & 07777) == 0 &&
                       ::fsync(fd) == 0;
  // close and unlink can overwrite errno, so the cause of the failure is kept for the message.
  const int saved_errno = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    errno = saved_errno;
    return fail(errno_text("cannot write the new program file"));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int rename_errno = errno;
    ::unlink(temp.c_str());
    errno = rename_errno;
    return fail(errno_text("cannot replace " + target));
  }
  // Syncing the directory makes the rename itself durable. Its failure is ignored, since the new
  // file is already in place.
  if (const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

}  // namespace orvex::updates
