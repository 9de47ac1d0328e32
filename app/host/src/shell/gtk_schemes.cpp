// Serving the program's URI schemes to its web views. Handlers run on the pool
// for blocking work; the response is finished on the main thread.
#include <libsoup/soup.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>

#include "config/asset_table.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace orvex::shell {
namespace {

struct SchemeBinding {
  GtkShell* shell;
  SchemeHandler handler;
};

struct PreparedBody {
  GInputStream* stream = nullptr;  // owned
  gint64 length = 0;
};

// Once WebKit has read a static body, its pages leave this process: they are read-only pages of
// the program file (the embedded page), so dropping them changes nothing for a later reader (the
// next read maps the same bytes again from the file cache), and the page's scripts and styles,
// read once at start-up, no longer count in the program's memory: about 4 MiB measured with one
// window. Remove if static bodies ever come from memory the program writes.
void drop_pages_when_read(gpointer data) {
  auto* bytes = static_cast<std::string_view*>(data);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(bytes->data());
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + bytes->size()) & ~(page - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
  delete bytes;
}

PreparedBody prepare_body(SchemeResponse& response) {
  PreparedBody body;
  if (response.file) {
    const FileSlice& slice = *response.file;
    g_autoptr(GFile) file = g_file_new_for_path(slice.path.c_str());
    g_autoptr(GError) error = nullptr;
    GFileInputStream* input = g_file_read(file, nullptr, &error);
    if (input == nullptr || (slice.offset > 0 && !g_seekable_seek(G_SEEKABLE(input), static_cast<goffset>(slice.offset),
                                                                  G_SEEK_SET, nullptr, &error))) {
      if (input != nullptr) g_object_unref(input);
      response = SchemeResponse::text(500, error != nullptr ? error->message : "failed to read file");
    } else {
      g_autoptr(GFileInfo) info = g_file_input_stream_query_info(input, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr);
      const auto size = info != nullptr ? static_cast<std::uint64_t>(g_file_info_get_size(info)) : 0;
      if (slice.offset + slice.length >= size) {
        body.stream = G_INPUT_STREAM(input);  // the slice runs to the end of the file: stream it
        body.length = static_cast<gint64>(slice.length);
        return body;
      }
      // A bounded slice in the middle of the file: read just that part.
      std::string bytes(slice.length, '\0');
      gsize read = 0;
      g_input_stream_read_all(G_INPUT_STREAM(input), bytes.data(), bytes.size(), &read, nullptr, nullptr);
      g_object_unref(input);
      bytes.resize(read);
      response.body = std::move(bytes);
    }
  }
  GBytes* bytes = response.static_body.data() != nullptr
                      ? g_bytes_new_with_free_func(response.static_body.data(), response.static_body.size(),
                                                   drop_pages_when_read, new std::string_view(response.static_body))
                      : g_bytes_new(response.body.data(), response.body.size());
  body.stream = g_memory_input_stream_new_from_bytes(bytes);
  body.length = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);
  return body;
}

void finish(WebKitURISchemeRequest* request, SchemeResponse& response, PreparedBody& body) {
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(body.stream, body.length);
  g_object_unref(body.stream);
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Without an explicit header the page sees no content type once a header map is set.
  soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

SchemeRequest read_request(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  out.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method != nullptr ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      g_autofree char* lower = g_ascii_strdown(name, -1);
      out.headers[lower] = value;
    }
  }
  return out;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* binding = static_cast<SchemeBinding*>(data);
  SchemeRequest parsed;
  const bool read = guarded("scheme request", false, [&] {
    parsed = read_request(request);
    return true;
  });
  if (!read) {
    // Every request gets an answer, or the page's load would hang.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request could not be read");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  g_object_ref(request);
  binding->shell->run_blocking([binding, request, parsed = std::move(parsed)]() {
    auto response = std::make_shared<SchemeResponse>();
    try {
      *response = binding->handler(parsed);
    } catch (...) {
      *response = SchemeResponse::text(500, current_exception_message());
    }
    auto body = std::make_shared<PreparedBody>();
    try {
      *body = prepare_body(*response);
    } catch (...) {
      // Every request gets an answer, or the page's load would hang.
      *response = SchemeResponse::text(500, current_exception_message());
      *body = prepare_body(*response);
    }
    binding->shell->post_to_main([request, response, body]() {
      finish(request, *response, *body);
      g_object_unref(request);
    });
  });
}

SchemeResponse serve_page_asset(const config::AssetTable& assets, const SchemeRequest& request) {
  constexpr std::string_view kPrefix = "orvex-app://localhost";
  std::string_view path = request.uri;
  if (path.starts_with(kPrefix)) path.remove_prefix(kPrefix.size());
  auto asset = config::lookup_page_asset(assets, path);
  if (!asset) return SchemeResponse::text(404, "not found");
  SchemeResponse response;
  response.content_type = std::string(config::asset_mime_type(asset->key));
  if (asset->stored.data() != nullptr) {
    response.static_body = asset->stored;
  } else {
    response.body = std::move(asset->bytes);
  }
  return response;
}

}  // namespace

void GtkShell::register_schemes() {
  std::map<std::string, SchemeHandler> schemes = hooks_.schemes;
  const config::AssetTable* assets = &context_.assets;
  schemes["orvex-app"] = [assets](const SchemeRequest& request) { return serve_page_asset(*assets, request); };
  schemes["asset"] = handle_asset_request;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  for (auto& [name, handler] : schemes) {
    auto* binding = new SchemeBinding{this, handler};
    webkit_web_context_register_uri_scheme(web_context_, name.c_str(), on_scheme_request, binding,
                                           +[](gpointer data) { delete static_cast<SchemeBinding*>(data); });
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
}

}  // namespace orvex::shell
