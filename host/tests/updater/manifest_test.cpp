/*
 * Feeds release manifests to newer_release() and checks which download it picks, or which error it
 * reports. The version, platform and installer kind of the running program stay fixed, so the
 * manifest text alone decides each outcome. One test flattens the result to a single string to
 * compare a table of cases; the other reads the fields of the release directly.
 */
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

namespace vantor::updater {
namespace {

// Dereferenced without a check, so the literal has to be a valid version.
const Version kCurrent = *Version::parse("0.2.4");

// The URL the manifest offers us, "" for nothing newer, or "error: <text>".
std::string offered(const char* manifest_text) {
  // The result has two layers: a failure, or a success that may hold no release. The kind "bin"
  // makes "linux-x86_64-bin" the preferred entry, ahead of plain "linux-x86_64".
  auto release = newer_release(Json::parse(manifest_text), kCurrent, "linux-x86_64", "bin");
  if (!release) return "error: " + release.error().text;
  return *release ? (*release)->url : "";
}

// Versions compare by semantic version precedence: 0.2.5-rc.1 is above 0.2.4, 0.2.4-rc.9 is below
// it, and the build in 0.2.4+7 does not count. A manifest that is not newer yields "" even with an
// empty platform list, so a missing entry is an error only for a newer version.
TEST(Manifest, FindsTheDownloadForThisPlatform) {
  struct Case {
    const char* name;
    const char* manifest;
    const char* expected;
  } cases[] = {
      {"platform entry", R"({"version":"0.3.0","platforms":{
          "windows-x86_64":{"url":"w","signature":"s"},"linux-x86_64":{"url":"l","signature":"s"}}})",
       "l"},
      {"installer kind preferred", R"({"version":"0.3.0","platforms":{
          "linux-x86_64":{"url":"l","signature":"s"},"linux-x86_64-bin":{"url":"lb","signature":"s"}}})",
       "lb"},
      {"other installer kinds ignored", R"({"version":"0.3.0","platforms":{
          "linux-x86_64-deb":{"url":"deb","signature":"s"}}})",
       "error: the release manifest has no entry for the platform linux-x86_64"},
      {"top level", R"({"version":"0.3.0","url":"t","signature":"s"})", "t"},
      {"leading v", R"({"version":"v0.3.0","url":"t","signature":"s"})", "t"},
      {"pre-release of the next version", R"({"version":"0.2.5-rc.1","url":"t","signature":"s"})", "t"},
      {"equal", R"({"version":"0.2.4","url":"t","signature":"s"})", ""},
      {"equal but other build", R"({"version":"0.2.4+7","url":"t","signature":"s"})", ""},
      {"older", R"({"version":"0.2.4-rc.9","url":"t","signature":"s"})", ""},
      {"not newer needs no entry", R"({"version":"0.2.4","platforms":{}})", ""},
      {"newer without our platform",
       R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"w","signature":"s"}}})",
       "error: the release manifest has no entry for the platform linux-x86_64"},
      {"no signature", R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"l"}}})",
       "error: the release manifest has no `signature`"},
      {"no version", R"({"url":"t","signature":"s"})", "error: the release manifest has no `version`"},
      {"bad version", R"({"version":"0.3","url":"t","signature":"s"})",
       "error: the release manifest's version is not a semantic version: 0.3"},
      {"bad pub_date", R"({"version":"0.3.0","pub_date":"yesterday","url":"t","signature":"s"})",
       "error: the release manifest's pub_date is not an RFC 3339 time: yesterday"},
      {"notes not a text", R"({"version":"0.3.0","notes":["a"],"url":"t","signature":"s"})",
       "error: the release manifest's `notes` is not a text"},
      {"not an object", R"([1,2])", "error: the release manifest is not a JSON object"},
  };
  for (const auto& c : cases) EXPECT_EQ(offered(c.manifest), c.expected) << c.name;
}

TEST(Manifest, CarriesNotesAndDisplayDate) {
  // In the raw string \n stays a backslash and an n; the JSON parser turns it into the line break
  // expected below.
  auto release = newer_release(Json::parse(R"({"version":"1.0.0-beta.2+b5","notes":"- a\n- b",
      "pub_date":"2025-01-15T08:30:00.250+08:00","url":"u","signature":"s"})"),
                               kCurrent, "linux-x86_64", "bin");
  ASSERT_TRUE(release && *release);
  EXPECT_EQ((*release)->version.to_string(), "1.0.0-beta.2+b5");
  EXPECT_EQ((*release)->notes, "- a\n- b");
  // The date keeps its own offset instead of moving to UTC. The hour loses its leading zero, .250
  // becomes .25, and the offset gains seconds.
  EXPECT_EQ((*release)->date, "2025-01-15 8:30:00.25 +08:00:00");
  EXPECT_EQ((*release)->signature, "s");

  // A null `notes` counts as absent, whereas an array is refused in the table above; a missing
  // pub_date is no error either.
  auto bare = newer_release(Json::parse(R"({"version":"0.3.0","notes":null,"url":"u","signature":"s"})"), kCurrent,
                            "linux-x86_64", "bin");
  ASSERT_TRUE(bare && *bare);
  EXPECT_FALSE((*bare)->notes);
  EXPECT_FALSE((*bare)->date);
}

}  // namespace
}  // namespace vantor::updater
