#pragma once
// The build machine's side of a Windows test program under Wine (linux_side.js, started beside it
// by under_wine.sh): the TLS and the tools that a program inside Wine has not.

#include <httplib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vantor::testing_support {

// The answer of the build machine's side to one request; throws when it fails.
inline std::string linux_side(const std::string& method, const std::string& path, const std::string& body = {}) {
  const char* port = std::getenv("VANTOR_LINUX_SIDE");
  if (!port) throw std::runtime_error("VANTOR_LINUX_SIDE is not set: run the program through under_wine.sh");
  httplib::Client side("127.0.0.1", std::atoi(port));
  auto answer = method == "GET" ? side.Get(path) : side.Post(path, body, "application/octet-stream");
  if (!answer || answer->status != 200)
    throw std::runtime_error(method + " " + path + " failed" + (answer ? ": " + answer->body : std::string()));
  return answer->body;
}

// The port of a TLS listener for 127.0.0.1, certified by the test CA, whose connections reach the
// plain server on 127.0.0.1:`port`.
inline int tls_front(int port) { return std::stoi(linux_side("POST", "/front?to=" + std::to_string(port))); }

}  // namespace vantor::testing_support
