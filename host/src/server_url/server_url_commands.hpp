#pragma once
// The three commands that read, change and reset the console server address.

#include <functional>
#include <memory>
#include <vector>

#include "platform/command.hpp"
#include "state/app_state.hpp"
#include "state/store_service.hpp"

namespace vantor::server_url {

// Builds a fresh console client (empty cookie jar), or fails when it cannot be built.
using ClientBuilder = std::function<Result<std::shared_ptr<net::HttpClient>>()>;

// get_server_url, set_server_url, reset_server_url. A change normalises and saves the address,
// then puts it into effect with a fresh client, which ends the login session even when the
// address did not change. A client that cannot be built fails the call and leaves the address
// and the session in effect as they were.
std::vector<platform::Command> server_url_commands(state::AppState& app_state, state::StoreService& stores,
                                                   ClientBuilder build_client);

}  // namespace vantor::server_url
