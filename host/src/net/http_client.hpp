#pragma once
// The console's one HTTP client: an in-memory cookie jar (the login session), a connection pool,
// DNS and TLS-session caches shared by every transfer made with it, and the fixed settings each
// transfer gets. Handed around as std::shared_ptr; copies share the jar, the pool and the limits,
// and they go away with the last copy, so replacing the client in AppState logs the operator out
// and starts on fresh connections.

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "result.hpp"

namespace vantor::net {

struct ClientLimits {
  std::chrono::milliseconds connect{10'000};  // establishing a connection
  std::chrono::milliseconds total{300'000};   // a whole request, body (and stream) included
};

class HttpClient {
 public:
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  const ClientLimits& limits() const { return limits_; }

 private:
  friend class Transfer;
  friend Result<std::shared_ptr<HttpClient>> build_http_client(ClientLimits limits, std::string ca_file);
  HttpClient(ClientLimits limits, std::string ca_file, CURLSH* share);

  // Gives one transfer to `url` this client's jar, caches, limits and protocol settings. Redirects
  // are followed by the transfer itself (see Transfer), each one set up again.
  void set_options(CURL* easy, std::string_view url) const;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  ClientLimits limits_;
  std::string ca_file_;
  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  // curl reads only the lower-case http_proxy for http addresses; the upper-case spelling is
  // honoured here, taken from the environment when the client is built.
  std::optional<std::string> upper_case_http_proxy_;
};

// A fresh client with an empty jar; fails when libcurl cannot provide one. Servers are trusted by
// the built-in roots, or by the CA in `ca_file` alone (tests' loopback servers).
Result<std::shared_ptr<HttpClient>> build_http_client(ClientLimits limits = {}, std::string ca_file = {});

}  // namespace vantor::net
