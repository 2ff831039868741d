#pragma once
// The two bridge commands wired as the app wires them: one AppState, one network thread and a
// recording event sink, against servers the test starts.

#include <gtest/gtest.h>

#include "http/http_commands.hpp"
#include "support/probes.hpp"

namespace vantor::http {

class BridgeTest : public ::testing::Test {
 protected:
  // (Re)creates the state the commands read, with `client` in its slot.
  void use_server(const std::string& url, std::shared_ptr<net::HttpClient> client = net::build_http_client()) {
    commands_.clear();
    state_ = std::make_unique<state::AppState>(std::move(client), url);
    commands_ = http_commands(*state_, network_, events_);
  }

  // Checks the arguments and runs the command as the dispatcher does; answers go to `probe`.
  void start(std::string_view name, const Json& args, const testing::ReplyProbe& probe) {
    for (const platform::Command& command : commands_) {
      if (command.name != name) continue;
      if (auto refused = command.check(args))
        probe.reply().reject(*refused);
      else
        command.run(args, probe.reply());
      return;
    }
    FAIL() << "no command " << name;
  }

  testing::Answer call(std::string_view name, const Json& args) {
    testing::ReplyProbe probe;
    start(name, args, probe);
    return probe.wait();
  }

  state::AppState& state() { return *state_; }

  std::vector<std::unique_ptr<testing::ScopedEnvironment>> environment_ = testing::without_proxies();
  testing::RecordingEvents events_;
  net::Network network_;
  std::unique_ptr<state::AppState> state_;
  std::vector<platform::Command> commands_;
};

}  // namespace vantor::http
