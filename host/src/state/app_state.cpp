/*
 * Hands out copies of the client handle and the address under shared locks and swaps them under
 * exclusive ones. The two locks are independent, so a reader of both may find one replaced and the
 * other not yet.
 */
#include "state/app_state.hpp"

#include <mutex>
#include <utility>

namespace vantor::state {

AppState::AppState(std::shared_ptr<net::HttpClient> client, std::string server_url)
    : client_(std::move(client)), server_url_(std::move(server_url)) {}

std::shared_ptr<net::HttpClient> AppState::current_client() const {
  std::shared_lock lock(client_lock_);
  // The copied handle keeps the client alive for its holder after a replacement.
  return client_;
}

std::string AppState::current_server_url() const {
  std::shared_lock lock(url_lock_);
  return server_url_;
}

void AppState::replace_client(std::shared_ptr<net::HttpClient> client) {
  std::shared_ptr<net::HttpClient> previous;
  {
    std::unique_lock lock(client_lock_);
    previous = std::exchange(client_, std::move(client));
  }
  // `previous` is released here, outside the lock: tearing down a client is not free.
}

void AppState::replace_server_url(std::string server_url) {
  std::unique_lock lock(url_lock_);
  server_url_ = std::move(server_url);
}

}  // namespace vantor::state
