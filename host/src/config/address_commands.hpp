#pragma once
// The three commands that read, change and reset the console server address.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.hpp"
#include "state/app_state.hpp"
#include "state/store_service.hpp"

namespace vantor {

// Builds a fresh console client (empty cookie jar); throws when the client cannot be built.
using ClientBuilder = std::function<std::shared_ptr<net::HttpClient>()>;

// Normalises and saves the address; the error text on failure.
std::optional<std::string> persist_server_url(StoreService& stores, std::string_view address);

// Puts a normalised address into effect with a fresh client, which ends the login session even
// when the address did not change.
void update_server_url(AppState& state, const ClientBuilder& build_client, std::string_view address);

// get_server_url, set_server_url, reset_server_url.
std::vector<Command> address_commands(AppState& state, StoreService& stores, ClientBuilder build_client);

}  // namespace vantor
