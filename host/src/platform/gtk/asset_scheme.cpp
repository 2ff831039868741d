#include "platform/gtk/asset_scheme.hpp"

#include <string>

#include "platform/assets.hpp"
#include "platform/gtk/glib_ref.hpp"

namespace vantor::platform::gtk {
namespace {

void finish_not_found(WebKitURISchemeRequest* request, const char* path) {
  GErrorOwner error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file %s", path));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string key = (!path || !*path || std::string(path) == "/") ? "/index.html" : path;
  const EmbeddedAsset* asset = find_asset(key);
  auto bytes = asset ? unpack_asset(*asset) : std::nullopt;
  if (!bytes) {
    finish_not_found(request, key.c_str());
    return;
  }
  auto* owned = new std::string(std::move(*bytes));
  auto body = Ref<GBytes>::adopt(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
  auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = Ref<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  std::string type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace vantor::platform::gtk
