/*
 * Runs the server address commands through a real Dispatcher and a settings file in a test folder.
 * A test may first write the file, then calls start(), which loads the address and registers the
 * commands, and then sends commands with call(). Results are checked in three places: the answer,
 * the stored file and the address that get_server_url reports afterwards. A fake client factory
 * counts the clients it hands out and can be told to refuse, which shows when a change builds a
 * client and what a failure leaves behind.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dispatcher.hpp"
#include "server_url/server_url_commands.hpp"
#include "state/server_url.hpp"
#include "state/server_url_settings.hpp"
#include "support/settings_folder.hpp"

namespace vantor::server_url {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  bool ok = false;
  std::string text;
};

class ServerUrlCommands : public testing_support::SettingsFolder {
 protected:
  void start() {
    // The address is read here, so a test that wants a stored one has to write the file before it
    // calls start().
    state_ = std::make_unique<state::AppState>(nullptr, state::load_server_url(stores_));
    dispatcher_.add(server_url_commands(*state_, stores_, [this]() -> Result<std::shared_ptr<net::HttpClient>> {
      // A refusal returns before the counter, so clients_built_ counts only the clients handed
      // out. A null client is enough because no request is sent.
      if (refuse_clients_) return Error{"no share handle"};
      ++clients_built_;
      return std::shared_ptr<net::HttpClient>();
    }));
  }
  Outcome call(const std::string& name, const Json& args) {
    // The preset text shows up in the failure message if no answer comes. The handler writes to
    // this local variable, so the command has to answer before dispatch returns.
    Outcome out{false, "never answered"};
    dispatcher_.dispatch(name, args, platform::Reply([&out](platform::Reply::Answer answer) {
                           out = {answer.ok, std::move(answer.text)};
                         }));
    return out;
  }
  // Parses the file itself, so it shows what was saved and not what the state holds in memory.
  std::string stored_url() { return Json::parse(read()).at("server_url").get<std::string>(); }

  // Members are destroyed in reverse order, so the dispatcher with its commands goes before the
  // state and the stores that were handed to them.
  state::StoreService stores_{[this] { return Result<platform::FilePath>(folder()); }};
  std::unique_ptr<state::AppState> state_;
  platform::Dispatcher dispatcher_;
  int clients_built_ = 0;
  bool refuse_clients_ = false;
};

TEST_F(ServerUrlCommands, SetStoresAndReturnsTheNormalisedAddress) {
  const std::string kDefault = Json(std::string(state::DEFAULT_SERVER_URL)).dump();
  struct Case {
    std::string url;
    std::string result;  // JSON text
  } cases[] = {
      {"  https://b.example//  ", "\"https://b.example\""},
      {"https://b.example/api/", "\"https://b.example/api\""},
      {"", kDefault},
      {"ftp://b.example", kDefault},
      {"HTTPS://b.example", kDefault},
      {"https://", kDefault},
  };
  start();
  for (const auto& c : cases) {
    Outcome out = call("set_server_url", {{"url", c.url}});
    ASSERT_TRUE(out.ok) << out.text;
    EXPECT_EQ(out.text, c.result) << c.url;
    EXPECT_EQ(Json(stored_url()).dump(), c.result) << c.url;
    EXPECT_EQ(call("get_server_url", Json::object()).text, c.result);
  }
}

TEST_F(ServerUrlCommands, EveryChangeBuildsAFreshClientEvenForTheSameAddress) {
  start();
  call("set_server_url", {{"url", "https://b.example"}});
  call("set_server_url", {{"url", "https://b.example"}});
  call("reset_server_url", Json::object());
  // Two equal sets and one reset make three clients; the repeated address is not skipped.
  EXPECT_EQ(clients_built_, 3);
}

TEST_F(ServerUrlCommands, ResetWritesTheDefaultEvenWithoutAFile) {
  start();
  ASSERT_FALSE(fs::exists(file()));
  Outcome out = call("reset_server_url", Json::object());
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(stored_url(), state::DEFAULT_SERVER_URL);
}

TEST_F(ServerUrlCommands, StartUpServesTheNormalisedStoredAddress) {
  write("{\"server_url\": \" http://127.0.0.1:9/// \"}");
  start();
  EXPECT_EQ(call("get_server_url", Json::object()).text, "\"http://127.0.0.1:9\"");
}

TEST_F(ServerUrlCommands, FailedSaveLeavesAddressAndClientAsTheyWere) {
  start();
  ASSERT_TRUE(call("set_server_url", {{"url", "https://a.example"}}).ok);
  fs::permissions(file(), fs::perms::owner_read);
  Outcome out = call("set_server_url", {{"url", "https://b.example"}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text.rfind("保存 store 失败: ", 0), 0u) << out.text;
  EXPECT_EQ(call("get_server_url", Json::object()).text, "\"https://a.example\"");
  // Only the first address had a client built. The refused save must therefore stop the change
  // before the factory is asked, or the count would be 2.
  EXPECT_EQ(clients_built_, 1);
}

TEST_F(ServerUrlCommands, AClientThatCannotBeBuiltLeavesTheAddressInEffect) {
  start();
  ASSERT_TRUE(call("set_server_url", {{"url", "https://a.example"}}).ok);
  refuse_clients_ = true;
  Outcome out = call("set_server_url", {{"url", "https://b.example"}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, "HTTP client 构建失败: no share handle");
  EXPECT_EQ(call("get_server_url", Json::object()).text, "\"https://a.example\"");
}

TEST_F(ServerUrlCommands, MistypedArgumentsAreRefusedBeforeAnythingRuns) {
  start();
  // The argument is missing, a number, null, and finally the whole argument object is an array.
  for (const Json& args : {Json::object(), Json{{"url", 5}}, Json{{"url", nullptr}}, Json::array()}) {
    Outcome out = call("set_server_url", args);
    EXPECT_FALSE(out.ok) << args.dump();
    EXPECT_NE(out.text.find("set_server_url"), std::string::npos) << out.text;
  }
  EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace vantor::server_url
