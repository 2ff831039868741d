#pragma once
// Request and answer records of the route handlers, independent of the HTTP library (which only
// http_server.cpp sees).

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace devserver {

using Json = nlohmann::json;

// Thrown by handlers for a refusal: the status and a short text for the operator.
struct HttpError : std::runtime_error {
  HttpError(int code, const std::string& text) : std::runtime_error(text), status(code) {}
  int status;
};

struct Request {
  std::string method;
  std::string path;
  std::vector<std::string> params;  // the path's placeholders, in order
  std::multimap<std::string, std::string> query;
  std::string body;
  std::string cookie;         // the Cookie header
  std::string authorization;  // the Authorization header (the demo models endpoint reads it)
  std::string user_id;        // set once the session is checked

  std::optional<std::string> query_value(const std::string& name) const;
  // The body as a JSON object; refuses anything else with 400.
  Json json_body() const;
};

// Writes one frame; false once the peer is gone.
using FrameWriter = std::function<bool(const std::string& frame)>;

struct Response {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Set for event streams: runs on the connection's thread until the stream is over.
  std::function<void(const FrameWriter&)> stream;

  static Response json(const Json& value, int status = 200);
  static Response text(int status, const std::string& text);
};

using Handler = std::function<Response(Request&)>;

}  // namespace devserver
