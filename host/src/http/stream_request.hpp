#pragma once

#include "net/network.hpp"
#include "platform/command.hpp"
#include "state/app_state.hpp"

namespace vantor::http {

// Sends the page's request; answers null once a success head is in and relays the body as events,
// or reports a failed connection or status through `sse_end`.
void run_stream_request(const Json& args, platform::Reply reply, const state::AppState& state, net::Network& network,
                        platform::EventSink& events);

}  // namespace vantor::http
