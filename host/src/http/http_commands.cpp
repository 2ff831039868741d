/*
 * Builds the command entries through which the page sends HTTP requests. Both get their argument
 * check from one helper and differ there in a single field of the request record; the work itself
 * goes to run_http_request and run_stream_request, which take over the reply. The entries hold the
 * state, the network and, for streams, the event sink by reference.
 */
#include "http/http_commands.hpp"

#include "http/http_request.hpp"
#include "http/stream_request.hpp"
#include "platform/args.hpp"

namespace vantor::http {
namespace {

using platform::ArgField;
using platform::ArgKind;

// Both commands take one `request` record with the same request fields, plus one field of their own.
platform::Command request_command(std::string name, ArgField own_field,
                                  std::function<void(const Json&, platform::Reply)> run) {
  // Captures copies, since the check is called after this function and its parameters are gone.
  auto check = [name, own_field](const Json& arguments) -> Result<> {
    if (auto checked = platform::check_args(name, arguments, {{"request", ArgKind::Object, true}}); !checked)
      return checked;
    // Needs the check above to have passed: on a const Json, at() throws when the key is missing.
    const Json& request = arguments.at("request");
    if (auto checked = platform::check_object(name, "request", request,
                                              {{"path", ArgKind::String, true},
                                               {"method", ArgKind::String, false},
                                               {"headers", ArgKind::StringMap, false},
                                               {"body", ArgKind::Any, false}});
        !checked)
      return checked;
    // The command's own field comes last, so a bad `path` is reported before a bad `stream_id`.
    return platform::check_object(name, "request", request, {own_field});
  };
  return platform::Command{std::move(name), std::move(check), std::move(run)};
}

}  // namespace

std::vector<platform::Command> http_commands(const state::AppState& state, net::Network& network,
                                             platform::EventSink& events) {
  std::vector<platform::Command> commands;
  // The check knows the `stream` flag, yet run_http_request rejects a call that sets it to true
  // and points the page to stream_request.
  commands.push_back(request_command("http_request", {"stream", ArgKind::Boolean, false},
                                     [&state, &network](const Json& arguments, platform::Reply reply) {
                                       run_http_request(arguments, std::move(reply), state, network);
                                     }));
  commands.push_back(request_command("stream_request", {"stream_id", ArgKind::String, true},
                                     [&state, &network, &events](const Json& arguments, platform::Reply reply) {
                                       run_stream_request(arguments, std::move(reply), state, network, events);
                                     }));
  return commands;
}

}  // namespace vantor::http
