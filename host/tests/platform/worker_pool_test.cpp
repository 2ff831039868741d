/*
 * Checks that a task that throws does not take the WorkerPool down with it: the Reply held by the
 * task gets a failed answer, and a task posted afterwards still runs.
 */
#include "platform/worker_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "platform/command.hpp"

namespace vantor::platform {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, ATaskThatThrowsEndsAloneAndTheCallItHeldIsAnswered) {
  struct Case {
    const char* name;
    void (*raise)();
  } cases[] = {
      {"a standard exception", [] { throw std::runtime_error("boom"); }},
      {"anything else", [] { throw 42; }},
  };
  // With a pool of one, the follow-up task can run only if the throwing task left the pool
  // working.
  WorkerPool pool(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<Reply::Answer> answered;
    {
      // The block ends this copy of the reply, so that the test itself does not keep the call
      // open.
      Reply reply([&answered](Reply::Answer answer) { answered.set_value(std::move(answer)); });
      pool.post([reply, raise = c.raise] {
        raise();
        reply.resolve(nullptr);
      });
    }
    auto future = answered.get_future();
    // The time limit turns a lost answer into a failure instead of a test that hangs.
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    Reply::Answer answer = future.get();
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text, "");

    std::promise<void> next;
    pool.post([&next] { next.set_value(); });
    EXPECT_EQ(next.get_future().wait_for(30s), std::future_status::ready) << "the pool goes on";
  }
}

}  // namespace
}  // namespace vantor::platform
