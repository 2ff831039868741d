// The notification commands with the desktop's service played by the test: the service itself is
// the end-to-end suite's; what reaches it, what the page is told and the switch are here.

#include "notices/notice_commands.hpp"

#include <gtest/gtest.h>

#include "platform/dispatcher.hpp"
#include "support/settings_folder.hpp"

namespace vantor::notices {
namespace {

// Plays the notification service: records what it was asked to show and answers as told.
class PlayedService final : public platform::Notifier {
 public:
  // Given to every show() until a test changes it; the default stands for a notification shown but
  // not clicked.
  Result<Outcome> outcome = Outcome::Closed;
  std::vector<std::pair<std::string, std::string>> shown;

  // Answers before it returns, so a test has the command's result as soon as the dispatch ends,
  // without waiting.
  void show(std::string title, std::string body, Answer answer) override {
    shown.emplace_back(std::move(title), std::move(body));
    answer(outcome);
  }
};

// What the page receives, separate from the Notifier's own Outcome, which is the one meant inside
// PlayedService.
struct Outcome {
  bool ok = false;
  std::string text;
};

// Runs the real commands through a real dispatcher and store; only the notification service is
// played.
class NoticeCommands : public testing_support::SettingsFolder {
 protected:
  void SetUp() override {
    SettingsFolder::SetUp();
    dispatcher_.add(notice_commands(service_, stores_));
  }
  Outcome call(const std::string& name, const Json& args) {
    // If no reply comes, this text shows up in the failed expectation instead of an empty string.
    Outcome out{false, "never answered"};
    // The callback writes to a local by reference, so the answer has to arrive before call()
    // returns.
    dispatcher_.dispatch(name, args, platform::Reply([&out](platform::Reply::Answer answer) {
                           out = {answer.ok, std::move(answer.text)};
                         }));
    return out;
  }
  Outcome notify() { return call("show_notification", {{"title", "评估完成"}, {"body", "trace 1a2b3c4d"}}); }

  PlayedService service_;
  // Built before SetUp runs, so it gets a way to ask for the folder rather than the folder itself.
  state::StoreService stores_{[this] { return Result<platform::FilePath>(folder()); }};
  platform::Dispatcher dispatcher_;
};

TEST_F(NoticeCommands, RefusesWhatIsNoNotificationBeforeAnythingIsShown) {
  // The limits count bytes and are inclusive: a title of exactly kMaxTitleBytes is accepted, one
  // byte more is refused.
  const std::string longest_title(kMaxTitleBytes, 'a');
  const std::string longest_body(kMaxBodyBytes, 'b');
  // Both fields must be present and be strings. A title that is empty or only whitespace is
  // refused, while an empty body is accepted.
  struct Case {
    Json args;
    bool accepted;
  } cases[] = {
      {{{"body", "x"}}, false},
      {{{"title", 5}, {"body", "x"}}, false},
      {{{"title", "t"}}, false},
      {{{"title", "t"}, {"body", Json::array()}}, false},
      {{{"title", ""}, {"body", "x"}}, false},
      {{{"title", " \n\t"}, {"body", "x"}}, false},
      {{{"title", longest_title + "a"}, {"body", "x"}}, false},
      {{{"title", "t"}, {"body", longest_body + "b"}}, false},
      {{{"title", longest_title}, {"body", longest_body}}, true},
      {{{"title", "t"}, {"body", ""}}, true},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so the count below speaks for this call alone.
    service_.shown.clear();
    Outcome out = call("show_notification", c.args);
    EXPECT_EQ(out.ok, c.accepted) << c.args.dump().substr(0, 80) << ": " << out.text;
    // Looks at the service as well as the reply: a refused call must not have reached it.
    EXPECT_EQ(service_.shown.size(), c.accepted ? 1u : 0u) << c.args.dump().substr(0, 80);
  }
}

TEST_F(NoticeCommands, TellsThePageHowTheNotificationWent) {
  struct Case {
    Result<platform::Notifier::Outcome> outcome;
    bool ok;
    std::string text;
  } cases[] = {
      {platform::Notifier::Outcome::Clicked, true, R"({"shown":true,"clicked":true})"},
      {platform::Notifier::Outcome::Closed, true, R"({"shown":true,"clicked":false})"},
      {Error{"没有会话总线"}, false, "通知失败: 没有会话总线"},
  };
  // The failing row also reaches the service, and its error text comes back behind a fixed prefix;
  // hence three recorded notifications after the loop.
  for (const auto& c : cases) {
    service_.outcome = c.outcome;
    Outcome out = notify();
    EXPECT_EQ(out.ok, c.ok) << c.text;
    EXPECT_EQ(out.text, c.text);
  }
  // Stops the test on a mismatch, since the next line indexes the first entry.
  ASSERT_EQ(service_.shown.size(), 3u);
  EXPECT_EQ(service_.shown[0], std::make_pair(std::string("评估完成"), std::string("trace 1a2b3c4d")));
}

TEST_F(NoticeCommands, TheSwitchIsOnUntilTurnedOffAndThenNothingIsShown) {
  // Without an `enabled` argument the command reports the switch and leaves it as it is.
  EXPECT_EQ(call("notification_setting", Json::object()).text, R"({"enabled":true})");
  EXPECT_EQ(notify().text, R"({"shown":true,"clicked":false})");

  EXPECT_EQ(call("notification_setting", {{"enabled", false}}).text, R"({"enabled":false})");
  // Null counts as no value: the switch stays off, neither refused nor reset to on.
  EXPECT_EQ(call("notification_setting", {{"enabled", nullptr}}).text, R"({"enabled":false})");
  Outcome off = notify();
  EXPECT_TRUE(off.ok) << off.text;
  // Being switched off is a success, not an error, and the answer then has no `clicked` key.
  EXPECT_EQ(off.text, R"({"shown":false})");
  // Still the one from before the switch was turned off.
  EXPECT_EQ(service_.shown.size(), 1u);

  EXPECT_EQ(call("notification_setting", {{"enabled", true}}).text, R"({"enabled":true})");
  EXPECT_EQ(notify().text, R"({"shown":true,"clicked":false})");
  EXPECT_EQ(service_.shown.size(), 2u);
}

TEST_F(NoticeCommands, TheSwitchIsKeptInTheSettingsFileBesideTheOtherSettings) {
  write(R"({"server_url": "https://b.example"})");
  ASSERT_TRUE(call("notification_setting", {{"enabled", false}}).ok);
  // The argument `enabled` is stored as `notifications`, and the server_url already there must
  // survive. Comparing parsed JSON ignores spacing and key order.
  EXPECT_EQ(Json::parse(read()), (Json{{"server_url", "https://b.example"}, {"notifications", false}}));

  // The next start reads it from the file.
  state::StoreService restarted([this] { return Result<platform::FilePath>(folder()); });
  // A second dispatcher over a new store on the same folder plays the restarted program, so the
  // switch can only come from the file.
  platform::Dispatcher dispatcher;
  dispatcher.add(notice_commands(service_, restarted));
  Outcome out;
  dispatcher.dispatch("show_notification", {{"title", "t"}, {"body", "b"}},
                      platform::Reply([&out](platform::Reply::Answer answer) {
                        out = {answer.ok, answer.text};
                      }));
  EXPECT_EQ(out.text, R"({"shown":false})");
  // Both dispatchers share this service, and nothing earlier in the test asked it to show
  // anything.
  EXPECT_TRUE(service_.shown.empty());
}

TEST_F(NoticeCommands, ASwitchValueThatIsNotABooleanIsRefusedOrReadAsOn) {
  // Values that other languages would treat as true or false are refused too: a string, a number
  // and an object.
  for (const Json& enabled : {Json("false"), Json(0), Json::object()})
    EXPECT_FALSE(call("notification_setting", {{"enabled", enabled}}).ok) << enabled.dump();
  // A refused value must not even create the settings file.
  EXPECT_FALSE(std::filesystem::exists(file()));

  // In the file, unlike in a call, a wrong type or unreadable content is no error: the switch
  // falls back to on.
  for (const char* stored : {R"({"notifications": "off"})", R"({"notifications": 0})", "not json"}) {
    write(stored);
    // A new store each round, so the answer comes from the text just written and not from an
    // earlier read.
    state::StoreService fresh([this] { return Result<platform::FilePath>(folder()); });
    platform::Dispatcher dispatcher;
    dispatcher.add(notice_commands(service_, fresh));
    Outcome out;
    dispatcher.dispatch("notification_setting", Json::object(), platform::Reply([&out](platform::Reply::Answer answer) {
                          out = {answer.ok, answer.text};
                        }));
    EXPECT_EQ(out.text, R"({"enabled":true})") << stored;
  }
}

}  // namespace
}  // namespace vantor::notices
