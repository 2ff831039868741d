// Work that runs on the simulated clock, and the status rules around it.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "api_client.hpp"
#include "db.hpp"
#include "expect_json.hpp"
#include "server_process.hpp"

using namespace devtest;

namespace {

// Starts tests, evaluations, evolutions and promotions, lets the simulated clock carry them on,
// and then tries the actions that their new status allows or forbids. Progress is followed by
// polling with wait_for, often through find_test or find_in, which give null while an id is not
// listed, or by reading a stream up to its "end" event. Two tests start servers of their own,
// because they need a certain speed, the database file or a restart. The others share one server
// and change its data, so several take their ids from a fresh listing. An action that the status
// forbids must answer 409.
Json find_test(ApiClient& c, const std::string& id) {
  for (const auto& t : c.list("/api/tests?status=%E5%85%A8%E9%83%A8&page=1&page_size=500", "tests"))
    if (t["test_id"] == id) return t;
  return nullptr;
}

// The object check comes first so that the null of an unlisted test gives false instead of
// throwing. "cancelled" does not count, so a wait on this predicate for a stopped test would run
// until its timeout.
bool finished(const Json& t) { return t.is_object() && (t["status"] == "done" || t["status"] == "failed"); }

// Looks only at the rows the given path returns, so the limit in the path must be large enough to
// reach the wanted id. A null result means "not listed there".
Json find_in(ApiClient& c, const std::string& path, const char* list, const char* key, const std::string& id) {
  for (const auto& s : c.list(path, list))
    if (s[key] == id) return s;
  return nullptr;
}

}  // namespace

TEST(LiveWork, TestRunGoesFromPendingToFinishedWithAGrowingTrace) {
  ApiClient c = shared_client();
  Reply created = c.post("/api/tests", {{"case_id", "case-001"}, {"version_type", "working"}});
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = created.json()["test_id"];
  EXPECT_EQ(created.json()["status"], "pending");
  // "pending" lasts a simulated 1.5 s, a few milliseconds here: the list may already say "running".
  const Json listed = find_test(c, id);
  EXPECT_TRUE(listed["status"] == "pending" || listed["status"] == "running") << listed.dump();

  // trace_id appears once the run has started. contains() is false on null too, so a test that is
  // not listed yet just keeps the wait going.
  Json running = wait_for([&] { return find_test(c, id); }, [](const Json& t) { return t.contains("trace_id"); });
  ASSERT_TRUE(running.contains("trace_id"));
  const std::string trace_path = "/api/traces/" + running["trace_id"].get<std::string>();

  // One sample per poll, taken before the status is looked up, gives the size of the trace over
  // the life of the run.
  std::vector<int> counts;
  Json done = wait_for(
      [&] {
        counts.push_back(c.get(trace_path).json()["run"]["event_count"].get<int>());
        return find_test(c, id);
      },
      finished, std::chrono::seconds(30));
  ASSERT_TRUE(finished(done)) << done.dump();
  // Neighbouring samples may be equal but never fall, and the last must exceed the first: 3, 3, 7
  // passes, while 3, 3, 3 fails the check after the loop.
  for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_LE(counts[i - 1], counts[i]);
  EXPECT_LT(counts.front(), counts.back()) << "the trace grows while the test runs";

  Json trace = c.get(trace_path).json();
  EXPECT_EQ(trace["run"]["status"], done["status"]);
  EXPECT_TRUE(trace["run"]["duration_ms"].is_number());
  EXPECT_EQ(trace["run"]["run_purpose"], "test");
  // The end of a run has to close its nodes as well; none may be left "running" under a finished
  // run.
  for (const auto& n : trace["nodes"]) EXPECT_NE(n["status"], "running");
  if (done["status"] == "failed") {
    EXPECT_FALSE(done["error"].get<std::string>().empty());
  }

  // A finished test: stop is refused, delete works, retry only for failed ones.
  EXPECT_EQ(c.post("/api/tests/" + id + "/stop").status, 409);
  // The simulated test may end either way, so the expected answer follows the status seen above: a
  // failed test is retried under a new id, a done one is refused.
  Reply retry = c.post("/api/tests/" + id + "/retry");
  if (done["status"] == "failed") {
    ASSERT_EQ(retry.status, 200);
    EXPECT_NE(retry.json()["test_id"], id);
  } else {
    EXPECT_EQ(retry.status, 409);
  }
  EXPECT_EQ(c.del("/api/tests/" + id).status, 200);
  EXPECT_TRUE(find_test(c, id).is_null());
  // A second delete finds nothing, which shows that the first removed the record and did not just
  // hide it from the list.
  EXPECT_EQ(c.del("/api/tests/" + id).status, 404);
}

TEST(LiveWork, StoppingATestCancelsItAndEndsItsRun) {
  ApiClient c = shared_client();
  const std::string id =
      c.post("/api/tests", {{"case_id", "case-002"}, {"version_type", "snapshot"}, {"version_id", 2}})
          .json()["test_id"];
  EXPECT_EQ(c.del("/api/tests/" + id).status, 409) << "a waiting test is stopped before it is deleted";
  // Waits for the run to exist, so that the stop has a trace to end and not only a waiting test to
  // cancel.
  Json t = wait_for([&] { return find_test(c, id); }, [](const Json& listed) { return listed.contains("trace_id"); });
  ASSERT_EQ(c.post("/api/tests/" + id + "/stop").status, 200);
  t = find_test(c, id);
  EXPECT_EQ(t["status"], "cancelled");
  EXPECT_EQ(t["version_id"], 2);
  EXPECT_EQ(c.post("/api/tests/" + id + "/stop").status, 409);
  // The stop has to reach the run as well as the test, or the trace would stay active without an
  // owner.
  Json run = c.get("/api/traces/" + t["trace_id"].get<std::string>()).json()["run"];
  EXPECT_EQ(run["status"], "cancelled");
  // The simulation does not carry on behind the stop.
  const int events = run["event_count"];
  // Leaves time for a step that was already scheduled to add an event or overwrite the status, if
  // the stop had not ended the simulation.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(c.get("/api/traces/" + t["trace_id"].get<std::string>()).json()["run"]["event_count"], events);
  EXPECT_EQ(find_test(c, id)["status"], "cancelled");
  Reply retry = c.post("/api/tests/" + id + "/retry");
  ASSERT_EQ(retry.status, 200);
  // The retry is a new test that keeps the version of the old one: stopped on version 2, repeated
  // on version 2.
  EXPECT_EQ(find_test(c, retry.json()["test_id"])["version_id"], 2);
}

// A stop that lands after the run starter has read "pending" but before it writes "running" is
// kept. The test's own connection holds the database's write lock across that moment: the
// starter's read still sees "pending", then it waits for the lock while the stop is written the
// way the stop endpoint writes it. At a quarter speed the test waits 6 s before its run starts and
// the first production run (another writer that would hold up the starter) comes 8 s after start-up.
TEST(LiveWork, AStopBetweenTheStartersReadAndItsWriteIsKept) {
  using namespace std::chrono;
  ServerProcess server({.speed = 0.25});
  const auto ready = steady_clock::now();
  ApiClient c(server.port());
  ASSERT_EQ(c.login("executor", "test-password").status, 200);
  // A connection of the test's own to the file the running server uses; its transaction is what
  // makes the starter wait.
  devserver::Db db((server.data_dir() / "devserver.sqlite3").string());
  const std::string id = c.post("/api/tests", {{"case_id", "case-004"}, {"version_type", "working"}}).json()["test_id"];
  const auto created = steady_clock::now();
  // The run starts 6 s after creation. With at most 1.8 s used up so far that is 7.8 s after
  // start-up, still ahead of the first production run at 8 s.
  ASSERT_LT(created - ready, milliseconds(1800)) << "too slow to reach the starter before other work";
  // The sleep is inside the transaction on purpose: the UPDATE takes the write lock, and it is
  // held until the lambda returns and the transaction commits.
  const auto stopped = db.transaction([&] {
    // The status condition makes the row count meaningful: 1 says the test was still pending when
    // the stop was written, 0 that the starter came first and the test proves nothing.
    const auto changed = db.run("UPDATE tests SET status = 'cancelled' WHERE test_id = ? AND status = 'pending'", {id});
    // Half a second past the 6 s mark, so the starter has done its read and is waiting for the
    // lock when it is released.
    std::this_thread::sleep_until(created + milliseconds(6500));
    return changed;
  });
  ASSERT_EQ(stopped, 1);
  // With the lock released the starter can go on; this gives it time to make its write, which must
  // not replace "cancelled".
  std::this_thread::sleep_for(milliseconds(300));
  const Json t = find_test(c, id);
  EXPECT_EQ(t["status"], "cancelled") << t.dump();
  EXPECT_FALSE(t.contains("trace_id")) << "no run was started for the stopped test";
}

// A server that ran fast wrote times ahead of the wall clock. After a restart at normal speed the
// clock resumes after the newest of them: a new run lists first, and nothing lies ahead of now
// (which would keep old runs "active" and give interrupted ones negative durations).
TEST(LiveWork, TheClockResumesAfterTheNewestRecordAcrossARestart) {
  ServerProcess fast({.speed = 600});  // 1.5 s here are 15 simulated minutes
  {
    ApiClient c(fast.port());
    ASSERT_EQ(c.login("executor", "test-password").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(c.post("/api/tests", {{"case_id", "case-005"}, {"version_type", "working"}}).status, 200);
  }
  // The server has to be down before its records are read, or it could still write a newer time.
  // The second server also takes over this data folder.
  ASSERT_EQ(fast.stop(), 0);
  // The newest time written before the restart, read from the stopped server's own records: work
  // that starts after the restart (the production traffic too) may not lie before it.
  std::string newest;
  {
    devserver::Db db((fast.data_dir() / "devserver.sqlite3").string());
    // COALESCE turns the null of an empty column into '', which sorts before any time. The times
    // are compared as text, which gives their order as long as all are written in the same format.
    for (const char* sql :
         {"SELECT COALESCE(MAX(started_at), '') AS t FROM runs", "SELECT COALESCE(MAX(ended_at), '') AS t FROM runs",
          "SELECT COALESCE(MAX(created_at), '') AS t FROM tests"})
      newest = std::max(newest, db.query_one(sql)["t"].get<std::string>());
  }
  ASSERT_FALSE(newest.empty());

  // Starts on the first server's data folder, so it finds records with times ahead of the wall
  // clock.
  ServerProcess normal({.speed = 1, .data_dir = fast.data_dir()});
  ApiClient c(normal.port());
  ASSERT_EQ(c.login("executor", "test-password").status, 200);
  const std::string id = c.post("/api/tests", {{"case_id", "case-007"}, {"version_type", "working"}}).json()["test_id"];
  const Json test = wait_for([&] { return find_test(c, id); }, [](const Json& t) { return t.contains("trace_id"); });
  ASSERT_TRUE(test.contains("trace_id"));
  // Strictly later, so that the new test sorts ahead of the old records and does not tie with the
  // newest of them.
  EXPECT_GT(test["created_at"].get<std::string>(), newest);
  const Json run = c.get("/api/traces/" + test["trace_id"].get<std::string>()).json()["run"];
  EXPECT_GT(run["started_at"].get<std::string>(), newest);
  // Covers the old runs as well, including those cut off by the stop. A run without a duration yet
  // is passed over.
  for (const auto& listed : c.get("/api/traces?limit=1000").json())
    if (listed["duration_ms"].is_number()) {
      EXPECT_GE(listed["duration_ms"].get<std::int64_t>(), 0) << listed.dump();
    }
}

TEST(LiveWork, EvaluationEndsWithScoresFindingsAndReport) {
  ApiClient c = shared_client();
  const std::string trace =
      c.get("/api/traces?status=done&run_purpose=production&limit=1&offset=5").json()[0]["trace_id"];
  Reply started = c.post("/api/eval-agent/start", {{"trace_id", trace}});
  ASSERT_EQ(started.status, 200) << started.body;
  const std::string id = started.json()["eval_id"];
  // Returns once the stream is over, so all events are at hand and "end" must be the last of them.
  StreamResult s = c.stream("/api/eval-agent/sessions/" + id + "/stream");
  ASSERT_FALSE(s.events.empty());
  EXPECT_EQ(s.events.back()["type"], "end");
  int steps = 0;
  // Adds 1 for every step event, leaving other event types out of the count.
  for (const auto& e : s.events) steps += e["type"] == "step";
  EXPECT_GE(steps, 5);

  // Polls the list instead of assuming that it shows "done" at the very moment the stream ends.
  Json eval = wait_for([&] { return find_in(c, "/api/eval-agent/sessions?limit=50", "sessions", "eval_id", id); },
                       [](const Json& e) { return e.is_object() && e["status"] == "done"; });
  ASSERT_EQ(eval["status"], "done");
  EXPECT_TRUE(eval["scores"]["content_overall"].is_number());
  EXPECT_EQ(eval["scores"]["content_scores"].size(), 5u);
  for (const auto& f : eval["findings"]) EXPECT_TRUE(HasMembers(f, {"severity", "dimension", "finding"}));
  EXPECT_FALSE(eval["report_md"].get<std::string>().empty());
  // find_in gives null when the evaluation is not listed, so is_object() means it was found under
  // this eval_id.
  EXPECT_TRUE(find_in(c, "/api/eval-agent/evaluated-traces?limit=100", "traces", "eval_id", id).is_object());
}

TEST(LiveWork, EvolutionReachesReviewAndPublishingAddsAVersion) {
  ApiClient c = shared_client();
  const std::string trace = c.get("/api/eval-agent/evaluated-traces?limit=1").json()["traces"][0]["trace_id"];
  const auto versions_before = c.get("/api/snapshots").json();
  // Versions are listed newest first, so the first entry is the base for the number expected after
  // publishing.
  const int newest = versions_before[0]["version"];

  // Uses EXPECT throughout because a fatal ASSERT needs a function returning void, and this lambda
  // returns the session id.
  auto run_session = [&] {
    Reply r = c.post("/api/evolve/start", {{"trace_id", trace}});
    EXPECT_EQ(r.status, 200) << r.body;
    const std::string id = r.json()["session_id"];
    StreamResult s = c.stream("/api/evolve/sessions/" + id + "/stream");
    EXPECT_EQ(s.events.back()["type"], "end");
    return id;
  };
  const std::string id = run_session();
  Json session = find_in(c, "/api/evolve/sessions?limit=50", "sessions", "session_id", id);
  // Read once, without a wait: when the stream has ended, the session must already be up for
  // review.
  ASSERT_EQ(session["status"], "pending_review");
  EXPECT_TRUE(session["baseline_score"].is_number());
  EXPECT_TRUE(session["candidate_score"].is_number());
  EXPECT_TRUE(session["report"].is_object());
  for (const char* t : {"baseline_trace", "candidate_trace"})
    EXPECT_EQ(c.get("/api/traces/" + session[t].get<std::string>()).status, 200) << t;

  Reply published = c.post("/api/evolve/sessions/" + id + "/publish");
  ASSERT_EQ(published.status, 200) << published.body;
  // Publishing takes the next number and puts it into production: if the newest was 3, the answer
  // is 4 and version 4 heads the list.
  EXPECT_EQ(published.json()["snapshot_version"], newest + 1);
  Json versions = c.get("/api/snapshots").json();
  EXPECT_EQ(versions[0]["version"], newest + 1);
  EXPECT_EQ(versions[0]["status"], "production");
  EXPECT_EQ(c.get("/api/snapshots/" + std::to_string(newest + 1) + "/elements").status, 200);
  // A published session is settled, so it can be neither published again nor discarded afterwards.
  EXPECT_EQ(c.post("/api/evolve/sessions/" + id + "/publish").status, 409);
  EXPECT_EQ(c.post("/api/evolve/sessions/" + id + "/discard").status, 409);

  // A second session is needed because the first can no longer be discarded. Discarding must leave
  // the version published above at the head of the list.
  const std::string other = run_session();
  ASSERT_EQ(c.post("/api/evolve/sessions/" + other + "/discard").status, 200);
  EXPECT_EQ(find_in(c, "/api/evolve/sessions?limit=50", "sessions", "session_id", other)["status"], "discarded");
  EXPECT_EQ(c.get("/api/snapshots").json()[0]["version"], newest + 1);
}

TEST(LiveWork, PromotionChangesTheGoldenRevision) {
  ApiClient c = shared_client();
  Json before = c.get("/api/dataset/golden-revision").json();
  // Any growing case will do; the promotion takes it into the golden layer for good, which later
  // tests on this server will see.
  const std::string id = c.get("/api/dataset/cases?layer=growing").json()["cases"][0]["case_id"];
  Reply r = c.post("/api/dataset/cases/" + id + "/promote", Json::object());
  ASSERT_EQ(r.status, 200) << r.body;
  Json after = c.get("/api/dataset/golden-revision").json();
  // The revision in the answer must be the one the next read reports, and the promoted case
  // carries the same one below.
  EXPECT_EQ(r.json()["demand_revision"], after["revision"]);
  EXPECT_NE(after["revision"], before["revision"]);
  EXPECT_EQ(after["case_count"], before["case_count"].get<int>() + 1);
  EXPECT_TRUE(after["intact"].get<bool>());
  Json golden = c.get("/api/dataset/cases/" + id + "?layer=golden").json();
  EXPECT_EQ(golden["demand_revision"], after["revision"]);
  // The case is golden by now, so promoting it again is refused.
  EXPECT_EQ(c.post("/api/dataset/cases/" + id + "/promote", Json::object()).status, 409);
}

TEST(LiveWork, DecisionsMoveTasksOutOfTheReviewQueue) {
  ApiClient c = shared_client();
  // Reads the queue anew on every call, while tasks keeps the rows as they were before the
  // decisions.
  auto queue = [&] { return c.get("/api/promote/tasks?status=needs_confirm&page=1&page_size=50").json()["tasks"]; };
  Json tasks = queue();
  ASSERT_GE(tasks.size(), 3u);
  const std::string growing = c.get("/api/dataset/cases?layer=growing").json()["cases"][0]["case_id"];

  // Three separate tasks, one for each outcome: a into a new case, b into an existing one, d
  // rejected.
  const std::string a = tasks[0]["task_id"], b = tasks[1]["task_id"], d = tasks[2]["task_id"];
  Reply fresh = c.post(
      "/api/promote/tasks/" + a + "/decide",
      {{"decision", "accept"}, {"new_case_title", "新收入-001"}, {"demand_md", ""}, {"reference_output", "终稿"}});
  ASSERT_EQ(fresh.status, 200) << fresh.body;
  const std::string new_case = fresh.json()["case_id"];
  // Asked for in the growing layer: accepting a task creates a growing case, and only a promotion
  // makes it golden.
  Json detail = c.get("/api/dataset/cases/" + new_case + "?layer=growing").json();
  EXPECT_EQ(detail["title"], "新收入-001");
  EXPECT_EQ(detail["reference_md"], "终稿");
  // The new case keeps the link to the trace that its task was proposed from.
  EXPECT_EQ(detail["source_trace_id"], tasks[0]["trace_id"]);

  // With target_case_id no new case is made, and the answer names the case that was given.
  Reply existing = c.post("/api/promote/tasks/" + b + "/decide", {{"decision", "accept"}, {"target_case_id", growing}});
  ASSERT_EQ(existing.status, 200) << existing.body;
  EXPECT_EQ(existing.json()["case_id"], growing);
  ASSERT_EQ(c.post("/api/promote/tasks/" + d + "/decide", {{"decision", "reject"}}).status, 200);

  // Checks only that the three are gone. The length is not compared, because the scheduler may add
  // tasks meanwhile.
  for (const auto& t : queue()) EXPECT_TRUE(t["task_id"] != a && t["task_id"] != b && t["task_id"] != d);
  // A decision is final: the rejected task cannot be accepted later.
  EXPECT_EQ(c.post("/api/promote/tasks/" + d + "/decide", {{"decision", "accept"}, {"new_case_title", "x"}}).status,
            409);
}

TEST(LiveWork, SchedulerProposesAndJudgesFinishedProductionTraces) {
  ApiClient c = shared_client();
  std::set<std::string> known;
  // Read without a status filter, so tasks that are already decided or not yet judged count as
  // known too.
  for (const auto& t : c.list("/api/promote/tasks?page=1&page_size=500", "tasks")) known.insert(t["task_id"]);
  // The scanner runs every five simulated minutes; judging takes a few simulated seconds more.
  auto new_judged = [&](const Json& tasks) {
    // A new task without scores is not enough; the wait goes on until one has been judged.
    for (const auto& t : tasks)
      if (!known.count(t["task_id"]) && t["judge_scores"].is_object()) return true;
    return false;
  };
  Json tasks =
      wait_for([&] { return c.get("/api/promote/tasks?status=needs_confirm&page=1&page_size=500").json()["tasks"]; },
               new_judged, std::chrono::seconds(20));
  // The predicate is applied again because the wait may have ended by its timeout.
  ASSERT_TRUE(new_judged(tasks));
  for (const auto& t : tasks) {
    if (known.count(t["task_id"])) continue;
    // Test, baseline and candidate runs must not be proposed, so each new task has to lead back to
    // a production run.
    EXPECT_EQ(c.get("/api/traces/" + t["trace_id"].get<std::string>()).json()["run"]["run_purpose"], "production");
    EXPECT_TRUE(t["judge_verdict"].is_string());
  }
}
