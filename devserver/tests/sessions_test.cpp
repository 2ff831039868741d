// The evaluation and evolution history a fresh data folder starts with, and the ways live
// evaluations and evolutions end.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "api_client.hpp"
#include "expect_json.hpp"
#include "server_process.hpp"

using namespace devtest;

namespace {

// The password is the one ServerOptions sets by default. A refused login is recorded as a failure
// but does not stop the test, because EXPECT carries on and the client is still returned.
ApiClient logged_in(const ServerProcess& server) {
  ApiClient c(server.port());
  EXPECT_EQ(c.login("executor", "test-password").status, 200);
  return c;
}

Json evaluations(ApiClient& c) { return c.list("/api/eval-agent/sessions?limit=100", "sessions"); }
Json evolutions(ApiClient& c) { return c.list("/api/evolve/sessions?limit=100", "sessions"); }

// Indexes a list by one of its string members. When two entries share a key, the later one
// replaces the earlier.
std::map<std::string, Json> by(const Json& list, const char* key) {
  std::map<std::string, Json> out;
  for (const auto& entry : list) out[entry[key].get<std::string>()] = entry;
  return out;
}

std::set<std::string> statuses(const Json& list) {
  std::set<std::string> out;
  for (const auto& entry : list) out.insert(entry["status"].get<std::string>());
  return out;
}

// Compares neighbours as text, which is time order only while all the times use the same
// fixed-width format. Equal times pass, and so do lists with fewer than two entries.
void expect_newest_first(const Json& list) {
  for (std::size_t i = 1; i < list.size(); ++i)
    EXPECT_GE(list[i - 1]["created_at"].get<std::string>(), list[i]["created_at"].get<std::string>()) << i;
}

// What identifies the seeded history, leaving out the times (they follow the start time).
Json identity(ApiClient& c) {
  // Evaluations that are not done contribute null in place of scores, so two servers are compared
  // only on finished results.
  Json out = Json::array();
  for (const auto& e : evaluations(c))
    out.push_back({e["eval_id"], e["trace_id"], e["status"] == "done" ? e["scores"] : Json()});
  for (const auto& s : evolutions(c))
    out.push_back({s["session_id"], s["eval_id"], s["baseline_score"], s["candidate_score"], s["baseline_trace"]});
  return out;
}

// Null when the stream delivered no event at all.
Json last_event(ApiClient& c, const std::string& path) {
  StreamResult s = c.stream(path);
  return s.events.empty() ? Json() : s.events.back();
}

const char* const kModelMissing = "没有激活的模型配置";

}  // namespace

// Two servers on separate fresh folders must agree on identifiers and scores. The rest looks at
// the first server alone, and checks each evolution against the evaluation it names.
TEST(DemoHistory, OneEntryPerStatusInOrderAndTheSameForEveryFreshFolder) {
  // At real speed the seeded running entries are still running when we look.
  ServerProcess first({.speed = 1});
  ServerProcess second({.speed = 1});
  ApiClient c = logged_in(first);
  ApiClient other = logged_in(second);
  EXPECT_EQ(identity(c), identity(other)) << "identifiers and scores come from the seeded generator";

  const Json evals = evaluations(c);
  EXPECT_EQ(statuses(evals), (std::set<std::string>{"running", "done", "failed"}));
  expect_newest_first(evals);
  // Collected over all finished evaluations: together they must show the four severities, no
  // single one has to.
  std::set<std::string> severities;
  for (const auto& e : evals) {
    if (e["status"] == "failed") {
      EXPECT_TRUE(e["scores"].is_null()) << "a failed evaluation has no scores to show";
      const Json end = last_event(c, "/api/eval-agent/sessions/" + e["eval_id"].get<std::string>() + "/stream");
      EXPECT_EQ(end["type"], "error");
      EXPECT_FALSE(end["message"].get<std::string>().empty());
    }
    // Running entries are skipped as well, since the checks below need scores and a report.
    if (e["status"] != "done") continue;
    EXPECT_EQ(e["scores"]["content_scores"].size(), 5u);
    EXPECT_TRUE(e["scores"]["subagent_scores"].is_object());
    EXPECT_NE(e["report_md"].get<std::string>().find("## 问题清单"), std::string::npos);
    for (const auto& f : e["findings"]) severities.insert(f["severity"].get<std::string>());
  }
  EXPECT_EQ(severities, (std::set<std::string>{"critical", "high", "medium", "low"}));

  const Json sessions = evolutions(c);
  EXPECT_EQ(statuses(sessions),
            (std::set<std::string>{"running", "done", "failed", "pending_review", "published", "discarded"}));
  expect_newest_first(sessions);
  // Lets each evolution below find its source evaluation by identifier.
  const auto evals_by_id = by(evals, "eval_id");
  std::set<std::int64_t> versions;
  for (const auto& v : c.get("/api/snapshots").json()) versions.insert(v["version"].get<std::int64_t>());
  for (const auto& s : sessions) {
    const std::string status = s["status"];
    ASSERT_TRUE(evals_by_id.count(s["eval_id"])) << s.dump();
    const Json& eval = evals_by_id.at(s["eval_id"]);
    EXPECT_EQ(eval["status"], "done");
    EXPECT_EQ(eval["trace_id"], s["trace_id"]);
    EXPECT_GT(s["created_at"].get<std::string>(), eval["created_at"].get<std::string>()) << status;
    // Neither status has scores to compare, so the remaining checks do not apply.
    if (status == "running" || status == "failed") {
      EXPECT_TRUE(s["baseline_score"].is_null() && s["candidate_score"].is_null()) << status;
      continue;
    }
    EXPECT_EQ(s["baseline_score"], eval["scores"]["content_overall"]) << status;
    EXPECT_EQ(s["report"]["source_eval"], s["eval_id"]);
    // Here "done" means the evolution ended without a candidate. One that produced a candidate is
    // pending review, published or discarded instead.
    if (status == "done") {
      EXPECT_TRUE(eval["findings"].empty()) << "only an evaluation without findings leaves nothing to improve";
      EXPECT_TRUE(s["candidate_score"].is_null());
      EXPECT_TRUE(s["candidate_trace"].is_null());
      continue;
    }
    // With a baseline of 70 and a candidate of 76 the delta is 6, which suits a pending or
    // published session; 64 would give -6, which suits only a discarded one. A delta of 0 fails in
    // both branches.
    const double delta = s["candidate_score"].get<double>() - s["baseline_score"].get<double>();
    if (status == "discarded") {
      EXPECT_LT(delta, 0) << "the discarded candidate came out worse";
    } else {
      EXPECT_GT(delta, 0) << status;
    }
    EXPECT_TRUE(HasMembers(s["report"],
                           {"summary", "baseline_score", "candidate_score", "delta", "changes", "recommendation"}));
    EXPECT_FALSE(s["report"]["changes"].empty());
    // The two reruns differ as two versions' runs do: a tool call failed before and the agent went
    // on, the candidate loads the new skill.
    std::map<std::string, std::multiset<std::string>> nodes;
    // Each node becomes one "kind:status:label" string, such as
    // "skill:done:skills/style/dedupe/SKILL.md", filed under the rerun it belongs to.
    for (const char* t : {"baseline_trace", "candidate_trace"}) {
      Reply reply = c.get("/api/traces/" + s[t].get<std::string>());
      ASSERT_EQ(reply.status, 200) << t;
      const Json trace = reply.json();
      EXPECT_EQ(trace["run"]["status"], "done") << t;
      for (const auto& node : trace["nodes"])
        nodes[t].insert(node["kind"].get<std::string>() + ":" + node["status"].get<std::string>() + ":" +
                        node["label"].get<std::string>());
    }
    // rfind with position 0 matches only at the start of the string. The label is whatever follows
    // the last colon, so an exact label can be asked for only if it has no colon itself; an empty
    // label accepts any.
    auto has = [&](const char* t, const std::string& prefix, const std::string& label = "") {
      return std::any_of(nodes[t].begin(), nodes[t].end(), [&](const std::string& n) {
        return n.rfind(prefix, 0) == 0 && (label.empty() || n.substr(n.rfind(':') + 1) == label);
      });
    };
    EXPECT_TRUE(has("baseline_trace", "tool:failed:")) << status;
    EXPECT_FALSE(has("candidate_trace", "tool:failed:")) << status;
    EXPECT_TRUE(has("candidate_trace", "skill:done:", "skills/style/dedupe/SKILL.md")) << status;
    EXPECT_FALSE(has("baseline_trace", "skill:done:", "skills/style/dedupe/SKILL.md")) << status;
    // Only a published session has to point at a snapshot that exists.
    if (status == "published") {
      EXPECT_TRUE(versions.count(s["snapshot_version"].get<std::int64_t>()));
    }
    // Sessions without a candidate have left the loop by now, so this covers just the three
    // reviewable outcomes.
    EXPECT_EQ(last_event(c, "/api/evolve/sessions/" + s["session_id"].get<std::string>() + "/stream")["type"], "end");
  }
}

// Needs a server of its own, because deleting the active configurations would break the tests on
// the shared one.
TEST(LiveWork, EvaluationsAndEvolutionsFailWithoutAnActiveModelConfiguration) {
  ServerProcess server({.speed = 200});
  ApiClient c = logged_in(server);
  for (const auto& config : c.get("/api/config/llm/list").json()) {
    if (config["is_active"].get<bool>()) {
      ASSERT_EQ(c.del("/api/config/llm/" + config["id"].dump()).status, 200);
    }
  }

  const std::string trace = c.get("/api/traces?status=done&run_purpose=production&limit=1").json()[0]["trace_id"];
  const std::string eval = c.post("/api/eval-agent/start", {{"trace_id", trace}}).json()["eval_id"];
  // The stream's last event marks the end of the work, so the session list read afterwards should
  // show the final status.
  Json end = last_event(c, "/api/eval-agent/sessions/" + eval + "/stream");
  EXPECT_EQ(end["type"], "error");
  EXPECT_NE(end["message"].get<std::string>().find(kModelMissing), std::string::npos) << end.dump();
  EXPECT_EQ(end["tool"], "llm_judge");
  // An identifier missing from the list yields a null entry from the map, which fails the
  // comparison.
  EXPECT_EQ(by(evaluations(c), "eval_id")[eval]["status"], "failed");

  // An evaluation with findings gives the evolution agent something to change.
  std::string evaluated;
  // There is no break, so the last match in the list wins; any finished evaluation with findings
  // will do.
  for (const auto& e : evaluations(c))
    if (e["status"] == "done" && !e["findings"].empty()) evaluated = e["trace_id"];
  ASSERT_FALSE(evaluated.empty());
  const std::string session = c.post("/api/evolve/start", {{"trace_id", evaluated}}).json()["session_id"];
  end = last_event(c, "/api/evolve/sessions/" + session + "/stream");
  EXPECT_EQ(end["type"], "error");
  EXPECT_NE(end["message"].get<std::string>().find(kModelMissing), std::string::npos) << end.dump();
  const Json failed = by(evolutions(c), "session_id")[session];
  EXPECT_EQ(failed["status"], "failed");
  // The phase remains at the step that failed, which shows the evolution got as far as generating
  // a candidate.
  EXPECT_EQ(failed["phase"], "生成候选改动");

  // A configuration made active again lets the next evaluation through.
  ASSERT_EQ(
      c.post("/api/config/llm",
             {{"name", "恢复"}, {"api_key", "sk-restored-0000"}, {"base_url", "http://127.0.0.1:9/v1"}, {"model", "m"}})
          .status,
      201);
  // Uses the same trace as the failed attempt, so an earlier failure must not block a new
  // evaluation.
  const std::string again = c.post("/api/eval-agent/start", {{"trace_id", trace}}).json()["eval_id"];
  EXPECT_EQ(last_event(c, "/api/eval-agent/sessions/" + again + "/stream")["type"], "end");
}

// The counterpart of the case with findings: the source evaluation has a score but nothing to
// improve, so the session ends as done with a baseline and no candidate.
TEST(LiveWork, EvolutionOfAnEvaluationWithoutFindingsEndsWithoutACandidate) {
  ApiClient c = shared_client();
  std::string trace;
  for (const auto& e : evaluations(c))
    if (e["status"] == "done" && e["findings"].empty()) trace = e["trace_id"];
  // Guards the premise: without such an evaluation the test would start an evolution for an empty
  // trace identifier.
  ASSERT_FALSE(trace.empty());
  const std::string session = c.post("/api/evolve/start", {{"trace_id", trace}}).json()["session_id"];
  EXPECT_EQ(last_event(c, "/api/evolve/sessions/" + session + "/stream")["type"], "end");
  const Json done = by(evolutions(c), "session_id")[session];
  EXPECT_EQ(done["status"], "done");
  EXPECT_TRUE(done["baseline_score"].is_number());
  EXPECT_TRUE(done["candidate_score"].is_null());
  EXPECT_EQ(done["report"]["recommendation"], "保持当前生产版本");
}
