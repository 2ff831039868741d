// Requests the server must refuse: the right 4xx, a short text body, and the server keeps
// serving with its data intact.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "api_client.hpp"
#include "server_process.hpp"

using namespace devtest;

namespace {

struct Case {
  const char* method;
  std::string path;  // behind /vantor-api
  std::string body;
  int status;
};

std::string first_id(ApiClient& c, const std::string& path, const char* list, const char* key,
                     const std::string& status) {
  for (const auto& e : c.list(path, list))
    if (e["status"] == status) return e[key];
  return "";
}

std::int64_t count_rows(const std::filesystem::path& db, const char* table) {
  sqlite3* h = nullptr;
  sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, (std::string("SELECT COUNT(*) FROM ") + table).c_str(), -1, &st, nullptr);
  std::int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(h);
  return n;
}

std::string integrity(const std::filesystem::path& db) {
  sqlite3* h = nullptr;
  sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr);
  std::string out = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

bool valid_utf8(const std::string& text) {
  try {
    (void)Json(text).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

}  // namespace

TEST(Refusals, MalformedAndInvalidRequestsGetTextRefusals) {
  ApiClient c = shared_client();
  const std::string published = first_id(c, "/api/evolve/sessions?limit=50", "sessions", "session_id", "published");
  const std::string done_test = first_id(c, "/api/tests?status=done&page=1&page_size=50", "tests", "test_id", "done");
  const std::string task =
      c.get("/api/promote/tasks?status=needs_confirm&page=1&page_size=1").json()["tasks"][0]["task_id"];
  const std::string golden = c.get("/api/dataset/cases?layer=golden").json()["cases"][0]["case_id"];
  ASSERT_FALSE(published.empty());
  ASSERT_FALSE(done_test.empty());

  const std::vector<Case> cases = {
      // wrong method, unknown path
      {"PATCH", "/api/tests", "", 405},
      {"GET", "/api/evolve/start", "", 405},
      {"DELETE", "/api/tests/agents", "", 405},
      {"PUT", "/api/config/llm/list", "{}", 405},
      {"GET", "/api/nothing-here", "", 404},
      // unknown ids, including ones shaped like SQL or paths
      {"GET", "/api/traces/does-not-exist", "", 404},
      {"GET", "/api/traces/1'%20OR%20'1'='1", "", 404},
      {"GET", "/api/traces/1;DROP%20TABLE%20runs", "", 404},
      {"GET", "/api/traces/..%2F..%2Fetc%2Fpasswd", "", 404},
      {"GET", "/api/dataset/cases/%2E%2E", "", 404},
      {"POST", "/api/tests/nope/retry", "", 404},
      {"POST", "/api/tests/x'--/stop", "", 404},
      {"DELETE", "/api/tests/" + std::string(300, 'a'), "", 404},
      {"GET", "/api/snapshots/999/elements", "", 404},
      {"GET", "/api/snapshots/abc/elements", "", 404},
      {"GET", "/api/snapshots/1%20OR%201=1/elements", "", 404},
      {"PUT", "/api/config/llm/424242", R"({"name":"a","base_url":"http://x","model":"m"})", 404},
      {"POST", "/api/config/llm/abc/activate", "", 404},
      {"POST", "/api/promote/tasks/nope/decide", R"({"decision":"reject"})", 404},
      {"POST", "/api/evolve/sessions/nope/publish", "", 404},
      // malformed JSON, wrong shapes, missing fields, wrong types
      {"POST", "/api/tests", "{\"case_id\":", 400},
      {"POST", "/api/tests", "[1,2,3]", 400},
      {"POST", "/api/tests", "\"case-001\"", 400},
      {"POST", "/api/tests", R"({"version_type":"working"})", 400},
      {"POST", "/api/tests", R"({"case_id":5,"version_type":"working"})", 400},
      {"POST", "/api/tests", R"({"case_id":"  ","version_type":"working"})", 400},
      {"POST", "/api/tests", R"({"case_id":"case-001","version_type":"nightly"})", 400},
      {"POST", "/api/tests", R"({"case_id":"case-001","version_type":"snapshot"})", 400},
      {"POST", "/api/tests", R"({"case_id":"case-001","version_type":"snapshot","version_id":"3"})", 400},
      {"POST", "/api/tests", R"({"case_id":"case-001","version_type":"snapshot","version_id":99})", 404},
      {"POST", "/api/tests", R"({"case_id":"no-such-case","version_type":"working"})", 404},
      {"POST", "/api/eval-agent/start", R"({"trace_id":null})", 400},
      {"POST", "/api/eval-agent/start", R"({"trace_id":{"$ne":1}})", 400},
      {"POST", "/api/evolve/start", R"({})", 400},
      {"POST", "/api/config/llm", R"({"name":"x","api_key":"k","base_url":"file:///etc/passwd","model":"m"})", 400},
      {"POST", "/api/config/llm", R"({"name":"x","base_url":"https://a","model":"m"})", 400},
      {"POST", "/api/config/llm/test", R"({"id":"one"})", 400},
      {"POST", "/api/promote/tasks/" + task + "/decide", R"({"decision":"maybe"})", 400},
      {"POST", "/api/promote/tasks/" + task + "/decide", R"({"decision":"accept"})", 400},
      {"POST", "/api/promote/tasks/" + task + "/decide", R"({"decision":"accept","target_case_id":")" + golden + "\"}",
       409},
      {"GET", "/api/traces?limit=abc", "", 400},
      {"GET", "/api/traces?limit=-1", "", 400},
      {"GET", "/api/stats/skills?top=1e9", "", 400},
      {"GET", "/api/tests?status=bogus&page=1&page_size=50", "", 400},
      {"GET", "/api/tests?page=0&page_size=50", "", 400},
      {"GET", "/api/dataset/cases?layer=../../golden", "", 400},
      // transitions that do not exist
      {"POST", "/api/evolve/sessions/" + published + "/publish", "", 409},
      {"POST", "/api/evolve/sessions/" + published + "/discard", "", 409},
      {"POST", "/api/tests/" + done_test + "/stop", "", 409},
      {"POST", "/api/tests/" + done_test + "/retry", "", 409},
      {"POST", "/api/dataset/cases/" + golden + "/promote", "{}", 409},
  };
  const auto db = shared_server().data_dir() / "devserver.sqlite3";
  const auto runs_before = count_rows(db, "runs");
  const auto tests_before = count_rows(db, "tests");
  for (const auto& k : cases) {
    Reply r = c.call(k.method, "/vantor-api" + k.path, k.body);
    EXPECT_EQ(r.status, k.status) << k.method << " " << k.path << " " << k.body << " → " << r.body;
    EXPECT_FALSE(r.body.empty()) << k.path;
    EXPECT_LT(r.body.size(), 300u) << k.path;
    EXPECT_EQ(r.header("Content-Type").rfind("text/plain", 0), 0u) << k.path;
  }
  EXPECT_EQ(c.get("/api/stats/overview").status, 200);
  EXPECT_GE(count_rows(db, "runs"), runs_before);
  EXPECT_EQ(count_rows(db, "tests"), tests_before);
  EXPECT_EQ(integrity(db), "ok");
}

TEST(Refusals, OversizedAndBrokenRequestsDoNotStopTheServer) {
  ApiClient c = shared_client();
  const int port = shared_server().port();
  std::string big = "POST /vantor-api/api/tests HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + c.cookie() +
                    "\r\nContent-Type: application/json\r\nContent-Length: 5000000\r\n\r\n" + std::string(5000000, '[');
  std::string answer = raw_exchange(port, big);
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find("\r\n\r\n") + 4, answer.size()) << "the refusal has a text body";

  for (const std::string& junk :
       {std::string("GARBAGE\r\n\r\n"), std::string("GET /" + std::string(20000, 'x') + " HTTP/1.1\r\n\r\n"),
        std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)}) {
    std::string reply = raw_exchange(port, junk);
    if (!reply.empty()) {
      EXPECT_EQ(reply.rfind("HTTP/1.1 4", 0), 0u) << reply.substr(0, 100);
    }
  }
  // A body just under the limit is read and refused for its content, not its size.
  Reply long_title = c.post("/api/tests", {{"case_id", std::string(900000, 'x')}, {"version_type", "working"}});
  EXPECT_EQ(long_title.status, 404);
  EXPECT_EQ(c.get("/api/stats/overview").status, 200);
}

// A refusal that names what was sent repeats only the start of it: a 900 KB id must not come back
// as a 900 KB message for the console to show in a toast.
TEST(Refusals, EchoedIdsAndValuesAreCut) {
  ApiClient c = shared_client();
  const std::string task =
      c.get("/api/promote/tasks?status=needs_confirm&page=1&page_size=1").json()["tasks"][0]["task_id"];
  const std::string huge(900000, 'x');
  std::string wide;  // three bytes a character: a cut must not split one
  for (int i = 0; i < 2000; ++i) wide += "长";
  const std::string long_segment(5000, 'y');

  const std::vector<Case> cases = {
      {"POST", "/api/tests", Json{{"case_id", huge}, {"version_type", "working"}}.dump(), 404},
      {"POST", "/api/tests", Json{{"case_id", wide}, {"version_type", "working"}}.dump(), 404},
      {"POST", "/api/promote/tasks/" + task + "/decide", Json{{"decision", "accept"}, {"target_case_id", huge}}.dump(),
       404},
      {"GET", "/api/tests?status=" + long_segment + "&page=1&page_size=50", "", 400},
      {"GET", "/api/" + long_segment, "", 404},
  };
  for (const auto& k : cases) {
    Reply r = c.call(k.method, "/vantor-api" + k.path, k.body);
    EXPECT_EQ(r.status, k.status) << k.method << " " << k.path.substr(0, 60) << " → " << r.body.substr(0, 200);
    EXPECT_LT(r.body.size(), 200u) << k.path.substr(0, 60);
    EXPECT_NE(r.body.find("…"), std::string::npos) << r.body.substr(0, 200);
    EXPECT_TRUE(valid_utf8(r.body)) << "a character was split: " << r.body.substr(0, 200);
  }
}
