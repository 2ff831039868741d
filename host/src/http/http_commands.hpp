#pragma once
// The page's doors to the console server: `http_request` answers a whole response, and
// `stream_request` relays a response body as `sse_chunk` events closed by one `sse_end`.

#include <vector>

#include "net/network.hpp"
#include "platform/command.hpp"
#include "state/app_state.hpp"

namespace vantor::http {

// Both table entries. `state`, `network` and `events` must outlive the commands: the network
// thread keeps answering calls and sending events until the Network is destroyed.
std::vector<platform::Command> http_commands(const state::AppState& state, net::Network& network,
                                             platform::EventSink& events);

}  // namespace vantor::http
