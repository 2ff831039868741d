/*
 * Checks Version::parse, compare and to_string with literal version texts: the ranking of each
 * pair from one ascending list, the treatment of build metadata, and the texts parse has to
 * refuse.
 */
#include "updater/semver.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantor::updater {
namespace {

Version v(const char* text) {
  // A text that does not parse is reported here and becomes a default Version, so the calling test
  // goes on.
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Version{});
}

TEST(Semver, PrecedenceFollowsSemver2) {
  // Each entry ranks strictly below the next one.
  std::vector<const char*> ascending = {
      "0.2.4-rc.1",    "0.2.4",
      "0.2.5",         "0.10.0",
      "1.0.0-0",       "1.0.0-9",
      "1.0.0-10",      "1.0.0-alpha",
      "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",    "1.0.0-beta.2",
      "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",         "2.0.0",
      "10.0.0",        "18446744073709551615.0.0",
  };
  for (std::size_t i = 0; i < ascending.size(); ++i)
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      // Each pair is compared in both orders and with itself: 1.0.0-9 against 1.0.0-10 expects -1,
      // the reverse 1.
      int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(compare(v(ascending[i]), v(ascending[j])), expected) << ascending[i] << " vs " << ascending[j];
    }
}

TEST(Semver, BuildMetadataHasNoPrecedenceButIsKept) {
  EXPECT_EQ(compare(v("1.0.0+build.5"), v("1.0.0")), 0);
  EXPECT_EQ(compare(v("1.0.0-rc.1+a"), v("1.0.0-rc.1+b")), 0);
  EXPECT_EQ(v("1.2.3-rc.1+build.05").to_string(), "1.2.3-rc.1+build.05");
}

TEST(Semver, RejectsTextsThatAreNotSemver) {
  // 18446744073709551616 is one above the largest unsigned 64-bit number, which the ranking test
  // accepts.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
                          "1.2.3+", "1.2.3+a_b", "1.2.3-é", "v1.2.3", " 1.2.3", "1.-2.3", "18446744073709551616.0.0"})
    EXPECT_FALSE(Version::parse(bad)) << bad;
}

}  // namespace
}  // namespace vantor::updater
