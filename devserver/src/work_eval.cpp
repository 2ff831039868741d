// LLM-judge evaluations, streamed step by step.
#include <memory>

#include "context.hpp"
#include "db.hpp"
#include "hub.hpp"
#include "judge.hpp"
#include "records.hpp"
#include "scheduler.hpp"
#include "clock.hpp"
#include "work.hpp"

namespace devserver {

namespace {

struct Step {
  std::string message, tool;
};

struct EvalRun {
  std::string eval_id, trace_id;
  std::vector<Step> steps;
  std::size_t next = 0;
};

void finish(Context& ctx, const EvalRun& run) {
  auto trace = ctx.db.query_one("SELECT status FROM runs WHERE trace_id = ?", {run.trace_id});
  Json subagents = Json::array();
  for (auto& row : ctx.db.query(
           "SELECT DISTINCT agent_name FROM nodes WHERE trace_id = ? AND kind = 'agent' AND agent_name IS NOT NULL "
           "ORDER BY ord",
           {run.trace_id}))
    subagents.push_back(row["agent_name"]);
  Judgement j = judge_trace(run.trace_id, !trace.is_null() && trace["status"] == "failed", subagents);
  char summary[64];
  std::snprintf(summary, sizeof summary, "评估完成，内容总分 %.2f", j.scores["content_overall"].get<double>());
  ctx.db.transaction([&] {
    ctx.db.run("UPDATE evaluations SET status = 'done', scores = ?, findings = ?, report_md = ? WHERE eval_id = ?",
               {store_json(j.scores), store_json(j.findings), j.report_md, run.eval_id});
    append_progress(ctx.db, "eval:" + run.eval_id, "end", summary, "", ctx.clock.now_ms());
  });
}

void step(Context& ctx, std::shared_ptr<EvalRun> run) {
  const std::string owner = "eval:" + run->eval_id;
  if (run->next == run->steps.size()) {
    finish(ctx, *run);
    ctx.hub.notify(owner);
    return;
  }
  const Step& s = run->steps[run->next++];
  append_progress(ctx.db, owner, "step", s.message, s.tool, ctx.clock.now_ms());
  ctx.hub.notify(owner);
  ctx.scheduler.after(900 + static_cast<double>(seed_of(owner + std::to_string(run->next)) % 1600),
                      [&ctx, run] { step(ctx, run); });
}

}  // namespace

void start_evaluation(Context& ctx, const std::string& eval_id) {
  auto row = ctx.db.query_one("SELECT trace_id FROM evaluations WHERE eval_id = ?", {eval_id});
  auto run = std::make_shared<EvalRun>();
  run->eval_id = eval_id;
  run->trace_id = row["trace_id"].get<std::string>();
  auto count = ctx.db.query_one("SELECT event_count FROM runs WHERE trace_id = ?", {run->trace_id});
  run->steps.push_back({"读取 trace 与事件流（" + count["event_count"].dump() + " 个事件）", "trace_reader"});
  run->steps.push_back({"抽取创作需求与最终稿", "extract_output"});
  for (const char* dim : kContentDimensions) run->steps.push_back({std::string("judge 打分：") + dim, "llm_judge"});
  for (auto& agent : ctx.db.query(
           "SELECT DISTINCT agent_name FROM nodes WHERE trace_id = ? AND kind = 'agent' AND depth = 1 ORDER BY ord",
           {run->trace_id}))
    run->steps.push_back({"subagent 维度：" + agent["agent_name"].get<std::string>(), "llm_judge"});
  run->steps.push_back({"汇总问题清单", ""});
  run->steps.push_back({"生成 Markdown 评估报告", "report_writer"});
  ctx.scheduler.after(300, [&ctx, run] { step(ctx, run); });
}

}  // namespace devserver
