/*
 * Turns an asset URL into a canonical local path and serves that file, or answers with a text
 * error. Each check works on what the step before produced: the URL text is cut, then decoded,
 * then resolved on disk. The scope is tested on the resolved path, so a symbolic link is judged by
 * its target.
 */
#include "shell/asset_scheme.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "common/home.hpp"
#include "common/percent.hpp"
#include "config/asset_scope.hpp"
#include "shell/local_file_response.hpp"

namespace orvex::shell {
namespace {

std::string canonical(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return {};
  return buffer;
}

// Compares whole components, so "/a/..b" passes and "/a/.." does not.
bool has_dot_dot_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    if (path.substr(start, end - start) == "..") return true;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

}  // namespace

Result<std::string> resolve_asset_path(std::string_view uri) {
  if (!uri.starts_with(kAssetSchemePrefix)) return fail("not an asset URL");
  std::string_view encoded = uri.substr(kAssetSchemePrefix.size());
  // Cut before decoding, so an encoded # or ? stays part of the file name:
  // "%2Fhome%2Fa%23b.png?v=1" ends up as "/home/a#b.png".
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  std::string path = percent_decode(encoded);
  // The C calls below would stop at the NUL and look up a shorter path.
  if (path.find('\0') != std::string::npos) return fail("path contains a NUL byte");
  if (path.empty() || path.front() != '/') return fail("path is not absolute");
  if (has_dot_dot_component(path)) return fail("path climbs out with ..");
  const std::string real = canonical(path);
  if (real.empty()) return fail("file not found");
  const std::string home = home_dir();
  if (!config::asset_scope_allows(real, home, canonical(home))) return fail("path is outside the asset scope");
  struct stat info{};
  if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return fail("not a regular file");
  return real;
}

SchemeResponse handle_asset_request(const SchemeRequest& request) {
  auto path = resolve_asset_path(request.uri);
  // The 404 depends on this text matching the failure in resolve_asset_path exactly.
  if (!path) return SchemeResponse::text(path.error() == "file not found" ? 404 : 403, path.error());
  return serve_local_file(*path, request, "orvex-app://localhost");
}

}  // namespace orvex::shell
