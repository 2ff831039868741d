#pragma once
// The host's network thread: one libcurl multi handle that carries every console transfer at
// once. Callers on any thread hand over a request and a Receiver; everything else, the Receiver's
// calls included, happens on the network thread, so callers never wait for the network.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_client.hpp"

namespace vantor::net {

struct Request {
  std::string method;  // GET, POST, PUT, DELETE or PATCH, upper case
  std::string url;
  // Sent as given, in this order; names differing only in letter case are sent as separate lines.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct ResponseHead {
  int status = 0;
  // The final response's header lines (after redirects) in the order received, line ends removed.
  std::vector<std::string> lines;
};

// What one transfer reports, always on the network thread and in this order: on_head at most once
// (the final response head), then on_body once per block as the network delivers it (never
// empty), then on_end exactly once, failed with curl's error text if the transfer failed. A
// failure before on_head means the request was not sent or no response head arrived.
class Receiver {
 public:
  virtual ~Receiver() = default;
  virtual void on_head(ResponseHead head) = 0;
  virtual void on_body(std::string_view block) = 0;
  virtual void on_end(Result<> outcome) = 0;
};

class Network {
 public:
  // Starts the network thread. Throws std::runtime_error when libcurl cannot provide a multi
  // handle: a constructor cannot answer otherwise, and without it the program cannot start.
  Network();
  // Stops the thread; transfers still in flight are dropped without on_end.
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // Thread-safe and quick: queues the transfer for the network thread. `client` is kept until the
  // transfer ends. The URL is parsed by the WHATWG rules and sent in the parser's form; a URL the
  // parser refuses, a header name that is not an HTTP token, or a value holding a control
  // character fails the transfer without sending anything. Redirects are followed as a browser
  // follows them (at most five; 303, and 301/302 after POST, continue as GET without the body).
  void start(std::shared_ptr<HttpClient> client, Request request, std::unique_ptr<Receiver> receiver);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantor::net
