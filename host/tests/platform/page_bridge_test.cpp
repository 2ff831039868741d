// The bridge as a backend drives it: the test plays the main loop, running what the bridge posts,
// and the page, posting signed or unsigned messages from documents it commits.
#include "platform/page_bridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/args.hpp"
#include "support/inflate.hpp"

namespace vantor::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kConsole = "vantor://app";

// A backend whose main loop is the test thread.
class LoopView final : public PageView {
 public:
  // Only queues the task, under the lock because workers may post while the test thread takes
  // tasks out. Nothing runs until the test calls turn_until.
  void post(std::function<void()> task) override {
    std::lock_guard lock(lock_);
    tasks_.push_back(std::move(task));
  }
  // Joins name and argument with one space, the form the expectations compare. The lists delivered
  // and opened have no lock, so these calls must arrive on the test thread.
  void call_page_function(std::string_view function, std::string argument) override {
    delivered.push_back(std::string(function) + " " + argument);
  }
  void open_link(const std::string& url) override { opened.push_back(url); }
  // An empty address says that this view cannot serve bodies, and the bridge then sends even a
  // long one inside its reply.
  std::string body_address(std::string_view token) const override {
    return serves_bodies ? "test://bodies/" + std::string(token) : "";
  }

  // Runs what was posted, and what that posts in turn, until `done` holds or a generous limit
  // passes (the pool answers on its own thread).
  bool turn_until(const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      // The queue is swapped out under the lock and run after its release. A task that posts again
      // would otherwise block on the mutex its own thread holds; what it adds waits for the next
      // round.
      std::deque<std::function<void()>> now;
      {
        std::lock_guard lock(lock_);
        now.swap(tasks_);
      }
      for (auto& task : now) task();
      if (now.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Runs the loop for a while, for what must not happen.
  void settle() {
    // The condition is just the clock, so tasks keep running for 200 milliseconds. An absence
    // checked after this is shown only for that long.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    turn_until([&] { return std::chrono::steady_clock::now() > until; });
  }

  std::vector<std::string> delivered;
  std::vector<std::string> opened;
  bool serves_bodies = true;

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> tasks_;
};

class PageBridgeTest : public ::testing::Test {
 protected:
  // Leaves the bridge attached but with no document committed, so a test must commit the console's
  // page before its signed calls are accepted.
  void SetUp() override {
    dispatcher_.add({{"echo", [](const Json& args) { return check_args("echo", args, {}); },
                      [this](const Json& args, Reply reply) {
                        // Lets tests tell a command that never ran from one whose answer was
                        // dropped.
                        ++runs_;
                        reply.resolve(args);
                      }},
                     // Answers with a body of `size` bytes, ASCII only if `plain`, now or, with
                     // `later`, when the test says.
                     {"body", [](const Json& args) { return check_args("body", args, {}); },
                      [this](const Json& args, Reply reply) {
                        std::string body = sized_body(args.at("size").get<std::size_t>(), args.value("plain", false));
                        if (!args.value("later", false))
                          return reply.resolve_with_body({{"status", 200}}, std::move(body));
                        std::lock_guard lock(later_lock_);
                        // Captures reply and body by copy, because the handler has returned by the
                        // time the test runs this. The answer then comes from the thread that
                        // calls answer_later.
                        later_.push_back([reply, body] { reply.resolve_with_body({{"status", 200}}, body); });
                      }}});
    bridge_.attach(view_);
    secret_ = secret_of(bridge_);
    // secret_of gives an empty string when the script does not match, which would turn each signed
    // call into an unsigned one; stop here instead.
    ASSERT_EQ(secret_.size(), 32u);
  }

  // The secret the bridge script of `bridge` signs with.
  static std::string secret_of(const PageBridge& bridge) {
    std::smatch found;
    // Must be a named string: the match holds iterators into it, which would dangle if the script
    // were a temporary.
    std::string script = bridge.bridge_script();
    return std::regex_search(script, found, std::regex("const token = \"([0-9a-f]{32})\"")) ? found[1].str() : "";
  }

  // Posts `message` as the page does and waits for the answer.
  std::string call(const std::string& message) {
    // Returns an empty string if no answer comes within turn_until's limit. The failure is
    // recorded, but the calling test carries on.
    std::optional<std::string> answer;
    bridge_.on_call(message, [&answer](std::string framed) { answer = std::move(framed); });
    EXPECT_TRUE(view_.turn_until([&] { return answer.has_value(); })) << "no answer to " << message;
    return answer.value_or("");
  }
  // The secret stands directly before the JSON with no separator, so its fixed length alone marks
  // where the message starts.
  std::string signed_call(const std::string& json) { return call(secret_ + json); }

  Dispatcher dispatcher_;
  // Two workers: the test that keeps the whole pool busy posts exactly two blocking tasks and must
  // change along with this number.
  WorkerPool pool_{2};
  LoopView view_;
  // Declared after the dispatcher, pool and view it refers to, so it is destroyed before them.
  PageBridge bridge_{std::string(kConsole), dispatcher_, pool_};
  static std::string sized_body(std::size_t size, bool plain) {
    // Sizes count bytes, and the leading character takes three in UTF-8: size 10 gives it plus
    // seven letters. Without plain, size must be at least 3 or the subtraction wraps around.
    return plain ? std::string(size, 'b') : "塔" + std::string(size - 3, 'b');
  }
  // What a reply of the form "3{...}\n<address>" hands over: the token its address ends with.
  static std::string token_of(const std::string& reply) {
    std::smatch found;
    // The whole reply must match, so an error or a body sent inline yields an empty token, which
    // callers check for.
    return std::regex_match(reply, found, std::regex(R"(3\{"status":200\}\ntest://bodies/([0-9a-f]{32}))"))
               ? found[1].str()
               : "";
  }
  // Answers, from the test's thread, the oldest call of the command `body` that waits for the test.
  void answer_later() {
    std::function<void()> answer;
    ASSERT_TRUE(view_.turn_until([&] {
      std::lock_guard lock(later_lock_);
      return !later_.empty();
    }));
    {
      std::lock_guard lock(later_lock_);
      // Moved out under the lock and called after its release, so answering never holds up a
      // handler that is adding another entry.
      answer = std::move(later_.front());
      later_.pop_front();
    }
    answer();
  }

  std::string secret_;
  std::atomic<int> runs_ = 0;
  std::mutex later_lock_;
  // Guarded by later_lock_. Handlers add at the back and answer_later takes from the front, so
  // answers go out in the order the handlers ran.
  std::deque<std::function<void()>> later_;
};

// The first character of a reply gives its kind: 0 an error text, 1 a JSON result, 2 JSON with the
// body after a newline, 3 JSON with an address after a newline.
TEST_F(PageBridgeTest, AnswersSignedCallsFromTheConsoleInTheReplyFraming) {
  bridge_.committed("vantor://app/index.html");
  EXPECT_EQ(signed_call(R"({"command":"echo","args":{"a":[1,"塔"]}})"), R"(1{"a":[1,"塔"]})");
  EXPECT_EQ(signed_call(R"({"command":"ech0","args":{}})"), "0unknown command `ech0`");
  EXPECT_EQ(signed_call("not json"), "0malformed command message");
}

TEST_F(PageBridgeTest, RefusesWhatDoesNotComeFromTheCommittedConsoleDocument) {
  const std::string echo = R"({"command":"echo","args":{}})";
  std::string wrong_last = secret_;
  // Picks a digit that surely differs from the real one, so the signature is wrong in exactly one
  // place, whatever the secret is.
  wrong_last.back() = wrong_last.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    const char* committed;  // nullptr: nothing committed yet
    std::string signature;
  } cases[] = {
      {"nothing committed yet", nullptr, secret_},
      {"unsigned", "vantor://app/index.html", ""},
      {"a secret wrong in its last character", "vantor://app/index.html", wrong_last},
      {"a secret cut short", "vantor://app/index.html", secret_.substr(0, secret_.size() - 1)},
      {"a foreign document", "http://127.0.0.1:9/page.html", secret_},
      {"an origin that only starts like the console's", "vantor://app.example/index.html", secret_},
  };
  for (const auto& c : cases) {
    // A commit stays in force for later cases, so the case with nothing committed has to come
    // first in the table.
    if (c.committed) bridge_.committed(c.committed);
    EXPECT_EQ(call(c.signature + echo), "0refused: the page is not the console") << c.name;
  }
  EXPECT_EQ(call(secret_.substr(0, 8)), "0refused: the page is not the console") << "shorter than the secret";
  // The refusals came before the command ran, not merely in place of its answer.
  EXPECT_EQ(runs_, 0);
}

TEST_F(PageBridgeTest, EventsWaitForTheHandshakeWhicheverWayItIsWritten) {
  for (const char* ready : {R"({"command":"__ready","args":{}})", R"({ "args": {}, "command": "__ready" })"}) {
    view_.delivered.clear();
    // Committing again ends the previous round's handshake: the event emitted next must wait for a
    // new one. The two spellings differ in key order and spacing, so no fixed text can recognise
    // the handshake.
    bridge_.committed("vantor://app/index.html");
    bridge_.emit("early", OrderedJson{{"n", 1}});
    view_.settle();
    EXPECT_THAT(view_.delivered, IsEmpty()) << ready;
    EXPECT_EQ(signed_call(ready), "1null");
    ASSERT_TRUE(view_.turn_until([&] { return !view_.delivered.empty(); })) << ready;
    EXPECT_THAT(view_.delivered, ElementsAre(R"(__vantorDeliver [["early",{"n":1}]])")) << ready;
  }
}

TEST_F(PageBridgeTest, EventsOfOneTurnLeaveTogetherInOrder) {
  bridge_.committed("vantor://app/index.html");
  signed_call(R"({"command":"__ready","args":{}})");
  view_.delivered.clear();
  // The loop does not turn between the emits, so all three are waiting when delivery runs and
  // leave in one call. The byte \xff is not valid UTF-8 and arrives as the replacement character.
  for (int i = 0; i < 3; ++i) bridge_.emit("sse_chunk", OrderedJson{{"i", i}, {"text", "\xff"}});
  ASSERT_TRUE(view_.turn_until([&] { return !view_.delivered.empty(); }));
  EXPECT_THAT(view_.delivered, ElementsAre(R"(__vantorDeliver [["sse_chunk",{"i":0,"text":"�"}],)"
                                           R"(["sse_chunk",{"i":1,"text":"�"}],["sse_chunk",{"i":2,"text":"�"}]])"));
}

TEST_F(PageBridgeTest, AHandshakeFromAReplacedDocumentDoesNotOpenTheNextOne) {
  bridge_.committed("vantor://app/index.html");
  std::optional<std::string> answer;
  bridge_.on_call(secret_ + R"({"command":"__ready","args":{}})", [&](std::string a) { answer = std::move(a); });
  // The next document commits before the first one's handshake is through.
  bridge_.committed("vantor://app/index.html");
  // The result is not checked, since the old handshake's answer does not matter here. What counts
  // is that the event emitted next stays back, as the second document never said it was ready.
  view_.turn_until([&] { return answer.has_value(); });
  bridge_.emit("for the new document", OrderedJson::object());
  view_.settle();
  EXPECT_THAT(view_.delivered, IsEmpty());
}

TEST_F(PageBridgeTest, NothingReachesTheViewOnceItIsGone) {
  bridge_.committed("vantor://app/index.html");
  signed_call(R"({"command":"__ready","args":{}})");
  bool answered = false;
  bridge_.on_call(secret_ + R"({"command":"echo","args":{}})", [&](std::string) { answered = true; });
  // The call is already under way when the view goes. Waiting for runs_ to reach 1 shows that the
  // command still ran, so the missing answer was dropped rather than never produced.
  bridge_.detach();
  bridge_.emit("after", OrderedJson::object());
  view_.turn_until([&] { return runs_ == 1; });
  view_.settle();
  EXPECT_FALSE(answered);
  EXPECT_THAT(view_.delivered, IsEmpty());
}

TEST_F(PageBridgeTest, ABodyTravelsUnescapedInsideItsReplyOrByAOneTimeAddress) {
  bridge_.committed("vantor://app/index.html");
  // The sizes sit on the edges of the inline limits. A body with non-ASCII text goes inline up to
  // 65536 bytes and by address from 65537; a plain ASCII one goes inline up to 1048576 and by
  // address from 1048577.
  EXPECT_EQ(signed_call(R"({"command":"body","args":{"size":65536}})"),
            "2{\"status\":200}\n" + sized_body(65536, false));
  EXPECT_EQ(signed_call(R"({"command":"body","args":{"size":1048576,"plain":true}})"),
            "2{\"status\":200}\n" + sized_body(1048576, true));
  EXPECT_FALSE(token_of(signed_call(R"({"command":"body","args":{"size":1048577,"plain":true}})")).empty());

  std::string reply = signed_call(R"({"command":"body","args":{"size":65537}})");
  std::string token = token_of(reply);
  ASSERT_FALSE(token.empty()) << reply.substr(0, 80);
  // A wrong or shortened token finds nothing and does not use up the body, which the right token
  // still fetches below.
  EXPECT_EQ(bridge_.take_body(std::string(32, '0')), nullptr);
  EXPECT_EQ(bridge_.take_body(token.substr(0, 31)), nullptr);
  auto body = bridge_.take_body(token);
  ASSERT_NE(body, nullptr);
  // The body is kept deflated: 65537 bytes of almost one repeated letter must shrink below 6553,
  // and inflating must give back the exact text.
  EXPECT_LT(body->size(), 65537u / 10) << "served unpacked";
  EXPECT_EQ(testing_support::inflated(*body, 65537), sized_body(65537, false));
  EXPECT_EQ(bridge_.take_body(token), nullptr) << "served twice";
  EXPECT_NE(token_of(signed_call(R"({"command":"body","args":{"size":65537}})")), token) << "an address used again";

  view_.serves_bodies = false;
  EXPECT_EQ(signed_call(R"({"command":"body","args":{"size":65537}})"),
            "2{\"status\":200}\n" + sized_body(65537, false));
}

TEST_F(PageBridgeTest, KeptBodiesGoWithTheirDocument) {
  const std::string big = R"({"command":"body","args":{"size":100000}})";
  struct Case {
    const char* name;
    std::function<void(PageBridge&)> leave;
  } cases[] = {
      {"the next document commits", [](PageBridge& b) { b.committed("vantor://app/index.html"); }},
      {"a foreign document commits", [](PageBridge& b) { b.committed("https://foreign.example/"); }},
      {"the view goes", [](PageBridge& b) { b.detach(); }},
  };
  for (const auto& c : cases) {
    // Attached anew in each round, and once more after the loop, because the last case detaches
    // the view.
    bridge_.attach(view_);
    bridge_.committed("vantor://app/index.html");
    std::string token = token_of(signed_call(big));
    ASSERT_FALSE(token.empty()) << c.name;
    c.leave(bridge_);
    EXPECT_EQ(bridge_.take_body(token), nullptr) << c.name;
  }

  // A body answered after its document went is not kept for the next one.
  bridge_.attach(view_);
  bridge_.committed("vantor://app/index.html");
  std::optional<std::string> answer;
  bridge_.on_call(secret_ + R"({"command":"body","args":{"size":100000,"later":true}})",
                  [&](std::string a) { answer = std::move(a); });
  // The second commit comes while the command still holds its answer, so the reply belongs to a
  // document that is gone. The whole answer is dropped, not just the kept body.
  bridge_.committed("vantor://app/index.html");
  answer_later();
  view_.settle();
  EXPECT_FALSE(answer.has_value());
}

TEST_F(PageBridgeTest, AKeptBodyIsServedOnlyWithinItsTimeLimit) {
  // A bridge whose kept bodies are past their limit at once.
  PageBridge expiring(std::string(kConsole), dispatcher_, pool_, std::chrono::seconds(0));
  expiring.attach(view_);
  expiring.committed("vantor://app/index.html");
  std::optional<std::string> answer;
  // Signed with the secret from this bridge's own script, not with the fixture's secret_.
  expiring.on_call(secret_of(expiring) + R"({"command":"body","args":{"size":100000}})",
                   [&](std::string a) { answer = std::move(a); });
  ASSERT_TRUE(view_.turn_until([&] { return answer.has_value(); }));
  std::string token = token_of(*answer);
  ASSERT_FALSE(token.empty()) << answer->substr(0, 80);
  // The address was still handed out as usual; the expiry shows only when the body is asked for.
  EXPECT_EQ(expiring.take_body(token), nullptr);
  expiring.detach();
}

TEST_F(PageBridgeTest, ALongBodyIsPackedOnAWorkerNotOnTheThreadThatAnswers) {
  // The thread that answers is the network thread, which serves every other request and stream.
  bridge_.committed("vantor://app/index.html");
  std::optional<std::string> long_answer;
  std::optional<std::string> short_answer;
  bridge_.on_call(secret_ + R"({"command":"body","args":{"size":100000,"later":true}})",
                  [&](std::string a) { long_answer = std::move(a); });
  bridge_.on_call(secret_ + R"({"command":"body","args":{"size":10,"later":true}})",
                  [&](std::string a) { short_answer = std::move(a); });
  // Both handlers must have stored their answers before the workers are blocked below, so that
  // only the packing can be left waiting for a worker.
  ASSERT_TRUE(view_.turn_until([&] {
    std::lock_guard lock(later_lock_);
    return later_.size() == 2;
  }));

  // Every worker busy: the long body can only wait for one, while the short answer goes through.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The workers go free however the test ends: the pool joins them when it goes.
  std::unique_ptr<std::promise<void>, void (*)(std::promise<void>*)> workers_held(
      &release, [](std::promise<void>* r) { r->set_value(); });
  std::atomic<int> busy = 0;
  for (int i = 0; i < 2; ++i)
    pool_.post([&busy, released] {
      ++busy;
      released.wait();
    });
  // Both tasks must really be waiting before the answers go out, or a free worker could pack the
  // long body and the check below would fail.
  ASSERT_TRUE(view_.turn_until([&] { return busy == 2; }));
  answer_later();
  answer_later();
  ASSERT_TRUE(view_.turn_until([&] { return short_answer.has_value(); }));
  EXPECT_EQ(*short_answer, "2{\"status\":200}\n" + sized_body(10, false));
  view_.settle();
  EXPECT_FALSE(long_answer.has_value()) << "packed on the thread that answered";

  // Runs the deleter now and leaves the pointer empty, so the promise is not set a second time at
  // the end of the test, which would throw.
  workers_held.reset();
  ASSERT_TRUE(view_.turn_until([&] { return long_answer.has_value(); }));
  auto body = bridge_.take_body(token_of(*long_answer));
  ASSERT_NE(body, nullptr) << long_answer->substr(0, 80);
  EXPECT_EQ(testing_support::inflated(*body, 100000), sized_body(100000, false));
}

TEST_F(PageBridgeTest, OpensOnlyExternalLinksTheConsoleAsksFor) {
  bridge_.committed("vantor://app/index.html");
  // Of these only the https and mailto links may open; the file and javascript ones are dropped
  // despite the valid signature. The loop is not turned before the check, so on_link has to reach
  // the view directly.
  for (const char* url : {"https://example.com/a", "mailto:a@example.com", "file:///etc/passwd", "javascript:1"})
    bridge_.on_link(secret_ + url);
  bridge_.on_link("https://unsigned.example");
  EXPECT_THAT(view_.opened, ElementsAre("https://example.com/a", "mailto:a@example.com"));
  EXPECT_TRUE(bridge_.opens_externally("tel:123"));
  bridge_.committed("https://foreign.example/");
  bridge_.on_link(secret_ + "https://example.com/b");
  // The same kind of address that opened from the console is refused once a foreign document is
  // committed, and the right secret does not help it.
  EXPECT_FALSE(bridge_.opens_externally("https://example.com/b"));
  EXPECT_THAT(view_.opened, ElementsAre("https://example.com/a", "mailto:a@example.com"));
}

}  // namespace
}  // namespace vantor::platform
