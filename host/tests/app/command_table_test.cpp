// The command table as the app wires it: page calls dispatched on the page's worker threads, as
// the page bridge does, against real loopback servers.

#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "net/http_client.hpp"
#include "support/httplib_server.hpp"
#include "support/probes.hpp"
#include "support/scripted_server.hpp"

namespace vantor::app {
namespace {

using namespace std::chrono_literals;

// No window here: every save is answered as cancelled.
class NoWindow final : public platform::SaveDialog {
 public:
  bool ask(std::string, Answer answer) override {
    answer(std::nullopt);
    return true;
  }
};

// Nor a notification service: nothing is ever shown.
class NoNotifications final : public platform::Notifier {
 public:
  void show(std::string, std::string, Answer answer) override { answer(Error{"no service"}); }
};

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(CommandTable, PageCallsAreAnsweredWhileUpdateChecksHang) {
  auto environment = testing::without_proxies();
  // An update server that answers each check with a body trickling in, a byte at a time, until
  // the test lets it finish.
  std::atomic<bool> released{false};
  testing::ScriptedServer update_server([&](testing::Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{");
    while (!released) {
      std::this_thread::sleep_for(100ms);
      c.send(" ");
    }
  });
  testing::HttplibServer console;
  console.server.Get("/ping",
                     [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });

  updater::Config config = updater::product_config();
  config.endpoint = update_server.url() + "/releases/latest-vantor.json";
  config.allow_http = true;
  updater::Updater updater(config);
  auto folder = std::filesystem::temp_directory_path() / ("vantor-app-" + std::to_string(::getpid()));
  state::StoreService stores([folder] { return Result<std::filesystem::path>(folder); });
  net::Network network;
  state::AppState state(testing::new_client(), console.url());
  testing::RecordingEvents events;
  platform::Dispatcher dispatcher;
  platform::WorkerPool update_work(kUpdateWorkers);
  platform::WorkerPool page_calls(kPageWorkers);
  auto call = [&](std::string name, Json args, const testing::ReplyProbe& probe) {
    page_calls.post([&dispatcher, name, args, reply = probe.reply()] { dispatcher.dispatch(name, args, reply); });
  };

  NoWindow dialog;
  NoNotifications notifier;
  install_console(dispatcher, {state, stores, network, updater, events, update_work, dialog, notifier, page_calls});
  std::vector<testing::ReplyProbe> checks(3);
  for (const auto& probe : checks) call("check_update", Json::object(), probe);
  ASSERT_TRUE(eventually([&] { return update_server.connections() > 0; }, 20s)) << "no update check started";
  // The start-up check and the three page checks, as far as they have threads to run on.
  eventually([&] { return update_server.connections() == 4; }, 5s);

  testing::ReplyProbe request;
  call("http_request", {{"request", {{"path", "/ping"}}}}, request);
  bool answered = eventually([&] { return request.answered(); }, 20s);
  released = true;
  ASSERT_TRUE(answered) << "http_request waited for the update checks";
  auto answer = request.wait();
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(Json::parse(answer.text)["body"], "pong");
  for (const auto& probe : checks) EXPECT_TRUE(probe.wait().ok);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vantor::app
