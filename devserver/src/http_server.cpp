#include "http_server.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "router.hpp"

namespace devserver {

namespace {

// Streams hold a thread each for as long as they are open, so the pool is sized for many of them.
constexpr std::size_t kThreads = 192;
constexpr std::size_t kMaxBody = 1 << 20;

}  // namespace

struct HttpServer::Impl {
  explicit Impl(const Router& r) : router(r) {}

  void handle(const httplib::Request& in, httplib::Response& out) {
    Request req;
    req.method = in.method;
    req.path = in.path;
    req.body = in.body;
    req.cookie = in.get_header_value("Cookie");
    req.authorization = in.get_header_value("Authorization");
    for (const auto& [k, v] : in.params) req.query.emplace(k, v);

    Response res = router.dispatch(req);
    out.status = res.status;
    for (const auto& [k, v] : res.headers) out.set_header(k, v);
    if (!res.stream) {
      out.set_content(res.body, res.content_type);
      return;
    }
    out.set_header("Cache-Control", "no-cache");
    auto stream = std::move(res.stream);
    out.set_chunked_content_provider("text/event-stream", [stream](std::size_t, httplib::DataSink& sink) {
      stream([&sink](const std::string& frame) { return sink.write(frame.data(), frame.size()); });
      sink.done();
      return true;
    });
  }

  const Router& router;
  httplib::Server server;
  std::atomic<bool> stop_requested{false};
  std::atomic<bool> finished{false};
};

HttpServer::HttpServer(const Router& router) : impl_(std::make_unique<Impl>(router)) {
  auto& s = impl_->server;
  s.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  s.set_payload_max_length(kMaxBody);
  // Answers and stream frames are small writes; without this they wait for delayed ACKs (~40 ms).
  s.set_tcp_nodelay(true);
  s.set_keep_alive_timeout(2);
  s.set_keep_alive_max_count(1000);
  auto handler = [this](const httplib::Request& in, httplib::Response& out) { impl_->handle(in, out); };
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Delete(".*", handler);
  s.Patch(".*", handler);
  s.Options(".*", handler);
  // The library's own refusals (oversized body, bad request line) come without a body; every
  // refusal carries a short text.
  s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& out) {
    if (!out.body.empty() || out.is_chunked_content_provider_) return httplib::Server::HandlerResponse::Unhandled;
    out.set_content(out.status == 413 ? "请求体过大" : "请求无效 (HTTP " + std::to_string(out.status) + ")",
                    "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  }));
  s.set_exception_handler([](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
    out.status = 500;
    out.set_content("服务器内部错误", "text/plain; charset=utf-8");
  });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
  auto& s = impl_->server;
  if (host.find(':') != std::string::npos) s.set_address_family(AF_INET6);
  if (port == 0) {
    int chosen = s.bind_to_any_port(host);
    if (chosen <= 0) throw std::runtime_error("cannot bind " + host);
    return chosen;
  }
  if (!s.bind_to_port(host, port)) throw std::runtime_error("cannot bind " + host + ":" + std::to_string(port));
  return port;
}

void HttpServer::run() {
  if (!impl_->stop_requested) impl_->server.listen_after_bind();
  impl_->finished = true;
}

void HttpServer::stop() {
  impl_->stop_requested = true;
  // The library ignores a stop that comes before its listen loop has started (a signal right
  // after the ready line), so wait for the loop to be running or to have ended.
  while (!impl_->server.is_running() && !impl_->finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->server.stop();
}

}  // namespace devserver
