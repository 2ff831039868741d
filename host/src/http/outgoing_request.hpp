#pragma once
// What http_request and stream_request share: from the page's request record to a request ready
// for the network, with the client it goes out on.

#include <memory>

#include "net/network.hpp"
#include "platform/command.hpp"
#include "state/app_state.hpp"

namespace vantor::http {

struct Outgoing {
  std::shared_ptr<net::HttpClient> client;
  net::Request request;
};

// Copies the client and the server address from `app_state` (in that order), checks the method
// and adds the page's headers and JSON body. Fails with the refusal text when one of them fails.
Result<Outgoing> prepare_request(const Json& request, const state::AppState& app_state);

}  // namespace vantor::http
