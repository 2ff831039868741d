#pragma once
// A real HTTP client for the tests, with the session cookie kept between requests the way the
// desktop host keeps it.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace devtest {

using Json = nlohmann::json;

struct Reply {
  int status = 0;  // 0 when no answer came at all
  std::string body;
  std::multimap<std::string, std::string> headers;

  std::string header(const std::string& name) const;
  Json json() const;  // throws when the body is not JSON
};

struct StreamResult {
  int status = 0;
  std::string raw;           // the body exactly as received
  std::vector<Json> events;  // every data line, parsed
};

class ApiClient {
 public:
  explicit ApiClient(int port);

  Reply login(const std::string& user, const std::string& password);  // keeps the cookie on success
  const std::string& cookie() const { return cookie_; }
  void set_cookie(std::string cookie) { cookie_ = std::move(cookie); }

  // Any method and full path; a body is sent as application/json.
  Reply call(const std::string& method, const std::string& path, const std::string& body = "");
  // Console endpoints: the path is put behind "/vantor-api".
  Reply get(const std::string& path) { return call("GET", "/vantor-api" + path); }
  Reply post(const std::string& path, const Json& body = Json::object()) {
    return call("POST", "/vantor-api" + path, body.dump());
  }
  Reply put(const std::string& path, const Json& body) { return call("PUT", "/vantor-api" + path, body.dump()); }
  Reply del(const std::string& path) { return call("DELETE", "/vantor-api" + path); }
  // One member of a GET answer, by value (so it outlives the answer it came from).
  Json list(const std::string& path, const std::string& member) { return get(path).json()[member]; }

  // Reads a console event stream until an event satisfies `last` (the closing event by default),
  // the stream ends, or `timeout` passes.
  StreamResult stream(const std::string& path, std::function<bool(const Json&)> last = nullptr,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  int port_;
  std::string cookie_;
};

// Sends `request` as it is over a plain socket and returns whatever comes back.
std::string raw_exchange(int port, const std::string& request);

// A client of the shared server, logged in once for the whole test program.
ApiClient shared_client();

// Polls `fetch` until `done` holds for its value or `timeout` passes; returns the last value.
Json wait_for(const std::function<Json()>& fetch, const std::function<bool(const Json&)>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace devtest
