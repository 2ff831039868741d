#include "server_url/server_url_commands.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "platform/args.hpp"
#include "platform/fatal.hpp"
#include "state/server_url.hpp"
#include "state/server_url_settings.hpp"

namespace vantor::server_url {
namespace {

using platform::Command;
using platform::Reply;

std::optional<std::string> persist_server_url(state::StoreService& stores, std::string_view address) {
  std::string normalized = state::normalize_server_url(address);
  try {
    return state::save_server_url(stores, normalized);
  } catch (const std::exception& e) {
    return std::string("store 任务失败: ") + e.what();
  }
}

void update_server_url(state::AppState& app_state, const ClientBuilder& build_client, std::string_view address) {
  std::string normalized = state::normalize_server_url(address);
  std::shared_ptr<net::HttpClient> client;
  try {
    client = build_client();
  } catch (const std::exception& e) {
    platform::fatal(std::string("HTTP client 构建失败: ") + e.what());
  }
  app_state.replace_client(std::move(client));
  app_state.replace_server_url(std::move(normalized));
}

void change_address(state::AppState& app_state, state::StoreService& stores, const ClientBuilder& build_client,
                    std::string_view address, const Reply& reply) {
  if (auto error = persist_server_url(stores, address)) {
    reply.reject(*error);
    return;
  }
  update_server_url(app_state, build_client, address);
  reply.resolve(app_state.current_server_url());
}

}  // namespace

std::vector<Command> server_url_commands(state::AppState& app_state, state::StoreService& stores,
                                         ClientBuilder build_client) {
  std::vector<Command> commands;
  commands.push_back({"get_server_url", platform::no_arguments("get_server_url"),
                      [&app_state](const Json&, Reply reply) { reply.resolve(app_state.current_server_url()); }});
  commands.push_back({"set_server_url",
                      [](const Json& args) {
                        return platform::check_args("set_server_url", args,
                                                    {{"url", platform::ArgKind::String, true}});
                      },
                      [&app_state, &stores, build_client](const Json& args, Reply reply) {
                        change_address(app_state, stores, build_client, args.at("url").get<std::string>(), reply);
                      }});
  commands.push_back({"reset_server_url", platform::no_arguments("reset_server_url"),
                      [&app_state, &stores, build_client](const Json&, Reply reply) {
                        change_address(app_state, stores, build_client, state::DEFAULT_SERVER_URL, reply);
                      }});
  return commands;
}

}  // namespace vantor::server_url
