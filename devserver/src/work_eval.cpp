// LLM-judge evaluations, streamed step by step.
#include <memory>

#include "clock.hpp"
#include "context.hpp"
#include "db.hpp"
#include "hub.hpp"
#include "judge.hpp"
#include "records.hpp"
#include "scheduler.hpp"
#include "work.hpp"

namespace devserver {

namespace {

constexpr const char* kNoModel = "没有激活的模型配置：judge 无法打分（请在「配置」页激活一个配置）";

struct Step {
  std::string message, tool;
  // Marks the steps that end the evaluation as failed when no model is active, or when a replay is
  // given a failure.
  bool calls_model = false;
};

// State of one evaluation between steps. The step list is fixed when planned; after that only
// `next` moves, and a run whose `next` equals the list's size has just the finish left.
struct EvalRun {
  std::string eval_id, trace_id, owner;
  std::vector<Step> steps;
  std::size_t next = 0;
  double pace = 1.0;
};

// Builds the full step list up front from the stored trace, so nodes added later get no step. The
// evaluation row must already exist; a missing run merely shows "?" as its event count.
EvalRun plan(Db& db, const std::string& eval_id, double pace) {
  auto row = db.query_one("SELECT trace_id FROM evaluations WHERE eval_id = ?", {eval_id});
  EvalRun run;
  run.eval_id = eval_id;
  run.owner = "eval:" + eval_id;
  run.trace_id = row["trace_id"].get<std::string>();
  run.pace = pace;
  auto count = db.query_one("SELECT event_count FROM runs WHERE trace_id = ?", {run.trace_id});
  const std::string events = count.is_null() ? "?" : count["event_count"].dump();
  run.steps.push_back({"读取 trace 与事件流（" + events + " 个事件）", "trace_reader"});
  run.steps.push_back({"抽取创作需求与最终稿", "extract_output"});
  for (const char* dim : kContentDimensions)
    run.steps.push_back({std::string("judge 打分：") + dim, "llm_judge", true});
  for (auto& agent : db.query(
           "SELECT DISTINCT agent_name FROM nodes WHERE trace_id = ? AND kind = 'agent' AND depth = 1 ORDER BY ord",
           {run.trace_id}))
    run.steps.push_back({"subagent 维度：" + agent["agent_name"].get<std::string>(), "llm_judge", true});
  run.steps.push_back({"汇总问题清单", ""});
  run.steps.push_back({"生成 Markdown 评估报告", "report_writer"});
  return run;
}

// Simulated time between step `next - 1` and step `next`.
double gap_ms(const EvalRun& run) {
  // Seeding by owner and step index gives each gap its own length from 900 to 2499 ms before pace:
  // a seed of 2000 leaves 400, so 1300 ms, or 2600 ms at pace 2.
  return (900 + static_cast<double>(seed_of(run.owner + std::to_string(run.next)) % 1600)) * run.pace;
}

// Status and closing "error" entry share one transaction, so neither is stored without the other.
void fail(Context& ctx, const EvalRun& run, const std::string& reason, const std::string& tool, std::int64_t at_ms) {
  ctx.db.transaction([&] {
    ctx.db.run("UPDATE evaluations SET status = 'failed' WHERE eval_id = ?", {run.eval_id});
    append_progress(ctx.db, run.owner, "error", reason, tool, at_ms);
  });
}

void finish(Context& ctx, const EvalRun& run, std::int64_t at_ms) {
  auto trace = ctx.db.query_one("SELECT status FROM runs WHERE trace_id = ?", {run.trace_id});
  Json subagents = Json::array();
  for (auto& row : ctx.db.query(
           "SELECT DISTINCT agent_name FROM nodes WHERE trace_id = ? AND kind = 'agent' AND agent_name IS NOT NULL "
           "ORDER BY ord",
           {run.trace_id}))
    subagents.push_back(row["agent_name"]);
  // A run that is no longer stored counts as not failed here.
  Judgement j = judge_trace(run.trace_id, !trace.is_null() && trace["status"] == "failed", subagents);
  char summary[64];
  std::snprintf(summary, sizeof summary, "评估完成，内容总分 %.2f", j.scores["content_overall"].get<double>());
  ctx.db.transaction([&] {
    ctx.db.run("UPDATE evaluations SET status = 'done', scores = ?, findings = ?, report_md = ? WHERE eval_id = ?",
               {store_json(j.scores), store_json(j.findings), j.report_md, run.eval_id});
    append_progress(ctx.db, run.owner, "end", summary, "", at_ms);
  });
}

// Runs one step per call and schedules the next call itself. The last step also schedules one, and
// that call finds the list used up and finishes, so the result comes one gap after the last step.
void step(Context& ctx, std::shared_ptr<EvalRun> run) {
  const auto now = ctx.clock.now_ms();
  if (run->next == run->steps.size()) {
    finish(ctx, *run, now);
    ctx.hub.notify(run->owner);
    return;
  }
  // `next` advances before the step runs, which is what gap_ms expects when it is called below.
  const Step& s = run->steps[run->next++];
  if (s.calls_model && !has_active_model(ctx.db)) {
    fail(ctx, *run, kNoModel, s.tool, now);
    ctx.hub.notify(run->owner);
    return;
  }
  append_progress(ctx.db, run->owner, "step", s.message, s.tool, now);
  // Notified after the entry is written, so a stream that wakes up finds it in the log.
  ctx.hub.notify(run->owner);
  // The captured shared_ptr keeps the run alive between steps; ctx is held by reference and must
  // outlive the scheduled call.
  ctx.scheduler.after(gap_ms(*run), [&ctx, run] { step(ctx, run); });
}

}  // namespace

void start_evaluation(Context& ctx, const std::string& eval_id, double pace) {
  auto run = std::make_shared<EvalRun>(plan(ctx.db, eval_id, pace));
  ctx.scheduler.after(300 * pace, [&ctx, run] { step(ctx, run); });
}

// Walks the same plan as a live run but adds the gaps to a simulated clock instead of waiting, and
// notifies no stream. With start_ms 1000 the first step is logged at 1300, and a 1300 ms gap puts
// the second at 2600. Whether a model is active is not consulted; only replay.failure can fail it.
std::int64_t replay_evaluation(Context& ctx, const std::string& eval_id, const Replay& replay) {
  EvalRun run = plan(ctx.db, eval_id, 1.0);
  double at = static_cast<double>(replay.start_ms) + 300;
  while (run.next < run.steps.size()) {
    const Step& s = run.steps[run.next++];
    if (s.calls_model && !replay.failure.empty()) {
      fail(ctx, run, replay.failure, s.tool, static_cast<std::int64_t>(at));
      return static_cast<std::int64_t>(at);
    }
    append_progress(ctx.db, run.owner, "step", s.message, s.tool, static_cast<std::int64_t>(at));
    at += gap_ms(run);
  }
  finish(ctx, run, static_cast<std::int64_t>(at));
  return static_cast<std::int64_t>(at);
}

}  // namespace devserver
