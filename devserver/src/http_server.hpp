#pragma once
// The HTTP listener. It is the only part that knows the HTTP library; it turns its requests into
// Request records, runs the Router, and writes Response records (streams chunk by chunk).

#include <memory>
#include <string>

namespace devserver {

class Router;

class HttpServer {
 public:
  explicit HttpServer(const Router& router);
  ~HttpServer();

  // Binds to host:port (0 picks a free port) and returns the port, or throws.
  int bind(const std::string& host, int port);
  void run();   // serves until stop(); blocks
  void stop();  // safe from any thread

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
