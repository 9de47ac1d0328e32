// One HTTP GET with libsoup, for the updater: https only unless the caller
// allows plain http to a loopback address, bounded in size and time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace orvex::updates {

struct FetchOptions {
  bool allow_loopback_http = false;
  int timeout_seconds = 30;
  std::size_t max_bytes = 1 << 20;
};

struct FetchResult {
  unsigned status = 0;
  std::vector<std::uint8_t> body;
};

// Refuses a URL that is not https (or allowed loopback http); the error says why.
Status check_url_scheme(const std::string& url, bool allow_loopback_http);

// Fetches `url` (following redirects, each checked the same way). Non-2xx answers
// come back with their status and no error.
Result<FetchResult> http_get(const std::string& url, const FetchOptions& options);

}  // namespace orvex::updates
