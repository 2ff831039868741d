// Evolution sessions: from an evaluated trace to a candidate version waiting for review.
#include <cmath>
#include <memory>

#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "hub.hpp"
#include "judge.hpp"
#include "records.hpp"
#include "scheduler.hpp"
#include "trace_gen.hpp"
#include "work.hpp"

namespace devserver {

namespace {

constexpr const char* kNoModel = "没有激活的模型配置：进化 Agent 无法调用模型（请在「配置」页激活一个配置）";

struct EvolveRun;

// One entry of the session's plan; `phase` is written to the session when the step runs or fails.
struct Step {
  std::string phase, message, tool;
  bool calls_model = false;
  // Work the step does besides logging, at the step's simulated time.
  std::function<void(EvolveRun&, std::int64_t)> action;
};

// State of one session, carried from step to step. The plan fills in the scores and changes; the
// trace ids stay empty until the rerun steps set them, and finish stores them all.
struct EvolveRun {
  // Not owned. Step actions receive just the run and a time, so they reach the database through
  // this pointer.
  Db* db = nullptr;
  std::string session_id, trace_id, eval_id, owner;
  double baseline = 0, candidate = 0;
  // An evaluation without findings leaves nothing to improve: the session ends without a candidate.
  bool has_weakness = true;
  std::string baseline_trace, candidate_trace;
  Json changes = Json::array();
  std::vector<Step> steps;
  std::size_t next = 0;
  double pace = 1.0;
  std::function<std::string()> new_id;
};

std::string fixed2(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// Depends on nothing but its arguments, so calling it again with the same trace id gives the same
// spec and seed. record_candidate relies on this to rebuild the baseline's spec.
RunSpec rerun_spec(const EvolveRun& run, const char* purpose, const char* label, const std::string& trace_id) {
  RunSpec spec;
  spec.trace_id = trace_id;
  spec.run_purpose = purpose;
  spec.session_name = std::string(label) + " · 进化 " + run.session_id.substr(0, 8);
  spec.endpoint = "/v1/evolve/rerun";
  spec.seed = seed_of(spec.trace_id);
  // No random failures: the baseline's failing tool call comes from make_rerun_baseline instead.
  spec.fail_chance = 0;
  return spec;
}

// The reruns are recorded as having just happened; the candidate's is the baseline's changed.
void record_baseline(EvolveRun& run, std::int64_t at_ms) {
  run.baseline_trace = run.new_id();
  const RunSpec spec = rerun_spec(run, "evolve_baseline", "基线", run.baseline_trace);
  // The rerun starts 60 seconds before the step's own time, so its beats lie in the past when the
  // step is logged.
  record_plan(*run.db, spec, make_rerun_baseline(spec), at_ms - 60000);
}

// Must run after record_baseline, since it derives the candidate from the run that baseline_trace
// identifies.
void record_candidate(EvolveRun& run, std::int64_t at_ms) {
  run.candidate_trace = run.new_id();
  const RunSpec spec = rerun_spec(run, "evolve_candidate", "候选", run.candidate_trace);
  const RunSpec baseline = rerun_spec(run, "evolve_baseline", "基线", run.baseline_trace);
  record_plan(*run.db, spec, make_rerun_candidate(baseline, spec), at_ms - 60000);
}

// Reads the session with its evaluation and lays out every step, including the final scores,
// before anything runs. The session and the evaluation it points to must both exist.
EvolveRun plan(Db& db, const std::string& session_id, double pace, std::function<std::string()> new_id) {
  auto row = db.query_one(
      "SELECT s.trace_id, s.eval_id, e.scores, e.findings FROM evolve_sessions s "
      "JOIN evaluations e ON e.eval_id = s.eval_id WHERE s.session_id = ?",
      {session_id});
  EvolveRun run;
  run.db = &db;
  run.session_id = session_id;
  run.owner = "evolve:" + session_id;
  run.trace_id = row["trace_id"].get<std::string>();
  run.eval_id = row["eval_id"].get<std::string>();
  run.pace = pace;
  run.new_id = std::move(new_id);
  Json scores = stored_json(row["scores"]);
  Json findings = stored_json(row["findings"]);
  // Without a stored content score the baseline is taken as 0.6.
  run.baseline = scores.is_object() ? scores.value("content_overall", 0.6) : 0.6;
  run.candidate = evolve_candidate_score(session_id, run.baseline);
  // Findings that are missing, not a list or empty all count as no weakness, which leaves a plan
  // of two steps and no model call.
  run.has_weakness = findings.is_array() && !findings.empty();

  run.steps.push_back(
      {"分析评估结果", "读取评估 " + run.eval_id.substr(0, 8) + "：内容总分 " + fixed2(run.baseline), "eval_reader"});
  if (!run.has_weakness) {
    run.steps.push_back({"分析评估结果", "评估未发现薄弱维度", ""});
    return run;
  }
  // Only the first finding steers the changes; one without a dimension falls back to a general
  // label.
  const std::string weak = findings[0].value("dimension", "整体质量");
  run.changes = Json::array({{{"agent", "章节写作"},
                              {"kind", "prompt"},
                              {"description", "写作前先复述本章在大纲中的作用，重点改进「" + weak + "」。"}},
                             {{"agent", "润色校对"},
                              {"kind", "skill"},
                              {"path", "skills/style/dedupe/SKILL.md"},
                              {"description", "新增重复用词检查技能"}}});
  run.steps.push_back({"分析评估结果", "定位薄弱维度：" + weak, ""});
  run.steps.push_back({"生成候选改动", "改写「章节写作」prompt：" + run.changes[0]["description"].get<std::string>(),
                       "edit_prompt", true});
  run.steps.push_back({"生成候选改动", "为「润色校对」增加技能 skills/style/dedupe/SKILL.md", "add_skill", true});
  // The baseline step has to stay ahead of the candidate step, which reads the trace id it sets.
  run.steps.push_back({"运行基线", "生产版本重跑原始 case", "agent_runner", false, record_baseline});
  run.steps.push_back({"运行候选", "候选版本重跑原始 case", "agent_runner", false, record_candidate});
  run.steps.push_back({"评分对比", "judge 基线：" + fixed2(run.baseline), "llm_judge", true});
  // The candidate's score was already fixed from the session id and baseline, so the reruns do not
  // influence it.
  run.steps.push_back({"评分对比", "judge 候选：" + fixed2(run.candidate), "llm_judge", true});
  return run;
}

// Simulated time between step `next - 1` and step `next`.
double gap_ms(const EvolveRun& run) {
  // From 1000 to 2999 ms before pace, varying by session and step: a seed of 4500 leaves 500, so
  // 1500 ms.
  return (1000 + static_cast<double>(seed_of(run.owner + std::to_string(run.next)) % 2000)) * run.pace;
}

// The session stays in the phase of the step that failed.
void fail(Db& db, const EvolveRun& run, const Step& s, const std::string& reason, std::int64_t at_ms) {
  db.transaction([&] {
    db.run("UPDATE evolve_sessions SET status = 'failed', phase = ? WHERE session_id = ?", {s.phase, run.session_id});
    append_progress(db, run.owner, "error", reason, s.tool, at_ms);
  });
}

// Closes the session as done rather than pending review, with a null candidate score in the report
// and no candidate columns written, as no rerun took place.
void finish_without_candidate(Db& db, const EvolveRun& run, std::int64_t at_ms) {
  Json report = {{"summary", "评估未发现薄弱维度（内容总分 " + fixed2(run.baseline) + "），无需生成候选版本"},
                 {"source_trace", run.trace_id},
                 {"source_eval", run.eval_id},
                 {"baseline_score", run.baseline},
                 {"candidate_score", nullptr},
                 {"changes", Json::array()},
                 {"recommendation", "保持当前生产版本"}};
  db.transaction([&] {
    db.run(
        "UPDATE evolve_sessions SET status = 'done', phase = '无需进化', baseline_score = ?, report = ? "
        "WHERE session_id = ?",
        {run.baseline, store_json(report), run.session_id});
    append_progress(db, run.owner, "end", "评估未发现薄弱维度，进化结束，无需审查", "", at_ms);
  });
}

void finish(Db& db, const EvolveRun& run, std::int64_t at_ms) {
  if (!run.has_weakness) return finish_without_candidate(db, run, at_ms);
  // Rounding drops floating-point residue and tiny gains: 0.75 against 0.70 gives 0.05, while 0.70
  // against 0.698 gives 0 and so the advice to discard.
  const double delta = round2(run.candidate - run.baseline);
  Json report = {{"summary", "针对薄弱维度改写 prompt 并补充技能，候选版本内容总分 " + fixed2(run.baseline) + " → " +
                                 fixed2(run.candidate)},
                 {"source_trace", run.trace_id},
                 {"source_eval", run.eval_id},
                 {"baseline_score", run.baseline},
                 {"candidate_score", run.candidate},
                 {"delta", delta},
                 {"changes", run.changes},
                 {"recommendation", delta > 0 ? "建议发布" : "提升不明显，建议丢弃"}};
  // The session moves to review in the same transaction as its closing "end" entry, so the status,
  // scores, trace ids and report appear together with it.
  db.transaction([&] {
    db.run(
        "UPDATE evolve_sessions SET status = 'pending_review', phase = '待审查', baseline_score = ?, "
        "candidate_score = ?, baseline_trace = ?, candidate_trace = ?, report = ? WHERE session_id = ?",
        {run.baseline, run.candidate, run.baseline_trace, run.candidate_trace, store_json(report), run.session_id});
    append_progress(db, run.owner, "end",
                    "进化完成：基线 " + fixed2(run.baseline) + " → 候选 " + fixed2(run.candidate) + "，待审查", "",
                    at_ms);
  });
}

// Logs step `s` at `at_ms` and does its work.
void apply(Db& db, EvolveRun& run, Step& s, std::int64_t at_ms) {
  // The action runs before the step is logged and outside the transaction below, so a rerun's
  // trace is already recorded when the log mentions it.
  if (s.action) s.action(run, at_ms);
  db.transaction([&] {
    db.run("UPDATE evolve_sessions SET phase = ? WHERE session_id = ?", {s.phase, run.session_id});
    append_progress(db, run.owner, "step", s.message, s.tool, at_ms);
  });
}

// Performs one step and schedules the next; the call after the last step finishes the session.
// Notifying follows the writes on every path, so a woken stream can read them.
void step(Context& ctx, std::shared_ptr<EvolveRun> run) {
  const auto now = ctx.clock.now_ms();
  if (run->next == run->steps.size()) {
    finish(ctx.db, *run, now);
    ctx.hub.notify(run->owner);
    return;
  }
  Step& s = run->steps[run->next++];
  // Checked anew at each model step, so deactivating the configuration midway fails the session at
  // its next such step.
  if (s.calls_model && !has_active_model(ctx.db)) {
    fail(ctx.db, *run, s, kNoModel, now);
    ctx.hub.notify(run->owner);
    return;
  }
  apply(ctx.db, *run, s, now);
  ctx.hub.notify(run->owner);
  ctx.scheduler.after(gap_ms(*run), [&ctx, run] { step(ctx, run); });
}

}  // namespace

double evolve_candidate_score(const std::string& session_id, double baseline) {
  // Most candidates improve on the baseline; some come out worse and are better discarded.
  const auto seed = seed_of(session_id);
  // The change runs from -0.05 to +0.109 before rounding, capped at a score of 0.98. A baseline of
  // 0.70 with a remainder of 100 gives 0.70 + 0.10 - 0.05 = 0.75; a remainder below 50 lowers the
  // score.
  return std::min(0.98, round2(baseline + static_cast<double>(seed % 160) / 1000.0 - 0.05));
}

void start_evolution(Context& ctx, const std::string& session_id, double pace) {
  // Live reruns get random trace ids, whereas a replay supplies its own generator.
  auto run = std::make_shared<EvolveRun>(plan(ctx.db, session_id, pace, random_uuid));
  ctx.scheduler.after(300 * pace, [&ctx, run] { step(ctx, run); });
}

// Carries out the session at once on a simulated clock that starts 300 ms after start_ms, without
// the scheduler or stream notices. replay.new_id must be callable whenever the reruns are reached.
std::int64_t replay_evolution(Context& ctx, const std::string& session_id, const Replay& replay) {
  EvolveRun run = plan(ctx.db, session_id, 1.0, replay.new_id);
  double at = static_cast<double>(replay.start_ms) + 300;
  while (run.next < run.steps.size()) {
    Step& s = run.steps[run.next++];
    // The first model step precedes both reruns, so a replay with a failure stops in the change
    // phase and records no traces. A session without findings has no model step and finishes
    // normally even with a failure set.
    if (s.calls_model && !replay.failure.empty()) {
      fail(ctx.db, run, s, replay.failure, static_cast<std::int64_t>(at));
      return static_cast<std::int64_t>(at);
    }
    apply(ctx.db, run, s, static_cast<std::int64_t>(at));
    at += gap_ms(run);
  }
  finish(ctx.db, run, static_cast<std::int64_t>(at));
  return static_cast<std::int64_t>(at);
}

}  // namespace devserver
