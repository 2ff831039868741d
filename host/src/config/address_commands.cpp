/*
 * Serves the commands that report, change and reset the console server address. Changing and
 * resetting share one path: the address is saved first, and the running state is switched only
 * when the save reports no error, so a failed save leaves the client and address in use untouched.
 * The commands hold references to the state and the store service, so both must outlive them.
 */
#include "config/address_commands.hpp"

#include "platform/args.hpp"
#include "platform/fatal.hpp"
#include "state/server_url.hpp"
#include "state/server_url_settings.hpp"

namespace vantor {

std::optional<std::string> persist_server_url(StoreService& stores, std::string_view address) {
  std::string normalized = normalize_server_url(address);
  // An exception from the save becomes an error text, so callers have one failure to test for: an
  // optional that holds a value. Normalisation stands outside the try, so anything it throws
  // passes on to the caller.
  try {
    return save_server_url(stores, normalized);
  } catch (const std::exception& e) {
    return std::string("store 任务失败: ") + e.what();
  }
}

void update_server_url(AppState& state, const ClientBuilder& build_client, std::string_view address) {
  std::string normalized = normalize_server_url(address);
  std::shared_ptr<net::HttpClient> client;
  try {
    // Built before the state is touched, so a throwing builder has replaced neither the client nor
    // the address.
    client = build_client();
  } catch (const std::exception& e) {
    fatal(std::string("HTTP client 构建失败: ") + e.what());
  }
  state.replace_client(std::move(client));
  state.replace_server_url(std::move(normalized));
}

namespace {

void change_address(AppState& state, StoreService& stores, const ClientBuilder& build_client,
                    std::string_view address, const Reply& reply) {
  if (auto error = persist_server_url(stores, address)) {
    reply.reject(*error);
    return;
  }
  update_server_url(state, build_client, address);
  // Read back from the state, so the page gets the normalised address, which may differ from the
  // text it sent.
  reply.resolve(state.current_server_url());
}

}  // namespace

std::vector<Command> address_commands(AppState& state, StoreService& stores, ClientBuilder build_client) {
  std::vector<Command> commands;
  commands.push_back({"get_server_url", args::no_arguments("get_server_url"),
                      [&state](const Json&, Reply reply) { reply.resolve(state.current_server_url()); }});
  commands.push_back({"set_server_url",
                      [](const Json& args) {
                        return args::check_args("set_server_url", args, {{"url", args::Kind::String, true}});
                      },
                      [&state, &stores, build_client](const Json& args, Reply reply) {
                        change_address(state, stores, build_client, args.at("url").get<std::string>(), reply);
                      }});
  commands.push_back({"reset_server_url", args::no_arguments("reset_server_url"),
                      [&state, &stores, build_client](const Json&, Reply reply) {
                        change_address(state, stores, build_client, DEFAULT_SERVER_URL, reply);
                      }});
  return commands;
}

}  // namespace vantor
