#include "platform/deflate.hpp"

#include <gtest/gtest.h>

#include <random>

#include "support/inflate.hpp"

namespace vantor::platform {
namespace {

std::string random_bytes(std::size_t size) {
  std::mt19937 next(7);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(next());
  return bytes;
}

TEST(Deflate, WhatIsPackedUnpacksToTheSameBytes) {
  std::string text;
  while (text.size() < 10'000'000) text += R"({"sequence":42,"type":"tool_call","agent_name":"写作-7"},)";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"one byte", "a"},
      {"ten megabytes of JSON", text},
      // Packs to more than it was: all of the room zlib bounds it to may be needed.
      {"three megabytes that do not pack", random_bytes(3'000'000)},
  };
  for (const auto& c : cases) {
    auto packed = deflated(c.bytes);
    ASSERT_TRUE(packed) << c.name;
    EXPECT_EQ(testing_support::inflated(*packed, c.bytes.size()), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace vantor::platform
