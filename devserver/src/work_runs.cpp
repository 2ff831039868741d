// Live agent runs: production traffic and test runs.
#include <memory>

#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "hub.hpp"
#include "scheduler.hpp"
#include "trace_gen.hpp"
#include "work.hpp"

namespace devserver {

namespace {

const char* const kTasks[] = {"都市言情·第 3 章续写", "科幻短篇《回声》",     "品牌文案：新茶饮上市",
                              "悬疑长篇·人物小传",    "公众号推文：秋季护肤", "古风短剧剧本·第 2 集",
                              "产品发布会演讲稿",     "童话绘本《月亮邮差》"};
// The repeated first entry makes /v1/agent/run the choice for two of the four possible remainders.
const char* const kEndpoints[] = {"/v1/agent/run", "/v1/agent/run", "/v1/write/chapter", "/v1/write/copy"};

// State carried from one beat to the next. The waiting timer shares ownership of it, so it is
// freed once no further beat is scheduled; next is the index of the beat to apply next.
struct LiveRun {
  RunSpec spec;
  Plan plan;
  std::int64_t start_ms = 0;
  std::size_t next = 0;
  std::function<void(Context&, const LiveRun&)> on_end;
};

// Applies one beat and books a timer for the following one. The status is read from the database
// each time, so another writer can end the run just by changing its row; on_end is then not
// called. The plan must hold at least one beat, because the entry at next is applied before the
// size is compared.
void beat(Context& ctx, std::shared_ptr<LiveRun> run) {
  auto status = ctx.db.query_one("SELECT status FROM runs WHERE trace_id = ?", {run->spec.trace_id});
  // Ended from outside (a stopped test): nothing more to add.
  if (status.is_null() || status["status"] != "running") return;
  apply_beat(ctx.db, run->spec.trace_id, run->plan, run->next, run->start_ms, ctx.clock.now_ms());
  ctx.hub.notify("trace:" + run->spec.trace_id);
  ++run->next;
  // The last beat has been applied: on_end is told, and with no new timer the shared state is
  // released.
  if (run->next == run->plan.beats.size()) {
    if (run->on_end) run->on_end(ctx, *run);
    return;
  }
  // Offsets count from the start of the run, while the scheduler wants a delay from now, so
  // offsets of 1000 and 2500 give a wait of 1500.
  const double gap = run->plan.beats[run->next].offset_ms - run->plan.beats[run->next - 1].offset_ms;
  ctx.scheduler.after(gap, [&ctx, run] { beat(ctx, run); });
}

// Opens the run's row before calling beat, which stops at once if it finds no running row. The
// first beat is applied inside this call without waiting for its own offset, so a caller's open
// transaction covers it too.
void run_live(Context& ctx, RunSpec spec, std::function<void(Context&, const LiveRun&)> on_end) {
  auto run = std::make_shared<LiveRun>();
  run->spec = std::move(spec);
  run->plan = make_plan(run->spec);
  run->start_ms = ctx.clock.now_ms();
  run->on_end = std::move(on_end);
  open_run(ctx.db, run->spec, run->plan, run->start_ms);
  beat(ctx, run);
}

void production_tick(Context& ctx) {
  auto running =
      ctx.db.query_one("SELECT COUNT(*) AS n FROM runs WHERE run_purpose = 'production' AND status = 'running'")["n"]
          .get<std::int64_t>();
  // At most three production runs are started side by side; a tick that finds three running just
  // waits for the next one.
  if (running < 3) {
    RunSpec spec;
    spec.trace_id = random_uuid();
    spec.run_purpose = "production";
    const auto seed = seed_of(spec.trace_id);
    spec.session_name = kTasks[seed % std::size(kTasks)];
    // Dividing by 7 first loosens the endpoint from the title. As 4 divides 8, plain remainders
    // would tie every title to one endpoint. A seed of 30 picks title 6 (30 % 8) and endpoint 0
    // (30 / 7 = 4, 4 % 4).
    spec.endpoint = kEndpoints[(seed / 7) % std::size(kEndpoints)];
    spec.seed = seed;
    spec.fail_chance = 0.15;
    spec.pace = 3.0;
    run_live(ctx, std::move(spec), nullptr);
  }
  ctx.scheduler.after(45000, [&ctx] { production_tick(ctx); });
}

}  // namespace

// Equal text gives an equal seed within one process, but the standard does not promise the same
// std::hash value in another run or with another library, so seeds should not be stored and
// compared later.
std::uint64_t seed_of(const std::string& text) { return std::hash<std::string>{}(text); }

void start_production_traffic(Context& ctx) {
  ctx.scheduler.after(2000, [&ctx] { production_tick(ctx); });
}

void start_test_run(Context& ctx, const std::string& test_id) {
  // A test waits briefly in "pending" before its run starts.
  ctx.scheduler.after(1500, [&ctx, test_id] {
    // Read and claim in one transaction: a stop written between the two would be overwritten.
    ctx.db.transaction([&] {
      auto test = ctx.db.query_one("SELECT * FROM tests WHERE test_id = ? AND status = 'pending'", {test_id});
      // Leaves the transaction callback without writing, so a stopped test gets no run.
      if (test.is_null()) return;  // stopped or deleted meanwhile
      RunSpec spec;
      spec.trace_id = random_uuid();
      spec.run_purpose = "test";
      spec.case_id = test["case_id"].get<std::string>();
      auto title = ctx.db.query_one("SELECT title FROM cases WHERE case_id = ?", {spec.case_id});
      // A case whose row is gone still runs; the session name then carries just its id.
      spec.session_name = "测试 " + spec.case_id + (title.is_null() ? "" : " · " + title["title"].get<std::string>());
      spec.endpoint = "/v1/tests/run";
      spec.seed = seed_of(test_id);
      spec.fail_chance = 0.25;
      // Must come before run_live: the first beat is applied within that call, and a plan of a
      // single beat would reach the callback at once, whose update needs the status to be running
      // already.
      ctx.db.run("UPDATE tests SET status = 'running', trace_id = ? WHERE test_id = ? AND status = 'pending'",
                 {spec.trace_id, test_id});
      // The status condition keeps a result from overwriting a test that was stopped while its run
      // was finishing. The error column is set to NULL on success.
      run_live(ctx, spec, [test_id](Context& c, const LiveRun& run) {
        c.db.run("UPDATE tests SET status = ?, error = ? WHERE test_id = ? AND status = 'running'",
                 {std::string(run.plan.failed ? "failed" : "done"),
                  run.plan.failed ? Value(run.plan.error) : Value(nullptr), test_id});
      });
    });
  });
}

// Numbers entries separately for each owner, starting at 1: if the owner's highest seq is 4, the
// new row gets 5. The number is computed inside the INSERT, so callers need not read it first. An
// empty message or tool is stored as NULL.
void append_progress(Db& db, const std::string& owner, const std::string& type, const std::string& message,
                     const std::string& tool, std::int64_t at_ms) {
  auto opt = [](const std::string& s) { return s.empty() ? Value(nullptr) : Value(s); };
  db.run(
      "INSERT INTO progress (owner, seq, type, message, tool, at) "
      "VALUES (?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM progress WHERE owner = ?), ?, ?, ?, ?)",
      {owner, owner, type, opt(message), opt(tool), SimClock::iso(at_ms)});
}

bool has_active_model(Db& db) { return !db.query_one("SELECT 1 FROM llm_configs WHERE is_active = 1").is_null(); }

// Closes work whose timers died with the previous process. Call it at startup before any new work
// begins, because it cannot tell a live run from an abandoned one and would fail both. The single
// transaction keeps runs, tests, evaluations and sessions from being left half recovered.
void recover_interrupted_work(Context& ctx) {
  const auto now = ctx.clock.now_ms();
  ctx.db.transaction([&] {
    for (auto& row : ctx.db.query("SELECT trace_id FROM runs WHERE status IN ('running', 'awaiting_input')"))
      end_run(ctx.db, row["trace_id"].get<std::string>(), "failed", "服务重启，运行中断", now);
    ctx.db.run(
        "UPDATE tests SET status = 'failed', error = '服务重启，测试中断' WHERE status IN ('pending', 'running')");
    for (auto& row : ctx.db.query("SELECT eval_id FROM evaluations WHERE status = 'running'")) {
      // The error entry goes under the owner key "eval:" plus the id; evolve sessions below use
      // "evolve:", so equal ids in the two tables do not share a sequence.
      append_progress(ctx.db, "eval:" + row["eval_id"].get<std::string>(), "error", "服务重启，评估中断", "", now);
      ctx.db.run("UPDATE evaluations SET status = 'failed' WHERE eval_id = ?", {row["eval_id"].get<std::string>()});
    }
    for (auto& row : ctx.db.query("SELECT session_id FROM evolve_sessions WHERE status = 'running'")) {
      append_progress(ctx.db, "evolve:" + row["session_id"].get<std::string>(), "error", "服务重启，进化中断", "", now);
      ctx.db.run("UPDATE evolve_sessions SET status = 'failed', phase = '中断' WHERE session_id = ?",
                 {row["session_id"].get<std::string>()});
    }
  });
}

}  // namespace devserver
