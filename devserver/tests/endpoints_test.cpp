// The answers of every console endpoint carry the members the pages read.
#include <gtest/gtest.h>

#include <set>

#include "api_client.hpp"
#include "expect_json.hpp"
#include "server_process.hpp"

using namespace devtest;

// Reads the console's endpoints on the shared server and checks each answer twice: HasMembers
// tests its shape, then values are compared with each other or with a second answer, such as a
// total with its parts, a page with the page it overlaps, or a list row with the detail it names.
// The tests here send only reads. The server's simulated work goes on meanwhile, so several counts
// are lower bounds instead of exact figures. ASSERT guards the places where later lines index into
// an array, and EXPECT lets the remaining checks run.
TEST(Endpoints, DashboardFiguresComeFromStoredRuns) {
  ApiClient c = shared_client();
  Json overview = c.get("/api/stats/overview").json();
  EXPECT_TRUE(HasMembers(overview, {"total", "success", "failed", "error_rate", "total_tokens", "total_input_tokens",
                                    "total_output_tokens", "duration_p50", "duration_p90", "duration_p99"}));
  EXPECT_GE(overview["total"].get<int>(), 300);
  // Not an equality: a run that is still going or was cancelled is neither a success nor a
  // failure, so the two may add up to less than the total.
  EXPECT_LE(overview["success"].get<int>() + overview["failed"].get<int>(), overview["total"].get<int>());
  EXPECT_GT(overview["failed"].get<int>(), 0);
  // Can be exact because all three figures come from one answer, so no run can end between the
  // reads.
  EXPECT_EQ(overview["total_tokens"],
            overview["total_input_tokens"].get<long>() + overview["total_output_tokens"].get<long>());
  EXPECT_LE(overview["duration_p50"].get<double>(), overview["duration_p90"].get<double>());
  EXPECT_LE(overview["duration_p90"].get<double>(), overview["duration_p99"].get<double>());

  Json skills = c.get("/api/stats/skills?top=3").json();
  // The query asks for three, and the code below indexes up to skills[2], so a shorter answer must
  // stop the test.
  ASSERT_EQ(skills.size(), 3u);
  std::set<std::string> names;
  for (const auto& s : skills) {
    EXPECT_TRUE(HasMembers(s, {"agent_name", "call_count", "fail_rate", "avg_duration_ms"}));
    names.insert(s["agent_name"].get<std::string>());
    // The rate is a fraction from 0 to 1; a rate sent as a percentage, such as 5 for 5 %, would
    // fail the upper bound.
    EXPECT_GE(s["fail_rate"].get<double>(), 0.0);
    EXPECT_LE(s["fail_rate"].get<double>(), 1.0);
  }
  // Three distinct names in three rows show that calls are grouped by agent and no agent is listed
  // twice.
  EXPECT_EQ(names.size(), 3u);
  // The busiest agent comes first, so the first row may not have fewer calls than the last.
  EXPECT_GE(skills[0]["call_count"].get<int>(), skills[2]["call_count"].get<int>());

  Json failures = c.get("/api/stats/failures?top=8").json();
  ASSERT_FALSE(failures.empty());
  EXPECT_LE(failures.size(), 8u);
  for (const auto& f : failures) {
    EXPECT_TRUE(HasMembers(f, {"count", "error_pattern", "sample_trace_ids"}));
    // The first sample is opened below, so an empty list has to stop the test here.
    ASSERT_FALSE(f["sample_trace_ids"].empty());
    Json trace = c.get("/api/traces/" + f["sample_trace_ids"][0].get<std::string>()).json();
    // Ties the aggregate to its source: a sample given for an error pattern must be a run that
    // really failed.
    EXPECT_EQ(trace["run"]["status"], "failed");
  }
  EXPECT_GT(failures[0]["count"].get<int>(), 1) << "seeded failures repeat in patterns";

  // Active runs come and go on the simulated clock, so one read may find none. This polls until
  // some are listed, and the ASSERT after it catches a wait that ran out.
  Json active =
      wait_for([&] { return c.get("/api/active-runs").json(); }, [](const Json& runs) { return !runs.empty(); });
  ASSERT_FALSE(active.empty());
  for (const auto& r : active)
    EXPECT_TRUE(
        HasMembers(r, {"trace_id", "status", "session_name", "endpoint", "event_count", "duration_ms", "ingested"}));
}

TEST(Endpoints, TraceListFiltersAndPages) {
  ApiClient c = shared_client();
  Json failed = c.get("/api/traces?status=failed&limit=20").json();
  ASSERT_FALSE(failed.empty());
  for (const auto& t : failed) {
    EXPECT_TRUE(HasMembers(t, {"trace_id", "status", "run_purpose", "started_at"}));
    EXPECT_EQ(t["status"], "failed");
  }
  for (const auto& t : c.get("/api/traces?run_purpose=test&limit=50").json()) EXPECT_EQ(t["run_purpose"], "test");
  // The second query starts two rows into the first one's range, so rows 2 and 3 of the first page
  // must be rows 0 and 1 of the second. An offset counted in pages instead of rows would break
  // this.
  Json first = c.get("/api/traces?status=done&run_purpose=production&limit=4").json();
  Json second = c.get("/api/traces?status=done&run_purpose=production&limit=2&offset=2").json();
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(first[2]["trace_id"], second[0]["trace_id"]);
  EXPECT_EQ(first[3]["trace_id"], second[1]["trace_id"]);
}

TEST(Endpoints, TraceDetailHasRunNodesWithDepthsAndEvents) {
  ApiClient c = shared_client();
  // A failed run is chosen on purpose: the last check of this test needs a tree with a failed node
  // in it.
  const std::string id = c.get("/api/traces?status=failed&limit=1").json()[0]["trace_id"];
  Json trace = c.get("/api/traces/" + id).json();
  EXPECT_TRUE(HasMembers(trace["run"], {"status", "duration_ms", "event_count", "started_at", "error"}));
  ASSERT_FALSE(trace["nodes"].empty());
  std::set<int> depths;
  std::set<std::string> node_ids;
  for (const auto& n : trace["nodes"]) {
    EXPECT_TRUE(HasMembers(n, {"node_id", "depth", "kind", "duration_ms", "status"}));
    depths.insert(n["depth"].get<int>());
    node_ids.insert(n["node_id"].get<std::string>());
  }
  // The set drops duplicates, so equal sizes mean that no node_id occurs twice.
  EXPECT_EQ(node_ids.size(), trace["nodes"].size());
  // Exactly three levels: a missing level fails, and so does a node at depth 3.
  EXPECT_EQ(depths, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(trace["nodes"][0]["kind"], "run");
  // The run's event_count must match the events sent with it, none cut off or counted twice.
  ASSERT_EQ(trace["events"].size(), trace["run"]["event_count"].get<std::size_t>());
  for (std::size_t i = 0; i < trace["events"].size(); ++i) {
    // Sequence numbers start at 1 and have no gaps: the event at index 0 carries 1, the one at
    // index 4 carries 5.
    EXPECT_EQ(trace["events"][i]["sequence"], i + 1);
    // Status belongs to the run and its nodes; an event must not carry one.
    EXPECT_FALSE(trace["events"][i].contains("status"));
  }
  bool failed_node = false;
  for (const auto& n : trace["nodes"]) failed_node = failed_node || n["status"] == "failed";
  EXPECT_TRUE(failed_node);
}

TEST(Endpoints, ListsOfTheWorkPages) {
  ApiClient c = shared_client();
  // The status value is 全部 in percent-encoded UTF-8, which has to work as "no filter" and not as
  // the name of a status.
  Json tests = c.get("/api/tests?status=%E5%85%A8%E9%83%A8&page=1&page_size=50").json();
  EXPECT_TRUE(HasMembers(tests, {"tests", "total", "page", "page_size"}));
  std::set<std::string> statuses;
  for (const auto& t : tests["tests"]) {
    EXPECT_TRUE(HasMembers(t, {"test_id", "case_id", "version_type", "status", "created_at"}));
    // Only a snapshot test has to name a version by number, so the type is checked for those rows
    // alone.
    if (t["version_type"] == "snapshot") {
      EXPECT_TRUE(t["version_id"].is_number_integer());
    }
    statuses.insert(t["status"].get<std::string>());
  }
  // A filter still in force would leave a single status here.
  EXPECT_GE(statuses.size(), 3u) << "全部 lists every status";
  for (const auto& t : c.list("/api/tests?status=done&page=1&page_size=50", "tests")) EXPECT_EQ(t["status"], "done");

  Json agents = c.get("/api/tests/agents").json()["agents"];
  int snapshots = 0;
  for (const auto& a : agents) {
    EXPECT_TRUE(HasMembers(a, {"type", "version"}));
    // The comparison adds 1 for a snapshot and 0 for anything else.
    snapshots += a["type"] == "snapshot";
  }
  EXPECT_GE(snapshots, 3);

  Json evals = c.get("/api/eval-agent/sessions?limit=30").json();
  EXPECT_TRUE(HasMembers(evals, {"sessions", "total"}));
  // Without this flag the checks in the branch below would pass unnoticed if no session were done.
  bool saw_scores = false;
  for (const auto& e : evals["sessions"]) {
    // HasMembers accepts null, so sessions that have not finished pass with empty results. The
    // types are checked only once the status is "done".
    EXPECT_TRUE(HasMembers(e, {"eval_id", "status", "created_at", "trace_id", "scores", "findings", "report_md"}));
    if (e["status"] == "done") {
      saw_scores = true;
      EXPECT_TRUE(e["scores"]["content_overall"].is_number());
      EXPECT_TRUE(e["scores"]["content_scores"].is_object());
      EXPECT_TRUE(e["findings"].is_array());
      // Looks for a Markdown heading mark, so a plain sentence in place of a report fails.
      EXPECT_NE(e["report_md"].get<std::string>().find("# "), std::string::npos);
    }
  }
  EXPECT_TRUE(saw_scores);

  Json evaluated = c.get("/api/eval-agent/evaluated-traces?limit=50").json();
  EXPECT_TRUE(HasMembers(evaluated, {"traces", "total"}));
  ASSERT_FALSE(evaluated["traces"].empty());
  for (const auto& t : evaluated["traces"]) EXPECT_TRUE(HasMembers(t, {"trace_id", "status", "eval_id"}));

  Json sessions = c.get("/api/evolve/sessions?limit=30").json();
  EXPECT_TRUE(HasMembers(sessions, {"sessions", "total"}));
  // Gathers the statuses seen, since the page needs one session waiting for review and one already
  // published.
  std::set<std::string> evolve_statuses;
  for (const auto& s : sessions["sessions"]) {
    EXPECT_TRUE(HasMembers(s, {"session_id", "status", "created_at", "phase", "baseline_score", "candidate_score",
                               "baseline_trace", "candidate_trace", "report"}));
    evolve_statuses.insert(s["status"].get<std::string>());
  }
  EXPECT_TRUE(evolve_statuses.count("pending_review"));
  EXPECT_TRUE(evolve_statuses.count("published"));
}

TEST(Endpoints, SnapshotsAndTheirElements) {
  ApiClient c = shared_client();
  Json versions = c.get("/api/snapshots").json();
  ASSERT_GE(versions.size(), 3u);
  int production = 0;
  for (const auto& v : versions) {
    EXPECT_TRUE(HasMembers(v, {"version", "status", "change_summary"}));
    production += v["status"] == "production";
  }
  // Exactly one version is in production; none or two would both be wrong.
  EXPECT_EQ(production, 1);
  for (const auto& v : versions) {
    // The version is a number, so dump() gives bare digits for the path. On a JSON string it would
    // add quotes.
    Json e = c.get("/api/snapshots/" + v["version"].dump() + "/elements").json();
    EXPECT_TRUE(HasMembers(e, {"subagent_relations", "agents", "has_source"}));
    for (const auto& r : e["subagent_relations"]) EXPECT_TRUE(HasMembers(r, {"from", "to", "role"}));
    // Each version must have at least one agent, otherwise the loop below would check nothing.
    ASSERT_FALSE(e["agents"].empty());
    for (const auto& a : e["agents"]) {
      EXPECT_TRUE(HasMembers(a, {"kind", "name", "prompt", "skills", "middlewares"}));
      EXPECT_TRUE(a["prompt"]["body"].is_string());
      // load_error has to be there for every skill, but may be null.
      for (const auto& s : a["skills"]) EXPECT_TRUE(HasMembers(s, {"path", "load_error"}));
      for (const auto& m : a["middlewares"]) EXPECT_TRUE(HasMembers(m, {"class_name", "hook"}));
    }
  }
}

TEST(Endpoints, DatasetLayersRevisionAndQueue) {
  ApiClient c = shared_client();
  for (const char* layer : {"golden", "growing"}) {
    // Uses get instead of list because the surrounding object with its total is checked as well.
    Json cases = c.get(std::string("/api/dataset/cases?layer=") + layer).json();
    EXPECT_TRUE(HasMembers(cases, {"cases", "total"}));
    ASSERT_FALSE(cases["cases"].empty());
    for (const auto& k : cases["cases"]) {
      EXPECT_TRUE(HasMembers(
          k, {"case_id", "title", "demand_revision", "source_trace_id", "has_reference", "promoted_at", "created_by"}));
      EXPECT_EQ(k["layer"], layer);
    }
    const std::string id = cases["cases"][0]["case_id"];
    Json detail = c.get("/api/dataset/cases/" + id + "?layer=" + layer).json();
    EXPECT_TRUE(HasMembers(detail, {"case_id", "layer", "status", "demand_md", "reference_md", "created_by"}));
    // Asks for the same id in the other layer. The layer is part of the lookup, so a golden case
    // requested as growing gives 404 and not the golden record.
    EXPECT_EQ(
        c.get("/api/dataset/cases/" + id + "?layer=" + (std::string(layer) == "golden" ? "growing" : "golden")).status,
        404);
  }
  Json revision = c.get("/api/dataset/golden-revision").json();
  EXPECT_TRUE(HasMembers(revision, {"revision", "locked", "intact", "case_count"}));
  EXPECT_TRUE(revision["intact"].get<bool>());

  Json tasks = c.get("/api/promote/tasks?status=needs_confirm&page=1&page_size=50").json();
  EXPECT_TRUE(HasMembers(tasks, {"tasks", "total", "page", "page_size"}));
  ASSERT_FALSE(tasks["tasks"].empty());
  for (const auto& t : tasks["tasks"]) {
    EXPECT_TRUE(HasMembers(t, {"task_id", "trace_id", "judge_scores", "judge_verdict", "status", "created_at"}));
    EXPECT_EQ(t["status"], "needs_confirm");
    // HasMembers fails on anything but an object, so null is accepted for content_overall but not
    // for judge_scores itself.
    EXPECT_TRUE(HasMembers(t["judge_scores"], {"content_overall", "is_badcase"}));
  }
  // No status filter here, just paging: the answer repeats the page number asked for, and the page
  // may hold fewer than two rows if the list ends there.
  Json page = c.get("/api/promote/tasks?page=2&page_size=2").json();
  EXPECT_EQ(page["page"], 2);
  EXPECT_LE(page["tasks"].size(), 2u);
}
