/*
 * Talks to a server on the loopback address over HTTP and gives the tests plain values to check.
 * Login stores the session cookie in the client, and later calls and streams send it back. Each
 * request opens its own connection object, so the cookie and the port are the only state carried
 * between them. Streams are cut into events while the data arrives, and raw_exchange goes past the
 * HTTP library for requests it would not send as written. The shared client logs in once and hands
 * out copies that use the same session.
 */
#include "api_client.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "server_process.hpp"

namespace devtest {

// Returns the first value when a header occurs several times, and an empty string when it is
// absent. The map compares names exactly, so the spelling must match what the server sent.
std::string Reply::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

Json Reply::json() const { return Json::parse(body); }

ApiClient::ApiClient(int port) : port_(port) {}

Reply ApiClient::call(const std::string& method, const std::string& path, const std::string& body) {
  httplib::Client cli("127.0.0.1", port_);
  cli.set_read_timeout(30, 0);
  httplib::Request req;
  req.method = method;
  req.path = path;
  if (!cookie_.empty()) req.headers.emplace("Cookie", cookie_);
  if (!body.empty()) {
    req.headers.emplace("Content-Type", "application/json");
    req.body = body;
  }
  auto res = cli.send(req);
  Reply reply;
  // A transport failure leaves the default reply with status 0, so a test sees a wrong status
  // instead of an exception.
  if (!res) return reply;
  reply.status = res->status;
  reply.body = res->body;
  for (const auto& [k, v] : res->headers) reply.headers.emplace(k, v);
  return reply;
}

Reply ApiClient::login(const std::string& user, const std::string& password) {
  Reply r = call("POST", "/api/auth/login", Json{{"username", user}, {"password", password}}.dump());
  auto set_cookie = r.header("Set-Cookie");
  // Keeps the name and value without the attributes: "sid=abc; Path=/" becomes "sid=abc". Without
  // a semicolon find returns npos and the whole text is kept.
  if (r.status == 200 && !set_cookie.empty()) cookie_ = set_cookie.substr(0, set_cookie.find(';'));
  return r;
}

StreamResult ApiClient::stream(const std::string& path, std::function<bool(const Json&)> last,
                               std::chrono::milliseconds timeout) {
  if (!last) last = [](const Json& e) { return e.value("type", "") == "end" || e.value("type", "") == "error"; };
  httplib::Client cli("127.0.0.1", port_);
  // The overall deadline is checked when data arrives, so this read timeout is what ends a stream
  // that falls silent.
  cli.set_read_timeout(10, 0);
  httplib::Headers headers;
  if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
  StreamResult result;
  std::string pending;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool done = false;
  auto res = cli.Get(
      "/vantor-api" + path, headers,
      [&](const httplib::Response& r) {
        result.status = r.status;
        return true;
      },
      [&](const char* data, std::size_t len) {
        result.raw.append(data, len);
        pending.append(data, len);
        std::size_t end;
        // A chunk may end in the middle of a frame or hold several. The unfinished rest stays in
        // pending until its blank line arrives.
        while ((end = pending.find("\n\n")) != std::string::npos) {
          std::string frame = pending.substr(0, end);
          pending.erase(0, end + 2);
          if (frame.rfind("data:", 0) != 0) continue;
          Json event = Json::parse(frame.substr(5), nullptr, false);
          if (event.is_discarded()) continue;
          result.events.push_back(event);
          // The loop goes on after the closing event, so later frames from the same chunk are
          // still collected.
          if (last(event)) done = true;
        }
        // Returning false cancels the request and makes res an error, which is why the status is
        // taken in the response handler above.
        return !done && std::chrono::steady_clock::now() < deadline;
      });
  if (res && result.status == 0) result.status = res->status;
  if (res && result.raw.empty()) result.raw = res->body;
  return result;
}

std::string raw_exchange(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // The loop ends when the peer closes or when nothing arrives for one second, so a connection
    // kept open costs that extra second.
    timeval tv{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

ApiClient shared_client() {
  // Initialised once, even with concurrent callers. If the login throws, the variable stays
  // uninitialised and the next call tries again. Logging out through any copy would end the
  // session for them all.
  static std::string cookie = [] {
    ApiClient c(shared_server().port());
    if (c.login("executor", "test-password").status != 200) throw std::runtime_error("login failed");
    return c.cookie();
  }();
  ApiClient c(shared_server().port());
  c.set_cookie(cookie);
  return c;
}

// Fetches at least once, even with a zero timeout. After a timeout the returned value does not
// satisfy done, so the caller has to check it.
Json wait_for(const std::function<Json()>& fetch, const std::function<bool(const Json&)>& done,
              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Json value = fetch();
  while (!done(value) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    value = fetch();
  }
  return value;
}

}  // namespace devtest
