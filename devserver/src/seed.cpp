/*
 * Fills a new database with demo data in one transaction, guarded by a marker row in the meta
 * table. Agent versions go in first, then production runs, then tests with runs of their own. The
 * evaluation and evolution history is built from the runs and versions already stored, and the
 * dataset takes its traces from the ids collected here, so those steps must follow. One random
 * generator feeds the runs and the session history.
 */
#include "seed.hpp"

#include <random>

#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "seed_config.hpp"
#include "seed_dataset.hpp"
#include "seed_sessions.hpp"
#include "trace_gen.hpp"

namespace devserver {

namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

const char* const kSessionNames[] = {
    "都市言情·第 3 章续写", "科幻短篇《回声》", "品牌文案：新茶饮上市", "悬疑长篇·人物小传", "公众号推文：秋季护肤",
    "古风短剧剧本·第 2 集", "产品发布会演讲稿", "童话绘本《月亮邮差》", "职场小说·第 5 章",  "历史小说·汴京夜市"};

std::string record(Db& db, std::mt19937_64& rng, const char* purpose, std::int64_t start_ms, double fail_chance,
                   const std::string& name, const std::string& case_id = "") {
  RunSpec spec;
  spec.trace_id = uuid_from(rng(), rng());
  spec.run_purpose = purpose;
  spec.session_name = name;
  spec.endpoint = std::string(purpose) == "production" ? "/v1/agent/run" : "/v1/tests/run";
  spec.case_id = case_id;
  // The run's plan is drawn from this seed by a generator of its own, so a long or failing run
  // takes no more draws from the shared one than a short run.
  spec.seed = rng();
  spec.fail_chance = fail_chance;
  record_run(db, spec, start_ms);
  return spec.trace_id;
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
      // Starts fall between five days and just over ten minutes before now.
      const std::int64_t start =
          now - 5 * kDay + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(5 * kDay - 10 * kMinute));
      production.push_back(
          record(ctx.db, rng, "production", start, 0.15, kSessionNames[rng() % std::size(kSessionNames)]));
    }

    const struct {
      std::size_t case_index;
      const char* status;
    } tests[] = {{0, "done"}, {1, "failed"}, {2, "done"}, {6, "cancelled"}, {3, "done"}, {8, "failed"}};
    for (std::size_t i = 0; i < std::size(tests); ++i) {
      const std::int64_t at = now - static_cast<std::int64_t>(std::size(tests) - i) * 3 * 60 * kMinute;
      // The id follows from the position alone (index 6 gives "case-007"); seed_dataset writes the
      // case rows later.
      const std::string cid = seeded_case_id(tests[i].case_index);
      const std::string st = tests[i].status;
      Value trace = nullptr, error = nullptr;
      // A cancelled test gets no run, so its trace and error stay null. For the others a fail
      // chance of 1.0 or 0.0 forces the outcome to match the status.
      if (st != "cancelled") {
        const std::string tid = record(ctx.db, rng, "test", at + 2000, st == "failed" ? 1.0 : 0.0, "测试 " + cid, cid);
        trace = tid;
        if (st == "failed")
          error = ctx.db.query_one("SELECT error FROM runs WHERE trace_id = ?", {tid})["error"].get<std::string>();
      }
      // Even entries test the working version and have no version id; i = 1, 3, 5 test snapshots
      // 3, 2, 3.
      ctx.db.run(
          "INSERT INTO tests (test_id, case_id, version_type, version_id, status, created_at, trace_id, error) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          {random_uuid(), cid, std::string(i % 2 ? "snapshot" : "working"),
           i % 2 ? Value(std::int64_t{2 + static_cast<std::int64_t>(i % 4 == 1)}) : Value(nullptr), st,
           SimClock::iso(at), trace, error});
    }

    seed_sessions(ctx, rng(), now);

    seed_dataset(ctx, production, now);

    seed_llm_configs(ctx, now);

    // Written last, so the marker is only reached once every step above has succeeded.
    ctx.db.run("INSERT INTO meta (key, value) VALUES ('seeded', ?)", {SimClock::iso(now)});
  });
}

}  // namespace devserver
