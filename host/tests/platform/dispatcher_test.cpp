/*
 * Checks that a dispatched call gets one answer, whether it is refused, handled, interrupted by an
 * exception or forgotten. The fixture registers a command that checks and echoes its argument, one
 * that throws and one that drops its reply. The tests go through call(), whose callback notes the
 * answer and fails the test on a second one.
 */
#include <gtest/gtest.h>

#include "platform/args.hpp"
#include "platform/dispatcher.hpp"

namespace vantor::platform {
namespace {

struct Outcome {
  bool answered = false;
  bool ok = false;
  std::string text;
};

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatcher_.add({{"echo",
                      [](const Json& args) {
                        return check_args("echo", args, {{"text", ArgKind::String, true}});
                      },
                      [this](const Json& args, Reply reply) {
                        // Counted in the handler, not in the argument check, so zero runs prove
                        // that a call was refused earlier.
                        ++runs_;
                        reply.resolve(args.at("text"));
                      }},
                     {"throws", [](const Json&) { return Result<>(); },
                      [](const Json&, Reply) { throw std::runtime_error("boom"); }},
                     {"forgets", [](const Json&) { return Result<>(); }, [](const Json&, Reply) {}}});
  }
  Outcome call(std::string_view name, const Json& args) {
    // Starts as unanswered, which keeps a missing answer apart from a refusal.
    Outcome out;
    dispatcher_.dispatch(name, args, Reply([&out](Reply::Answer answer) {
                           EXPECT_FALSE(out.answered) << "answered twice";
                           out = {true, answer.ok, std::move(answer.text)};
                         }));
    return out;
  }

  Dispatcher dispatcher_;
  int runs_ = 0;
};

TEST_F(DispatcherTest, RefusesBeforeAnyHandlerRuns) {
  struct Case {
    std::string name;
    Json args;
    std::string mentions;
  } cases[] = {
      {"Echo", {{"text", "a"}}, "Echo"},  // names compare as whole, exact strings
      {"echo ", {{"text", "a"}}, "echo "}, {"echo", Json::object(), "text"},
      {"echo", {{"text", 5}}, "text"},     {"echo", Json::array(), "echo"},
  };
  for (const auto& c : cases) {
    Outcome out = call(c.name, c.args);
    EXPECT_TRUE(out.answered && !out.ok) << c.name << " " << c.args.dump();
    // The message must name what was wrong: the unknown command, the missing or mistyped argument,
    // or the command whose arguments are no object.
    EXPECT_NE(out.text.find(c.mentions), std::string::npos) << out.text;
  }
  EXPECT_EQ(runs_, 0);
}

TEST_F(DispatcherTest, RunsTheHandlerWithItsArguments) {
  Outcome out = call("echo", {{"text", "塔霖"}, {"extra", true}});
  EXPECT_TRUE(out.ok);
  // The answer is JSON text, so the string keeps its quotes. The undeclared `extra` argument does
  // not cause a refusal.
  EXPECT_EQ(out.text, "\"塔霖\"");
}

TEST_F(DispatcherTest, AHandlerThatThrowsOrForgetsStillAnswersOnce) {
  Outcome thrown = call("throws", Json::object());
  EXPECT_TRUE(thrown.answered && !thrown.ok);
  EXPECT_NE(thrown.text.find("boom"), std::string::npos);
  // The handler returns without using its Reply, yet a failed answer must have arrived by the time
  // dispatch returns.
  Outcome forgotten = call("forgets", Json::object());
  EXPECT_TRUE(forgotten.answered && !forgotten.ok);
}

}  // namespace
}  // namespace vantor::platform
