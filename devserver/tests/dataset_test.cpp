// The dataset's demo data reaches every state the dataset page can show, the golden revision
// follows the stored data, and --no-traffic holds the empty states.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>
#include <thread>

#include "api_client.hpp"
#include "server_process.hpp"

using namespace devtest;

namespace {

// Checks the dataset cases, the promotion queue and the golden revision over HTTP against running
// server processes. Three tests use the shared server, and they only read from it or send a
// request that must be refused. The other three start a ServerProcess of their own, because they
// change stored rows or need other start flags, and they log in before the first read. kQueue is
// the listing of tasks waiting for a decision, used wherever a test reads the queue.
const char* const kQueue = "/api/promote/tasks?status=needs_confirm&page=1&page_size=50";

// Works on a second connection while the server has the same database open. The ASSERT leaves only
// this helper, so after a failed open the calling test still goes on.
void write_db(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  // The server may hold the write lock just now; this waits up to 5 s for it instead of failing at
  // once with SQLITE_BUSY.
  sqlite3_busy_timeout(h, 5000);
  char* error = nullptr;
  // EXPECT rather than ASSERT, so the message is freed and the handle closed after a failure too.
  // The message stays null on success.
  EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(h);
}

// Both lower edges belong to the higher band: 0.8 is high, 0.79 and 0.4 are mid, 0.39 is low. The
// object check comes first because looking up a key in a const null value throws.
std::string tier(const Json& scores) {
  if (!scores.is_object() || !scores["content_overall"].is_number()) return "none";
  const double s = scores["content_overall"];
  return s >= 0.8 ? "high" : s >= 0.4 ? "mid" : "low";
}

}  // namespace

TEST(Dataset, CasesComeFromRealTracesAndGoldenOnesHaveReferences) {
  ApiClient c = shared_client();
  for (const char* layer : {"golden", "growing"}) {
    Json cases = c.list(std::string("/api/dataset/cases?layer=") + layer, "cases");
    ASSERT_GE(cases.size(), 3u) << layer;
    // Collects which values of has_reference occur: {true} at the end means no case lacked a
    // reference, {false, true} that both kinds were seen.
    std::set<bool> references;
    for (const auto& k : cases) {
      ASSERT_TRUE(k["source_trace_id"].is_string()) << k.dump();
      Reply trace = c.get("/api/traces/" + k["source_trace_id"].get<std::string>());
      EXPECT_EQ(trace.status, 200) << k["case_id"];
      EXPECT_EQ(trace.json()["run"]["run_purpose"], "production");
      references.insert(k["has_reference"].get<bool>());
      // The detail must agree with the list row: reference_md is a string exactly when
      // has_reference is true.
      Json detail = c.get("/api/dataset/cases/" + k["case_id"].get<std::string>() + "?layer=" + layer).json();
      EXPECT_EQ(detail["source_trace_id"], k["source_trace_id"]);
      EXPECT_EQ(detail["reference_md"].is_string(), k["has_reference"].get<bool>());
    }
    // The std::string makes this a comparison of text; two char pointers would be compared by
    // address.
    if (std::string(layer) == "golden")
      EXPECT_EQ(references, std::set<bool>{true});
    else
      EXPECT_EQ(references, (std::set<bool>{false, true})) << "growing cases with and without a reference";
  }
}

TEST(Dataset, ReviewQueueHoldsEveryTierVerdictAndABadcaseFromTheStart) {
  ApiClient c = shared_client();
  Json tasks = c.list(kQueue, "tasks");
  std::set<std::string> tiers, verdicts;
  std::set<double> scores;
  bool badcase = false;
  for (const auto& t : tasks) {
    tiers.insert(tier(t["judge_scores"]));
    // A verdict that is not a string is recorded as "", so tasks without one show up in the set
    // compared below.
    verdicts.insert(t["judge_verdict"].is_string() ? t["judge_verdict"].get<std::string>() : "");
    if (t["judge_scores"].is_object()) {
      if (t["judge_scores"]["content_overall"].is_number())
        scores.insert(t["judge_scores"]["content_overall"].get<double>());
      badcase = badcase || t["judge_scores"]["is_badcase"].get<bool>();
    }
    EXPECT_EQ(c.get("/api/traces/" + t["trace_id"].get<std::string>()).status, 200);
  }
  // Set equality works both ways: a missing tier fails, and so does a verdict outside the four.
  EXPECT_EQ(tiers, (std::set<std::string>{"none", "low", "mid", "high"}));
  EXPECT_EQ(verdicts, (std::set<std::string>{"", "auto_promote", "needs_human", "auto_reject"}));
  // Looks for the exact doubles. 0.8 and 0.4 are the lowest scores that tier() calls high and mid.
  EXPECT_TRUE(scores.count(0.8) && scores.count(0.4)) << "both tier edges are shown";
  EXPECT_TRUE(badcase);
}

TEST(Dataset, GoldenRevisionFollowsTheStoredData) {
  ServerProcess server;  // its own: the golden layer is changed behind the server's back
  ApiClient c(server.port());
  ASSERT_EQ(c.login("executor", "test-password").status, 200);
  Json revision = c.get("/api/dataset/golden-revision").json();
  EXPECT_EQ(revision["locked"], true);
  EXPECT_EQ(revision["intact"], true);
  // Two nulls would also pass the equality check after the change, so there must be a real
  // revision first.
  ASSERT_TRUE(revision["revision"].is_string());

  // Changed behind the promotion gate: the server notices on the next read.
  write_db(server.data_dir() / "devserver.sqlite3",
           "UPDATE cases SET demand_md = demand_md || '（改）' WHERE case_id = "
           "(SELECT case_id FROM cases WHERE layer = 'golden' ORDER BY seq LIMIT 1);"
           "UPDATE meta SET value = '0' WHERE key = 'golden_locked'");
  Json after = c.get("/api/dataset/golden-revision").json();
  // Each statement flips one flag: the cleared golden_locked ends locked, the edited text ends
  // intact. The revision reported stays the earlier one, and no case was added or removed.
  EXPECT_EQ(after["locked"], false);
  EXPECT_EQ(after["intact"], false);
  EXPECT_EQ(after["revision"], revision["revision"]);
  EXPECT_EQ(after["case_count"], revision["case_count"]);
}

TEST(Dataset, PromotingAGoldenCaseIsRefusedWithAShortText) {
  ApiClient c = shared_client();
  const std::string golden = c.list("/api/dataset/cases?layer=golden", "cases")[0]["case_id"];
  // Kept whole, so the comparison after the refusal covers every member of the answer, not just
  // the revision.
  Json before = c.get("/api/dataset/golden-revision").json();
  Reply r = c.post("/api/dataset/cases/" + golden + "/promote");
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body, "case " + golden + " 已在 golden 层");
  EXPECT_EQ(c.get("/api/dataset/golden-revision").json(), before);
}

TEST(Dataset, NoTrafficHoldsTheEmptyStates) {
  // At speed 500 the 1.5 s wait covers 750 simulated seconds, or 12.5 minutes.
  ServerProcess server({.speed = 500, .extra_args = {"--no-seed", "--no-traffic"}});
  ApiClient c(server.port());
  ASSERT_EQ(c.login("executor", "test-password").status, 200);
  // Long enough for several production ticks and promotion scans at this speed.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // An empty state is an empty array; null or an empty object would not compare equal.
  EXPECT_EQ(c.get("/api/active-runs").json(), Json::array());
  EXPECT_EQ(c.get("/api/traces?limit=10").json(), Json::array());
  EXPECT_EQ(c.list(kQueue, "tasks"), Json::array());
  for (const char* layer : {"golden", "growing"})
    EXPECT_EQ(c.list(std::string("/api/dataset/cases?layer=") + layer, "cases"), Json::array());
  // Nothing to be tampered with: no revision, not locked, intact.
  EXPECT_EQ(c.get("/api/dataset/golden-revision").json(),
            (Json{{"revision", nullptr}, {"locked", false}, {"intact", true}, {"case_count", 0}}));
}

TEST(Dataset, NoTrafficKeepsTheSeededDataAsItIs) {
  ServerProcess server({.speed = 500, .extra_args = {"--no-traffic"}});
  ApiClient c(server.port());
  ASSERT_EQ(c.login("executor", "test-password").status, 200);
  // Production traffic only: the seeded evolution that is still running goes on and records its
  // baseline and candidate runs, as work an operator started would.
  const std::string production = "/api/traces?run_purpose=production&limit=1000";
  const Json queue = c.list(kQueue, "tasks");
  // Both lists are read before the wait. The later comparison covers order and every member, so a
  // changed row fails as well as an added one.
  const Json runs = c.get(production).json();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(c.get(production).json(), runs);
  EXPECT_EQ(c.list(kQueue, "tasks"), queue);
}
