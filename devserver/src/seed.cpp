#include "seed.hpp"

#include <random>

#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "judge.hpp"
#include "records.hpp"
#include "seed_config.hpp"
#include "seed_dataset.hpp"
#include "trace_gen.hpp"
#include "work.hpp"

namespace devserver {

namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

const char* const kSessionNames[] = {"都市言情·第 3 章续写", "科幻短篇《回声》", "品牌文案：新茶饮上市", "悬疑长篇·人物小传",
                                     "公众号推文：秋季护肤", "古风短剧剧本·第 2 集", "产品发布会演讲稿", "童话绘本《月亮邮差》",
                                     "职场小说·第 5 章", "历史小说·汴京夜市"};

std::string record(Db& db, std::mt19937_64& rng, const char* purpose, std::int64_t start_ms, double fail_chance,
                   const std::string& name, const std::string& case_id = "") {
  RunSpec spec;
  spec.trace_id = random_uuid();
  spec.run_purpose = purpose;
  spec.session_name = name;
  spec.endpoint = std::string(purpose) == "production" ? "/v1/agent/run" : "/v1/tests/run";
  spec.case_id = case_id;
  spec.seed = rng();
  spec.fail_chance = fail_chance;
  record_run(db, spec, start_ms);
  return spec.trace_id;
}

std::string seed_evaluation(Context& ctx, const std::string& trace_id, std::int64_t at, bool failed_eval) {
  const std::string eval_id = random_uuid();
  const std::string owner = "eval:" + eval_id;
  append_progress(ctx.db, owner, "step", "读取 trace 与事件流", "trace_reader", at);
  if (failed_eval) {
    append_progress(ctx.db, owner, "error", "judge 调用失败：HTTP 503 Service Unavailable", "llm_judge", at + 4000);
    ctx.db.run("INSERT INTO evaluations (eval_id, trace_id, status, created_at) VALUES (?, ?, 'failed', ?)",
               {eval_id, trace_id, SimClock::iso(at)});
    return eval_id;
  }
  auto run = ctx.db.query_one("SELECT status FROM runs WHERE trace_id = ?", {trace_id});
  Json subagents = Json::array();
  for (auto& row : ctx.db.query("SELECT DISTINCT agent_name FROM nodes WHERE trace_id = ? AND kind = 'agent' ORDER BY ord",
                                {trace_id}))
    subagents.push_back(row["agent_name"]);
  Judgement j = judge_trace(trace_id, run["status"] == "failed", subagents);
  for (const char* dim : kContentDimensions)
    append_progress(ctx.db, owner, "step", std::string("judge 打分：") + dim, "llm_judge", at + 2000);
  append_progress(ctx.db, owner, "end", "评估完成", "", at + 20000);
  ctx.db.run(
      "INSERT INTO evaluations (eval_id, trace_id, status, created_at, scores, findings, report_md) "
      "VALUES (?, ?, 'done', ?, ?, ?, ?)",
      {eval_id, trace_id, SimClock::iso(at), store_json(j.scores), store_json(j.findings), j.report_md});
  return eval_id;
}

void seed_evolution(Context& ctx, std::mt19937_64& rng, const std::string& trace_id, const std::string& eval_id,
                    const char* status, std::int64_t at, std::int64_t snapshot_version) {
  const std::string session_id = random_uuid();
  const std::string owner = "evolve:" + session_id;
  auto scores = stored_json(ctx.db.query_one("SELECT scores FROM evaluations WHERE eval_id = ?", {eval_id})["scores"]);
  const double baseline = scores["content_overall"].get<double>();
  const double candidate = std::min(0.98, baseline + static_cast<double>(rng() % 12) / 100.0);
  append_progress(ctx.db, owner, "step", "读取评估结果", "eval_reader", at);
  const std::string st = status;
  if (st == "failed") {
    append_progress(ctx.db, owner, "error", "候选版本重跑失败：LLM 调用超时", "agent_runner", at + 30000);
    ctx.db.run(
        "INSERT INTO evolve_sessions (session_id, trace_id, eval_id, status, phase, created_at, baseline_score) "
        "VALUES (?, ?, ?, 'failed', '运行候选', ?, ?)",
        {session_id, trace_id, eval_id, SimClock::iso(at), baseline});
    return;
  }
  const std::string base_trace = record(ctx.db, rng, "evolve_baseline", at + 10000, 0, "基线 · 进化 " + session_id.substr(0, 8));
  const std::string cand_trace = record(ctx.db, rng, "evolve_candidate", at + 20000, 0, "候选 · 进化 " + session_id.substr(0, 8));
  Json report = {{"summary", "针对薄弱维度改写 prompt"},
                 {"baseline_score", baseline},
                 {"candidate_score", candidate},
                 {"changes", Json::array({{{"agent", "章节写作"}, {"kind", "prompt"}, {"description", "写作前先复述本章在大纲中的作用。"}}})}};
  append_progress(ctx.db, owner, "end", "进化完成，待审查", "", at + 60000);
  const char* phase = st == "published" ? "已发布" : st == "discarded" ? "已丢弃" : "待审查";
  ctx.db.run(
      "INSERT INTO evolve_sessions (session_id, trace_id, eval_id, status, phase, created_at, baseline_score, "
      "candidate_score, baseline_trace, candidate_trace, report, snapshot_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {session_id, trace_id, eval_id, st, std::string(phase), SimClock::iso(at), baseline, candidate, base_trace, cand_trace,
       store_json(report), snapshot_version ? Value(snapshot_version) : Value(nullptr)});
}

}  // namespace

void seed_demo_data(Context& ctx) {
  if (!ctx.db.query_one("SELECT value FROM meta WHERE key = 'seeded'").is_null()) return;
  std::mt19937_64 rng(20261216);
  const std::int64_t now = ctx.clock.now_ms();
  ctx.db.transaction([&] {
    seed_snapshots(ctx, now);

    // Five days of production traffic, busier in the daytime.
    std::vector<std::string> production;
    for (int i = 0; i < 320; ++i) {
      const std::int64_t start = now - 5 * kDay + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(5 * kDay - 10 * kMinute));
      production.push_back(record(ctx.db, rng, "production", start, 0.15, kSessionNames[rng() % std::size(kSessionNames)]));
    }

    const struct {
      std::size_t case_index;
      const char* status;
    } tests[] = {{0, "done"}, {1, "failed"}, {2, "done"}, {6, "cancelled"}, {3, "done"}, {8, "failed"}};
    for (std::size_t i = 0; i < std::size(tests); ++i) {
      const std::int64_t at = now - static_cast<std::int64_t>(std::size(tests) - i) * 3 * 60 * kMinute;
      const std::string cid = seeded_case_id(tests[i].case_index);
      const std::string st = tests[i].status;
      Value trace = nullptr, error = nullptr;
      if (st != "cancelled") {
        const std::string tid = record(ctx.db, rng, "test", at + 2000, st == "failed" ? 1.0 : 0.0, "测试 " + cid, cid);
        trace = tid;
        if (st == "failed") error = ctx.db.query_one("SELECT error FROM runs WHERE trace_id = ?", {tid})["error"].get<std::string>();
      }
      ctx.db.run(
          "INSERT INTO tests (test_id, case_id, version_type, version_id, status, created_at, trace_id, error) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          {random_uuid(), cid, std::string(i % 2 ? "snapshot" : "working"), i % 2 ? Value(std::int64_t{2 + static_cast<std::int64_t>(i % 4 == 1)}) : Value(nullptr),
           st, SimClock::iso(at), trace, error});
    }

    // Evaluations of recent finished production runs, and evolutions started from them.
    auto recent = ctx.db.query(
        "SELECT trace_id, started_at FROM runs WHERE run_purpose = 'production' ORDER BY started_at DESC LIMIT 12");
    std::vector<std::string> evals;
    for (std::size_t i = 0; i < 7; ++i) {
      const std::int64_t at = SimClock::parse_iso(recent[i + 3]["started_at"].get<std::string>()) + 10 * kMinute;
      evals.push_back(seed_evaluation(ctx, recent[i + 3]["trace_id"].get<std::string>(), std::min(at, now - kMinute), i == 5));
    }
    const char* evolve_status[] = {"published", "discarded", "pending_review", "failed"};
    for (std::size_t i = 0; i < std::size(evolve_status); ++i)
      seed_evolution(ctx, rng, recent[i + 3]["trace_id"].get<std::string>(), evals[i], evolve_status[i],
                     now - static_cast<std::int64_t>(4 - i) * 6 * 60 * kMinute, i == 0 ? 3 : 0);

    seed_dataset(ctx, production, now);

    seed_llm_configs(ctx, now);

    ctx.db.run("INSERT INTO meta (key, value) VALUES ('seeded', ?)", {SimClock::iso(now)});
  });
}

}  // namespace devserver
