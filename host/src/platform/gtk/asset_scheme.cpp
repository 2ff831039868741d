/*
 * Answers requests for the console's scheme from memory: embedded files by path, and reply bodies
 * kept by the bridge by token. WebKit calls serve with the Scheme record given at registration;
 * serve hands body paths to serve_body and looks other paths up as assets. Both end in finish or
 * in finish_not_found, so a refused request gets the same kind of error as a missing file.
 */
#include "platform/gtk/asset_scheme.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/assets.hpp"
#include "platform/gtk/glib_ref.hpp"

namespace vantor::platform::gtk {
namespace {

struct Scheme {
  PageBridge* bridge;
  std::string refused_prefix;
};

void finish_not_found(WebKitURISchemeRequest* request, const char* path) {
  GErrorOwner error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file %s", path));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Answers with `bytes`, which the response holds without a copy until the page has read them.
void finish(WebKitURISchemeRequest* request, std::shared_ptr<const std::string> bytes, const char* type) {
  // GBytes releases its data through a C callback with one pointer, so a shared_ptr on the heap
  // keeps the string alive until the last reference to the bytes goes.
  auto* held = new std::shared_ptr<const std::string>(std::move(bytes));
  auto body = Ref<GBytes>::adopt(
      g_bytes_new_with_free_func((*held)->data(), (*held)->size(),
                                 [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, held));
  auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = Ref<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A reply body goes to the console page only: a request from any other origin (which would have
// to know the token) is refused, and a body is served once.
void serve_body(WebKitURISchemeRequest* request, PageBridge* bridge, std::string_view token) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  bool refused = !bridge || (origin && std::string_view(origin) != kOrigin);
  // The body is taken only after the origin check, so a refused request does not use up what the
  // console page has yet to fetch.
  auto body = refused ? nullptr : bridge->take_body(token);
  if (!body) {
    // Names the path prefix alone, which keeps the token out of the error text.
    finish_not_found(request, kBodyPath);
    return;
  }
  finish(request, std::move(body), "application/octet-stream");
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const Scheme*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // An empty path and "/" both mean the start page; "/app.js" stays as it is.
  std::string key = (!path || !*path || std::string(path) == "/") ? "/index.html" : path;
  if (key.starts_with(kBodyPath)) {
    // The rest of the path is the token: "/__reply/abc" gives "abc".
    serve_body(request, scheme->bridge, std::string_view(key).substr(std::strlen(kBodyPath)));
    return;
  }
  if (!scheme->refused_prefix.empty() && key.starts_with(scheme->refused_prefix)) {
    finish_not_found(request, key.c_str());
    return;
  }
  const EmbeddedAsset* asset = find_asset(key);
  auto bytes = asset ? unpack_asset(*asset) : std::nullopt;
  if (!bytes) {
    finish_not_found(request, key.c_str());
    return;
  }
  std::string type(asset->content_type);
  finish(request, std::make_shared<const std::string>(std::move(*bytes)), type.c_str());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, PageBridge* bridge, std::string refused_prefix) {
  // The registration owns the Scheme and deletes it through the last callback; the bridge inside
  // is only borrowed.
  webkit_web_context_register_uri_scheme(context, kScheme, serve, new Scheme{bridge, std::move(refused_prefix)},
                                         [](gpointer data) { delete static_cast<Scheme*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace vantor::platform::gtk
