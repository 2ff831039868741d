#pragma once
// The two request commands wired as the app wires them: one AppState, one network thread, a
// recording event sink and the real dispatcher, against servers the test starts.

#include <gtest/gtest.h>

#include "http/http_commands.hpp"
#include "platform/dispatcher.hpp"
#include "support/probes.hpp"

namespace vantor::http {

class CommandsTest : public ::testing::Test {
 protected:
  // (Re)creates the state the commands read, with `client` in its slot, and the table over it.
  void use_server(const std::string& url, std::shared_ptr<net::HttpClient> client = testing::new_client()) {
    dispatcher_ = std::make_unique<platform::Dispatcher>();
    state_ = std::make_unique<state::AppState>(std::move(client), url);
    dispatcher_->add(http_commands(*state_, network_, events_));
  }

  // Dispatches the call as a page call is dispatched; answers go to `probe`.
  void start(std::string_view name, const Json& args, const testing::ReplyProbe& probe) {
    dispatcher_->dispatch(name, args, probe.reply());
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
  std::unique_ptr<platform::Dispatcher> dispatcher_;
};

}  // namespace vantor::http
