// Which events reach the page as documents come and go in the view.
#include "platform/page_events.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantor::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PageEvents, EventsWaitForTheFirstConsolePageToListen) {
  PageEvents events;
  EXPECT_FALSE(events.add("early"));
  events.committed(true);
  EXPECT_THAT(events.take(), IsEmpty());
  events.ready();
  EXPECT_TRUE(events.add("late"));
  EXPECT_THAT(events.take(), ElementsAre("early", "late"));
  EXPECT_THAT(events.take(), IsEmpty());
}

TEST(PageEvents, ANavigationThatNeverCommitsLeavesTheConsoleListening) {
  // A link to a file that is not there, a download, an answer without content: the load starts,
  // fails or is dropped, and the console page is still the document shown.
  PageEvents events;
  events.committed(true);
  events.ready();
  EXPECT_TRUE(events.add("sse_chunk"));
  EXPECT_THAT(events.take(), ElementsAre("sse_chunk"));
}

TEST(PageEvents, NothingIsKeptForAForeignPage) {
  PageEvents events;
  events.committed(true);
  events.ready();
  events.add("before the foreign page");
  events.committed(false);
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(events.add("while foreign"));
  events.committed(true);
  events.ready();
  events.add("back");
  EXPECT_THAT(events.take(), ElementsAre("back"));
}

TEST(PageEvents, AConsolePageThatNeverListensKeepsABoundedQueue) {
  PageEvents events;
  events.committed(true);
  for (std::size_t i = 0; i < PageEvents::kMaxWaiting + 5; ++i) events.add(std::to_string(i));
  events.ready();
  auto delivered = events.take();
  ASSERT_EQ(delivered.size(), PageEvents::kMaxWaiting);
  EXPECT_EQ(delivered.front(), "5") << "the oldest go first";
  EXPECT_EQ(delivered.back(), std::to_string(PageEvents::kMaxWaiting + 4));
}

}  // namespace
}  // namespace vantor::platform
