// Answers for files on disk: MIME type, byte ranges, regular files only.
#pragma once

#include <string>
#include <string_view>

#include "shell/scheme.hpp"

namespace orvex::shell {

// Serves the regular file at `path` (already checked by the caller), honouring
// the request's Range header: 200 with the whole file, 206 with one range, or
// 416 when the range lies outside the file.
SchemeResponse serve_local_file(const std::string& path, const SchemeRequest& request,
                                std::string_view allow_origin);

// The MIME type of a local file by its extension.
std::string_view local_file_mime_type(std::string_view path);

}  // namespace orvex::shell
