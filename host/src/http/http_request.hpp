#pragma once

#include "net/network.hpp"
#include "platform/command.hpp"
#include "state/app_state.hpp"

namespace vantor::http {

// Sends the page's request and answers {status, headers, body} once the whole body is in.
void run_http_request(const Json& args, platform::Reply reply, const state::AppState& state, net::Network& network);

}  // namespace vantor::http
