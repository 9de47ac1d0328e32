// Requests and responses of the program's custom URI schemes, independent of
// the web engine so that scheme handlers can be tested without a web view.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex::shell {

struct SchemeRequest {
  std::string uri;     // the whole URI as the page asked for it
  std::string method;  // "GET", ...
  std::map<std::string, std::string> headers;  // names in lower case
  std::optional<std::string> header(const std::string& lower_name) const {
    const auto it = headers.find(lower_name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

// A part of a file on disk served without reading it all into memory.
struct FileSlice {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;                  // used when `file` is empty and `static_body` unset
  std::string_view static_body;      // read-only bytes of the program file, served without a copy
  std::optional<FileSlice> file;     // streamed from disk

  static SchemeResponse text(int status, std::string message) {
    SchemeResponse r;
    r.status = status;
    r.content_type = "text/plain";
    r.body = std::move(message);
    return r;
  }
};

// Runs on the pool for blocking work; must not touch GTK or WebKit.
using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

}  // namespace orvex::shell
