#include "seed.hpp"

#include <random>

#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "dataset.hpp"
#include "db.hpp"
#include "judge.hpp"
#include "records.hpp"
#include "seed_config.hpp"
#include "seed_sessions.hpp"
#include "trace_gen.hpp"

namespace devserver {

namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

struct CaseSeed {
  const char* title;
  const char* demand;
};

const CaseSeed kCases[] = {
    {"都市言情-001", "# 需求\n\n- 体裁：都市言情短篇\n- 篇幅：8000 字\n- 人物：外卖骑手与咖啡店店主\n- 风格：温暖、克制\n- 结局：开放式"},
    {"科幻短篇-002", "# 需求\n\n- 体裁：硬科幻短篇\n- 篇幅：1 万字\n- 设定：近地轨道电梯事故\n- 要求：科学细节准确，有反转结局"},
    {"品牌文案-003", "# 需求\n\n- 类型：新茶饮上市公众号推文\n- 篇幅：1500 字\n- 语气：年轻、轻松\n- 必须出现：「桂花乌龙」"},
    {"悬疑长篇-004", "# 需求\n\n- 体裁：本格悬疑，第一章\n- 篇幅：5000 字\n- 要求：密室设定，线索公平"},
    {"古风剧本-005", "# 需求\n\n- 类型：古风短剧剧本第 1 集\n- 时长：3 分钟\n- 人物：落魄书生、女扮男装的镖师"},
    {"童话绘本-006", "# 需求\n\n- 类型：儿童绘本文字\n- 年龄：4–6 岁\n- 篇幅：12 页，每页不超过 40 字\n- 主题：月亮邮差送信"},
    {"职场小说-007", "# 需求\n\n- 体裁：职场小说章节\n- 篇幅：3000 字\n- 冲突：新人与老员工的方案之争"},
    {"演讲稿-008", "# 需求\n\n- 类型：产品发布会开场演讲\n- 时长：5 分钟\n- 产品：离线翻译耳机"},
    {"散文-009", "# 需求\n\n- 体裁：抒情散文\n- 主题：老城区的最后一家照相馆\n- 篇幅：2000 字"},
    {"历史小说-010", "# 需求\n\n- 体裁：历史小说片段\n- 背景：北宋汴京夜市\n- 要求：史实可考，避免现代用语"},
    {"广告脚本-011", "# 需求\n\n- 类型：30 秒短视频广告脚本\n- 产品：折叠电动自行车\n- 要求：三个镜头以内"},
    {"网文开篇-012", "# 需求\n\n- 体裁：玄幻网文开篇\n- 篇幅：3000 字\n- 要求：前 300 字出现金手指"},
};

const char* const kSessionNames[] = {"都市言情·第 3 章续写", "科幻短篇《回声》", "品牌文案：新茶饮上市", "悬疑长篇·人物小传",
                                     "公众号推文：秋季护肤", "古风短剧剧本·第 2 集", "产品发布会演讲稿", "童话绘本《月亮邮差》",
                                     "职场小说·第 5 章", "历史小说·汴京夜市"};

std::string case_id(std::size_t i) {
  char id[16];
  std::snprintf(id, sizeof id, "case-%03zu", i + 1);
  return id;
}

std::string record(Db& db, std::mt19937_64& rng, const char* purpose, std::int64_t start_ms, double fail_chance,
                   const std::string& name, const std::string& case_id = "") {
  RunSpec spec;
  spec.trace_id = uuid_from(rng(), rng());
  spec.run_purpose = purpose;
  spec.session_name = name;
  spec.endpoint = std::string(purpose) == "production" ? "/v1/agent/run" : "/v1/tests/run";
  spec.case_id = case_id;
  spec.seed = rng();
  spec.fail_chance = fail_chance;
  record_run(db, spec, start_ms);
  return spec.trace_id;
}

void seed_cases(Context& ctx, std::int64_t now) {
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const bool golden = i < 6;
    ctx.db.run(
        "INSERT INTO cases (case_id, layer, title, demand_md, reference_md, promoted_at, created_by, status, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, 'executor', ?, ?)",
        {case_id(i), std::string(golden ? "golden" : "growing"), std::string(kCases[i].title),
         std::string(kCases[i].demand),
         i % 3 == 2 ? Value(nullptr) : Value(std::string("# 终稿\n\n（编辑定稿的参考文本，") + kCases[i].title + "）"),
         SimClock::iso(now - static_cast<std::int64_t>(12 - i) * kDay / 2), std::string(golden ? "frozen" : "active"),
         SimClock::iso(now - 10 * kDay)});
  }
  const std::string revision = golden_hash(ctx.db);
  ctx.db.run("UPDATE cases SET demand_revision = ? WHERE layer = 'golden'", {revision});
  ctx.db.run("INSERT OR REPLACE INTO meta (key, value) VALUES ('golden_revision', ?)", {revision});
}

}  // namespace

void seed_demo_data(Context& ctx) {
  if (!ctx.db.query_one("SELECT value FROM meta WHERE key = 'seeded'").is_null()) return;
  std::mt19937_64 rng(20261216);
  const std::int64_t now = ctx.clock.now_ms();
  ctx.db.transaction([&] {
    seed_cases(ctx, now);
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
      const std::string cid = case_id(tests[i].case_index);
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

    seed_sessions(ctx, rng(), now);

    // The review queue: judged candidates from older production runs.
    for (std::size_t i = 0; i < 10; ++i) {
      const std::string& trace_id = production[i * 7];
      auto run = ctx.db.query_one("SELECT status FROM runs WHERE trace_id = ?", {trace_id});
      const bool failed = run["status"] == "failed";
      const double score = quick_score(trace_id, failed);
      const char* verdict = score >= 0.8 ? "auto_promote" : score < 0.4 ? "auto_reject" : "needs_human";
      const char* status = i < 7 ? "needs_confirm" : i < 9 ? "rejected" : "promoted";
      ctx.db.run(
          "INSERT INTO promote_tasks (task_id, trace_id, judge_scores, judge_verdict, status, created_at, case_id) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          {random_uuid(), trace_id, store_json({{"content_overall", score}, {"is_badcase", failed || score < 0.4}}),
           std::string(verdict), std::string(status), SimClock::iso(now - static_cast<std::int64_t>(10 - i) * 60 * kMinute),
           i == 9 ? Value(case_id(11)) : Value(nullptr)});
    }

    seed_llm_configs(ctx, now);

    ctx.db.run("INSERT INTO meta (key, value) VALUES ('seeded', ?)", {SimClock::iso(now)});
  });
}

}  // namespace devserver
