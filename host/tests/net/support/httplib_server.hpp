#pragma once
// A cpp-httplib server on a free loopback port, serving from its own thread while it lives; the
// https one with the test CA's certificate (support/tls_files.hpp). Where httplib has no OpenSSL
// (the Windows build, under Wine), the build machine's side puts the TLS in front of a plain one.

#include <httplib.h>

#include <string>
#include <thread>
#include <type_traits>

#include "support/tls_files.hpp"

namespace vantor::testing {

template <typename Server>
class BasicHttplibServer {
 public:
  BasicHttplibServer() : server(make()) {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();  // stop() is lost before this
  }
  ~BasicHttplibServer() {
    server.stop();
    thread_.join();
  }
  BasicHttplibServer(const BasicHttplibServer&) = delete;
  BasicHttplibServer& operator=(const BasicHttplibServer&) = delete;

  std::string url() const { return std::string(kTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  Server server;  // routes are added by the test before the first request

 private:
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  static constexpr bool kTls = std::is_same_v<Server, httplib::SSLServer>;
#else
  static constexpr bool kTls = false;
#endif
  static Server make() {
    if constexpr (kTls) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
      const auto& files = testing_support::tls_files();
      return Server(files.server_cert.c_str(), files.server_key.c_str());
#endif
    } else {
      return Server();
    }
  }

  int port_ = 0;
  std::thread thread_;
};

using HttplibServer = BasicHttplibServer<httplib::Server>;
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
using HttpsServer = BasicHttplibServer<httplib::SSLServer>;
#else
class HttpsServer : public HttplibServer {
 public:
  std::string url() const { return "https://127.0.0.1:" + std::to_string(front_); }

 private:
  int front_ = testing_support::tls_front(port());
};
#endif

}  // namespace vantor::testing
