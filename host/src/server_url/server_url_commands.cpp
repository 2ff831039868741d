/*
 * Answers the commands for the console server address. Reading takes it from the shared state;
 * setting and resetting both run change_address, which saves to the store, builds a client and
 * only then touches the shared state. The handlers keep references to the state and the stores, so
 * both must outlive the returned commands.
 */
#include "server_url/server_url_commands.hpp"

#include <string>
#include <string_view>

#include "platform/args.hpp"
#include "state/server_url.hpp"
#include "state/server_url_settings.hpp"

namespace vantor::server_url {
namespace {

using platform::Command;
using platform::Reply;

void change_address(state::AppState& app_state, state::StoreService& stores, const ClientBuilder& build_client,
                    std::string_view address, const Reply& reply) {
  // Unusable text is not refused: it becomes the default address, which the final reply then
  // shows.
  std::string normalized = state::normalize_server_url(address);
  if (auto saved = state::save_server_url(stores, normalized); !saved) {
    reply.answer(saved);
    return;
  }
  // The address is already saved here, so a failed build leaves the new one in the store while the
  // old one stays in effect.
  auto client = build_client();
  if (!client) {
    reply.reject(with_prefix("HTTP client 构建失败: ", std::move(client).error()).text);
    return;
  }
  // In this order, whoever sees the new address and then asks for the client does not get the old
  // session.
  app_state.replace_client(std::move(*client));
  app_state.replace_server_url(std::move(normalized));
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
                        return platform::check_args("set_server_url", args, {{"url", platform::ArgKind::String, true}});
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
