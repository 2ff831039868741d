#pragma once
// What http_request and stream_request share: from the page's request record to a request ready
// for the network, with the client it goes out on.

#include <memory>
#include <string>
#include <variant>

#include "net/network.hpp"
#include "platform/command.hpp"
#include "state/app_state.hpp"

namespace vantor::http {

struct Outgoing {
  std::shared_ptr<net::HttpClient> client;
  net::Request request;
};

// Copies the client and the server address from `state` (in that order), checks the method and
// adds the page's headers and JSON body. Returns the refusal text when one of them fails.
std::variant<Outgoing, std::string> prepare_request(const Json& request, const state::AppState& state);

}  // namespace vantor::http
