/*
 * Turns the page's request record into a network request paired with the client that will send it.
 * prepare_request gathers client, URL, method, headers and body in turn and returns at the first
 * refusal, before anything is sent. It relies on the command's argument check for field types,
 * since reading a non-string value as a string throws.
 */
#include "http/outgoing_request.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "net/ascii.hpp"

namespace vantor::http {
namespace {

std::string text_field(const Json& request, const char* key, std::string fallback) {
  auto it = request.find(key);
  // An explicit null counts as absent, so a null `method` gives GET just as a missing one does.
  return it == request.end() || it->is_null() ? fallback : it->get<std::string>();
}

bool is_supported_method(std::string_view method) {
  constexpr std::array<std::string_view, 5> methods = {"GET", "POST", "PUT", "DELETE", "PATCH"};
  return std::find(methods.begin(), methods.end(), method) != methods.end();
}

}  // namespace

Result<Outgoing> prepare_request(const Json& request, const state::AppState& app_state) {
  Outgoing out;
  out.client = app_state.current_client();
  if (!out.client) return Error{"HTTP client 未初始化"};
  // Joined as given: the path carries the query string and may even be a whole address.
  out.request.url = app_state.current_server_url() + text_field(request, "path", "");

  std::string method = text_field(request, "method", "GET");
  // The upper-case form is checked and sent, so `patch` goes out as PATCH; the refusal text quotes
  // the page's own spelling.
  out.request.method = net::upper_case(method);
  if (!is_supported_method(out.request.method)) return Error{"不支持的 HTTP 方法: " + method};

  bool has_content_type = false;
  if (auto headers = request.find("headers"); headers != request.end() && headers->is_object()) {
    for (const auto& [name, value] : headers->items()) {
      has_content_type = has_content_type || net::equals_ignoring_case(name, "content-type");
      out.request.headers.emplace_back(name, value.get<std::string>());
    }
  }
  if (auto body = request.find("body"); body != request.end() && !body->is_null()) {
    // Json objects keep their keys sorted, so members go out in ascending byte order.
    out.request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
    // A content type from the page wins, whatever its letter case.
    if (!has_content_type) out.request.headers.emplace_back("content-type", "application/json");
  }
  return out;
}

}  // namespace vantor::http
