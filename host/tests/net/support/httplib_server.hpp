#pragma once
// A cpp-httplib server on a free loopback port, serving from its own thread while it lives.

#include <httplib.h>

#include <string>
#include <thread>

namespace vantor::testing {

class HttplibServer {
 public:
  HttplibServer() {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();  // stop() is lost before this
  }
  ~HttplibServer() {
    server.stop();
    thread_.join();
  }
  HttplibServer(const HttplibServer&) = delete;
  HttplibServer& operator=(const HttplibServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  httplib::Server server;  // routes are added by the test before the first request

 private:
  int port_ = 0;
  std::thread thread_;
};

}  // namespace vantor::testing
