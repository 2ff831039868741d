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

struct Step {
  std::string phase, message, tool;
  std::function<void()> action;
};

struct EvolveRun {
  std::string session_id, trace_id, eval_id;
  double baseline = 0, candidate = 0;
  std::string baseline_trace, candidate_trace;
  Json changes = Json::array();
  std::vector<Step> steps;
  std::size_t next = 0;
};

std::string fixed2(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string record_rerun(Context& ctx, const EvolveRun& run, const char* purpose, const char* label) {
  RunSpec spec;
  spec.trace_id = random_uuid();
  spec.run_purpose = purpose;
  spec.session_name = std::string(label) + " · 进化 " + run.session_id.substr(0, 8);
  spec.endpoint = "/v1/evolve/rerun";
  spec.seed = seed_of(spec.trace_id);
  spec.fail_chance = 0;
  // The rerun is recorded as having just happened.
  record_run(ctx.db, spec, ctx.clock.now_ms() - 60000);
  return spec.trace_id;
}

void finish(Context& ctx, const EvolveRun& run) {
  const double delta = std::round((run.candidate - run.baseline) * 100.0) / 100.0;
  Json report = {{"summary", "针对薄弱维度改写 prompt 并补充技能，候选版本内容总分 " + fixed2(run.baseline) + " → " +
                                 fixed2(run.candidate)},
                 {"source_trace", run.trace_id},
                 {"source_eval", run.eval_id},
                 {"baseline_score", run.baseline},
                 {"candidate_score", run.candidate},
                 {"delta", delta},
                 {"changes", run.changes},
                 {"recommendation", delta > 0 ? "建议发布" : "提升不明显，建议丢弃"}};
  ctx.db.transaction([&] {
    ctx.db.run(
        "UPDATE evolve_sessions SET status = 'pending_review', phase = '待审查', baseline_score = ?, "
        "candidate_score = ?, baseline_trace = ?, candidate_trace = ?, report = ? WHERE session_id = ?",
        {run.baseline, run.candidate, run.baseline_trace, run.candidate_trace, store_json(report), run.session_id});
    append_progress(ctx.db, "evolve:" + run.session_id, "end",
                    "进化完成：基线 " + fixed2(run.baseline) + " → 候选 " + fixed2(run.candidate) + "，待审查", "",
                    ctx.clock.now_ms());
  });
}

void step(Context& ctx, std::shared_ptr<EvolveRun> run) {
  const std::string owner = "evolve:" + run->session_id;
  if (run->next == run->steps.size()) {
    finish(ctx, *run);
    ctx.hub.notify(owner);
    return;
  }
  Step& s = run->steps[run->next++];
  if (s.action) s.action();
  ctx.db.transaction([&] {
    ctx.db.run("UPDATE evolve_sessions SET phase = ? WHERE session_id = ?", {s.phase, run->session_id});
    append_progress(ctx.db, owner, "step", s.message, s.tool, ctx.clock.now_ms());
  });
  ctx.hub.notify(owner);
  ctx.scheduler.after(1000 + static_cast<double>(seed_of(owner + std::to_string(run->next)) % 2000),
                      [&ctx, run] { step(ctx, run); });
}

}  // namespace

void start_evolution(Context& ctx, const std::string& session_id) {
  auto row = ctx.db.query_one(
      "SELECT s.trace_id, s.eval_id, e.scores, e.findings FROM evolve_sessions s "
      "JOIN evaluations e ON e.eval_id = s.eval_id WHERE s.session_id = ?",
      {session_id});
  auto run = std::make_shared<EvolveRun>();
  run->session_id = session_id;
  run->trace_id = row["trace_id"].get<std::string>();
  run->eval_id = row["eval_id"].get<std::string>();
  Json scores = stored_json(row["scores"]);
  Json findings = stored_json(row["findings"]);
  run->baseline = scores.value("content_overall", 0.6);
  const auto seed = seed_of(session_id);
  run->candidate = std::min(0.98, std::round((run->baseline + static_cast<double>(seed % 140) / 1000.0 - 0.02) * 100.0) / 100.0);

  std::string weak = "整体质量";
  if (findings.is_array() && !findings.empty()) weak = findings[0]["dimension"].get<std::string>();
  run->changes = Json::array(
      {{{"agent", "章节写作"}, {"kind", "prompt"}, {"description", "写作前先复述本章在大纲中的作用，重点改进「" + weak + "」。"}},
       {{"agent", "润色校对"}, {"kind", "skill"}, {"path", "skills/style/dedupe/SKILL.md"},
        {"description", "新增重复用词检查技能"}}});

  auto* r = run.get();
  run->steps = {
      {"分析评估结果", "读取评估 " + run->eval_id.substr(0, 8) + "：内容总分 " + fixed2(run->baseline), "eval_reader", nullptr},
      {"分析评估结果", "定位薄弱维度：" + weak, "", nullptr},
      {"生成候选改动", "改写「章节写作」prompt：" + run->changes[0]["description"].get<std::string>(), "edit_prompt", nullptr},
      {"生成候选改动", "为「润色校对」增加技能 skills/style/dedupe/SKILL.md", "add_skill", nullptr},
      {"运行基线", "生产版本重跑原始 case", "agent_runner",
       [&ctx, r] { r->baseline_trace = record_rerun(ctx, *r, "evolve_baseline", "基线"); }},
      {"运行候选", "候选版本重跑原始 case", "agent_runner",
       [&ctx, r] { r->candidate_trace = record_rerun(ctx, *r, "evolve_candidate", "候选"); }},
      {"评分对比", "judge 基线：" + fixed2(run->baseline), "llm_judge", nullptr},
      {"评分对比", "judge 候选：" + fixed2(run->candidate), "llm_judge", nullptr},
  };
  ctx.scheduler.after(300, [&ctx, run] { step(ctx, run); });
}

}  // namespace devserver
