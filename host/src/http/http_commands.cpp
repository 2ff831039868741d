#include "http/http_commands.hpp"

#include "http/http_request.hpp"
#include "http/stream_request.hpp"
#include "platform/args.hpp"

namespace vantor::http {
namespace {

using args::Field;
using args::Kind;

// Both commands take one `request` record with the same request fields, plus one field of their own.
Command request_command(std::string name, Field own_field, std::function<void(const Json&, Reply)> run) {
  auto check = [name, own_field](const Json& arguments) -> std::optional<std::string> {
    if (auto refused = args::check_args(name, arguments, {{"request", Kind::Object, true}})) return refused;
    const Json& request = arguments.at("request");
    if (auto refused = args::check_object(name, "request", request,
                                          {{"path", Kind::String, true},
                                           {"method", Kind::String, false},
                                           {"headers", Kind::StringMap, false},
                                           {"body", Kind::Any, false}}))
      return refused;
    return args::check_object(name, "request", request, {own_field});
  };
  return Command{std::move(name), std::move(check), std::move(run)};
}

}  // namespace

std::vector<Command> http_commands(const AppState& state, net::Network& network, EventSink& events) {
  std::vector<Command> commands;
  commands.push_back(request_command("http_request", {"stream", Kind::Boolean, false},
                                     [&state, &network](const Json& arguments, Reply reply) {
                                       run_http_request(arguments, std::move(reply), state, network);
                                     }));
  commands.push_back(request_command("stream_request", {"stream_id", Kind::String, true},
                                     [&state, &network, &events](const Json& arguments, Reply reply) {
                                       run_stream_request(arguments, std::move(reply), state, network, events);
                                     }));
  return commands;
}

}  // namespace vantor::http
