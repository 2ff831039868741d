#pragma once
// The host's one shared state: the console's HTTP client (whose cookie jar is the login session)
// and the server address in effect. Each sits behind its own lock; readers copy and release at
// once, so no lock is ever held across a network wait.

#include <memory>
#include <shared_mutex>
#include <string>

namespace vantor::net {
class HttpClient;
}

namespace vantor::state {

class AppState {
 public:
  AppState(std::shared_ptr<net::HttpClient> client, std::string server_url);

  // A copy of the client handle; null only if the slot was never filled.
  std::shared_ptr<net::HttpClient> current_client() const;
  std::string current_server_url() const;

  // Only the address change replaces these: client first, address second.
  void replace_client(std::shared_ptr<net::HttpClient> client);
  void replace_server_url(std::string server_url);

 private:
  mutable std::shared_mutex client_lock_;
  std::shared_ptr<net::HttpClient> client_;
  mutable std::shared_mutex url_lock_;
  std::string server_url_;
};

}  // namespace vantor::state
