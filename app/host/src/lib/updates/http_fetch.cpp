/*
 * Fetches one URL into memory with a blocking libsoup session that lives for a single call. The
 * URL's scheme is checked before the first request, and the loop then sends one request per hop,
 * checking each redirect target by the same rule before going there. Transport trouble, a refused
 * target and an oversized body are errors, while an HTTP error status is an ordinary result with
 * an empty body.
 */
#include "lib/updates/http_fetch.hpp"

#include <libsoup/soup.h>

#include "config/app_identity.hpp"

namespace orvex::updates {
namespace {

bool is_loopback_host(const char* host) {
  if (host == nullptr) return false;
  const std::string_view h(host);
  return h == "localhost" || h == "127.0.0.1" || h == "::1" || h == "[::1]";
}

Status check_uri(GUri* uri, bool allow_loopback_http) {
  const char* scheme = g_uri_get_scheme(uri);
  // Case is ignored because URI schemes are case-insensitive.
  if (scheme != nullptr && g_ascii_strcasecmp(scheme, "https") == 0) return {};
  if (allow_loopback_http && scheme != nullptr && g_ascii_strcasecmp(scheme, "http") == 0 &&
      is_loopback_host(g_uri_get_host(uri))) {
    return {};
  }
  g_autofree char* text = g_uri_to_string(uri);
  return fail("refusing " + std::string(text) + ": updates are fetched over https only");
}

}  // namespace

Status check_url_scheme(const std::string& url, bool allow_loopback_http) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
  if (uri == nullptr) return fail("invalid URL `" + url + "`: " + (error != nullptr ? error->message : ""));
  return check_uri(uri, allow_loopback_http);
}

Result<FetchResult> http_get(const std::string& url, const FetchOptions& options) {
  if (auto allowed = check_url_scheme(url, options.allow_loopback_http); !allowed) return std::move(allowed).take_error();
  const std::string agent = std::string(config::kProductName) + "/" + std::string(config::kVersionText);
  // In libsoup "timeout" limits each socket operation rather than the whole transfer, so a
  // download that keeps delivering may take longer.
  g_autoptr(SoupSession) session = soup_session_new_with_options("timeout", options.timeout_seconds, "idle-timeout",
                                                                 options.timeout_seconds, "user-agent", agent.c_str(),
                                                                 nullptr);
  // Redirects are followed here, not by libsoup, so that each target is checked first.
  std::string current = url;
  for (int hop = 0;; ++hop) {
    g_autoptr(SoupMessage) message = soup_message_new("GET", current.c_str());
    if (message == nullptr) return fail("invalid URL `" + current + "`");
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    // Shared by the send and the reads below; a read is reached only after the send succeeded, so
    // it is still null then.
    g_autoptr(GError) error = nullptr;
    g_autoptr(GInputStream) stream = soup_session_send(session, message, nullptr, &error);
    if (stream == nullptr) return fail(error != nullptr ? error->message : "the request failed");

    FetchResult result;
    result.status = soup_message_get_status(message);
    if (SOUP_STATUS_IS_REDIRECTION(result.status)) {
      const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
      g_input_stream_close(stream, nullptr, nullptr);
      // `hop` starts at 0, so five redirects are followed with six requests at most. A sixth
      // redirect, or one without a Location, is returned with its 3xx status and no body.
      if (location == nullptr || hop >= 5) return result;
      // Location may be relative; "/b.json" keeps the scheme and host of the request just
      // answered.
      g_autoptr(GUri) next = g_uri_parse_relative(soup_message_get_uri(message), location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
      if (next == nullptr) return fail("invalid redirect to `" + std::string(location) + "`");
      // Stops an https address from leading to plain http before anything is sent there.
      if (auto allowed = check_uri(next, options.allow_loopback_http); !allowed) return std::move(allowed).take_error();
      g_autofree char* text = g_uri_to_string(next);
      current = text;
      continue;
    }
    if (result.status < 200 || result.status > 299) {
      g_input_stream_close(stream, nullptr, nullptr);
      return result;
    }
    std::uint8_t buffer[64 * 1024];
    for (;;) {
      const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
      if (n < 0) return fail(error != nullptr ? error->message : "the download failed");
      if (n == 0) break;
      // Tested before the append, so the body never grows past the limit. With the default,
      // 1048576 bytes pass and one more fails, dropping what was read.
      if (result.body.size() + static_cast<std::size_t>(n) > options.max_bytes) {
        return fail("the answer of " + current + " is larger than " + std::to_string(options.max_bytes) + " bytes");
      }
      result.body.insert(result.body.end(), buffer, buffer + n);
    }
    g_input_stream_close(stream, nullptr, nullptr);
    return result;
  }
}

}  // namespace orvex::updates
