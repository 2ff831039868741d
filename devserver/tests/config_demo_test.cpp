// The demo data of the model configuration and agent elements pages: configurations that work on
// one machine through the server's own models endpoint, and agent versions that show every case.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "api_client.hpp"
#include "server_process.hpp"

using namespace devtest;

namespace {

// Counts code points, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are skipped,
// so a three-byte Chinese character adds one. The display limits below are compared with this
// count.
std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string models_base(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/demo-llm/v1"; }

// Uses EXPECT because a fatal ASSERT needs a function returning void. After a failed login the
// client is still returned, and the calls that follow show the error.
ApiClient logged_in(const ServerProcess& server) {
  ApiClient c(server.port());
  EXPECT_EQ(c.login("executor", "test-password").status, 200);
  return c;
}

// Asks the server to try a stored configuration and returns its verdict, so a failing
// configuration shows up as ok being false in the JSON.
Json tested(ApiClient& c, const Json& id) { return c.post("/api/config/llm/test", {{"id", id}}).json(); }

}  // namespace

TEST(ConfigDemo, SeededConfigurationsTestAgainstTheServersOwnEndpoint) {
  ServerProcess server;
  ApiClient c = logged_in(server);
  Json configs = c.get("/api/config/llm/list").json();
  // Fatal, because the entries are used by position below: the first is active and works, the
  // second has a key that is refused, and the third has no key.
  ASSERT_EQ(configs.size(), 3u) << configs.dump();
  for (const auto& cfg : configs) EXPECT_EQ(cfg["base_url"], models_base(server.port())) << "no outside provider";
  EXPECT_TRUE(configs[0]["is_active"].get<bool>());
  EXPECT_FALSE(configs[1]["is_active"].get<bool>());
  EXPECT_FALSE(configs[2]["has_key"].get<bool>());
  EXPECT_TRUE(configs[2]["key_hint"].is_null());

  Json working = tested(c, configs[0]["id"]);
  EXPECT_TRUE(working["ok"].get<bool>()) << working.dump();
  EXPECT_GE(working["latency_ms"].get<int>(), 0);

  Json wrong = tested(c, configs[1]["id"]);
  EXPECT_FALSE(wrong["ok"].get<bool>());
  // Compared as a whole string: the status prefix followed by the endpoint's body unchanged, so
  // even a different key order in that JSON would fail here.
  EXPECT_EQ(
      wrong["error"],
      R"(HTTP 401: {"error":{"code":"invalid_api_key","message":"API Key 无效","type":"invalid_request_error"}})");

  Json keyless = tested(c, configs[2]["id"]);
  EXPECT_FALSE(keyless["ok"].get<bool>());
  EXPECT_EQ(keyless["error"], "该配置没有 API Key");

  // The endpoint needs its key, not a console session.
  ApiClient stranger(server.port());
  // Sent without any cookie. The JSON error code shows that the endpoint itself refused the
  // request, not the console's session check, which answers in plain text.
  Reply anonymous = stranger.call("GET", "/demo-llm/v1/models");
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.json()["error"]["code"], "invalid_api_key");
}

// Configurations pointing at the models endpoint follow the server to another port; others stay.
TEST(ConfigDemo, ConfigurationsFollowTheServerToAnotherPort) {
  // Stays in scope for the whole test, since its port and data directory are still needed after it
  // has stopped.
  ServerProcess first;
  Json own_id, other_id;
  {
    ApiClient c = logged_in(first);
    // The trailing slash makes the address differ from the plain base, to show that such a variant
    // is recognised too and keeps its slash.
    own_id = c.post("/api/config/llm", {{"name", "自建"},
                                        {"api_key", "sk-anything-1234"},
                                        {"base_url", models_base(first.port()) + "/"},
                                        {"model", "demo-chat"}})
                 .json()["id"];
    // Same host and path but a different port, so an update that looked at the path alone would
    // wrongly change this one.
    other_id = c.post("/api/config/llm", {{"name", "别处"},
                                          {"api_key", "sk-anything-1234"},
                                          {"base_url", "http://127.0.0.1:9/demo-llm/v1"},
                                          {"model", "m"}})
                   .json()["id"];
  }
  // The first server must have ended before another one opens the same data directory.
  ASSERT_EQ(first.stop(), 0);
  auto restart = [&] { return std::make_unique<ServerProcess>(ServerOptions{.data_dir = first.data_dir()}); };
  auto later = restart();
  // On an unchanged port the addresses would be right without any update and the test would prove
  // nothing.
  while (later->port() == first.port()) {  // a free port may come round again
    // Ends the old server first. A plain assignment would start the new one while the old one
    // still had the directory open.
    later.reset();
    later = restart();
  }
  const ServerProcess& second = *later;
  ApiClient c = logged_in(second);
  std::map<std::string, std::string> urls;
  for (const auto& cfg : c.get("/api/config/llm/list").json()) urls[cfg["name"]] = cfg["base_url"];
  EXPECT_EQ(urls["本地演示-主力"], models_base(second.port()));
  EXPECT_EQ(urls["自建"], models_base(second.port()) + "/");
  EXPECT_EQ(urls["别处"], "http://127.0.0.1:9/demo-llm/v1");
  // Goes beyond comparing text: the rewritten address has to be reachable on the new port.
  EXPECT_TRUE(tested(c, c.get("/api/config/llm/list").json()[0]["id"])["ok"].get<bool>());
}

// Walks through the seeded versions and their elements, noting each special case it meets under a
// short label. The final comparison needs all ten labels, so demo data that loses one of them
// fails, and the printed sets show which is missing.
TEST(ConfigDemo, VersionsCoverEveryDisplayCase) {
  ServerProcess server;
  ApiClient c = logged_in(server);
  Json versions = c.get("/api/snapshots").json();
  // One version in production that is not the first of the list takes at least two entries.
  ASSERT_GE(versions.size(), 2u);
  EXPECT_NE(versions[0]["status"], "production") << "production is not the first of the list";
  std::set<std::string> cases;
  for (const auto& v : versions) {
    if (v["status"] == "production") cases.insert("production");
    if (v["change_summary"].is_null())
      cases.insert("summary missing");
    else if (characters(v["change_summary"]) > 40)
      cases.insert("summary over 40");

    Json e = c.get("/api/snapshots/" + v["version"].dump() + "/elements").json();
    if (e["subagent_relations"].empty()) cases.insert("no relations");
    if (!e["has_source"].get<bool>()) cases.insert("no source");
    for (const auto& a : e["agents"]) {
      const std::string prompt = a["prompt"]["body"];
      if (prompt.empty()) cases.insert("empty prompt");
      // Strictly more: a prompt of exactly 500 characters does not count, one of 501 does. An
      // empty prompt is noted separately above.
      if (characters(prompt) > 500) cases.insert("prompt over 500");
      // Both lists must be empty for the same agent; one agent without skills and another without
      // middlewares do not add up to this case.
      if (a["skills"].empty() && a["middlewares"].empty()) cases.insert("no skills, no middlewares");
      for (const auto& s : a["skills"])
        if (!s["load_error"].is_null()) cases.insert("skill load error");
      for (const auto& m : a["middlewares"])
        if (m["class_name"] == "" && m["hook"] == "") cases.insert("nameless middleware");
    }
  }
  EXPECT_EQ(cases, (std::set<std::string>{"production", "summary missing", "summary over 40", "no relations",
                                          "no source", "empty prompt", "prompt over 500", "no skills, no middlewares",
                                          "skill load error", "nameless middleware"}));
}
