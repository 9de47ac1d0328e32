/*
 * Builds the answer for one path: stat decides whether there is anything to serve, the extension
 * gives the content type, and decide_range chooses between a full, a partial and a refused answer.
 * The contents are not read here; the body is described by a FileSlice of path, offset and length.
 * No state is kept between requests, so the size is taken afresh each time.
 */
#include "shell/local_file_response.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "common/mime_types.hpp"
#include "shell/byte_range.hpp"

namespace orvex::shell {

std::string_view local_file_mime_type(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: in "/a.d/readme" the dot is at 2 and the
  // slash at 4, so the type is unknown.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return kUnknownMimeType;
  }
  return mime_type_for_extension(path.substr(dot + 1), MimeUse::ServedFile);
}

SchemeResponse serve_local_file(const std::string& path, const SchemeRequest& request,
                                std::string_view allow_origin) {
  struct stat info{};
  // stat follows symbolic links, so a link to a regular file is served, while a directory gets the
  // same 404 as a missing path.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return SchemeResponse::text(404, "not found");
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  SchemeResponse response;
  response.content_type = std::string(local_file_mime_type(path));
  response.headers.emplace_back("Accept-Ranges", "bytes");
  if (!allow_origin.empty()) {
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(allow_origin));
    response.headers.emplace_back("Access-Control-Expose-Headers",
                                  "Content-Range, Content-Length, Accept-Ranges");
  }
  const auto header = request.header("range");
  const RangeDecision decision =
      decide_range(header ? std::optional<std::string_view>(*header) : std::nullopt, size);
  switch (decision.kind) {
    case RangeKind::Unsatisfiable:
      response.status = 416;
      response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return response;
    case RangeKind::Partial:
      response.status = 206;
      // Content-Range names the last byte inclusively: the first 100 bytes of 500 read "bytes
      // 0-99/500".
      response.headers.emplace_back("Content-Range", "bytes " + std::to_string(decision.range.start) + "-" +
                                                         std::to_string(decision.range.end) + "/" +
                                                         std::to_string(size));
      response.file = FileSlice{path, decision.range.start, decision.range.length()};
      return response;
    case RangeKind::Whole:
      response.status = 200;
      response.file = FileSlice{path, 0, size};
      return response;
  }
  return response;
}

}  // namespace orvex::shell
