#include "http/http_commands.hpp"

#include "http/http_request.hpp"
#include "http/stream_request.hpp"
#include "platform/args.hpp"

namespace vantor::http {
namespace {

using args::Field;
using args::Kind;

std::optional<std::string> check_request(std::string_view command, const Json& arguments,
                                         std::initializer_list<Field> fields) {
  if (auto refused = args::check_args(command, arguments, {{"request", Kind::Object, true}})) return refused;
  return args::check_object(command, "request", arguments.at("request"), fields);
}

}  // namespace

std::vector<Command> http_commands(const AppState& state, net::Network& network, EventSink& events) {
  std::vector<Command> commands;
  commands.push_back({
      "http_request",
      [](const Json& arguments) {
        return check_request("http_request", arguments,
                             {{"path", Kind::String, true},
                              {"method", Kind::String, false},
                              {"headers", Kind::StringMap, false},
                              {"body", Kind::Any, false},
                              {"stream", Kind::Boolean, false}});
      },
      [&state, &network](const Json& arguments, Reply reply) {
        run_http_request(arguments, std::move(reply), state, network);
      },
  });
  commands.push_back({
      "stream_request",
      [](const Json& arguments) {
        return check_request("stream_request", arguments,
                             {{"path", Kind::String, true},
                              {"method", Kind::String, false},
                              {"headers", Kind::StringMap, false},
                              {"body", Kind::Any, false},
                              {"stream_id", Kind::String, true}});
      },
      [&state, &network, &events](const Json& arguments, Reply reply) {
        run_stream_request(arguments, std::move(reply), state, network, events);
      },
  });
  return commands;
}

}  // namespace vantor::http
