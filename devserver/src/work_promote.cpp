// The background scheduler that proposes finished production traces for the dataset and has
// them judged.
#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "judge.hpp"
#include "records.hpp"
#include "scheduler.hpp"
#include "work.hpp"

namespace devserver {

namespace {

// In milliseconds: 5 * 60 * 1000 gives 300000, or five minutes between the end of one scan and the
// start of the next.
constexpr double kScanEveryMs = 5 * 60 * 1000;

// Looks the task up again when its timer fires, because it may have been decided or removed during
// the wait; then the row is null and nothing is written.
void judge_task(Context& ctx, const std::string& task_id) {
  auto row = ctx.db.query_one(
      "SELECT t.trace_id, r.status FROM promote_tasks t JOIN runs r ON r.trace_id = t.trace_id "
      "WHERE t.task_id = ? AND t.status IN ('pending', 'judging')",
      {task_id});
  if (row.is_null()) return;
  const bool failed = row["status"] == "failed";
  const double score = quick_score(row["trace_id"].get<std::string>(), failed);
  // The bounds are inclusive at the lower end: 0.8 gives auto_promote, 0.4 still gives
  // needs_human, and 0.39 gives auto_reject. A failed run is marked as a bad case whatever its
  // score.
  const char* verdict = score >= 0.8 ? "auto_promote" : score < 0.4 ? "auto_reject" : "needs_human";
  ctx.db.run(
      "UPDATE promote_tasks SET status = 'needs_confirm', judge_scores = ?, judge_verdict = ? WHERE task_id = ?",
      {store_json({{"content_overall", score}, {"is_badcase", failed || score < 0.4}}), std::string(verdict), task_id});
}

// A task stays pending for 3000 ms and judging for another 6000 ms, so its verdict comes after
// about 9000 ms. The callbacks copy task_id because they outlive this call, while ctx is held by
// reference and must outlive them.
void schedule_judging(Context& ctx, const std::string& task_id) {
  ctx.scheduler.after(3000, [&ctx, task_id] {
    // For a task already in judging this matches no row, but the second timer still starts, which
    // is how resumed tasks reach judge_task.
    ctx.db.run("UPDATE promote_tasks SET status = 'judging' WHERE task_id = ? AND status = 'pending'", {task_id});
    ctx.scheduler.after(6000, [&ctx, task_id] { judge_task(ctx, task_id); });
  });
}

void scan(Context& ctx) {
  const auto now = ctx.clock.now_ms();
  // NOT EXISTS keeps a run that has a task from being proposed again. With three new runs, the two
  // that ended last are taken now and the third is left for a later scan.
  for (auto& row :
       ctx.db.query("SELECT trace_id FROM runs r WHERE run_purpose = 'production' AND status IN ('done', 'failed') "
                    "AND NOT EXISTS (SELECT 1 FROM promote_tasks t WHERE t.trace_id = r.trace_id) "
                    "ORDER BY ended_at DESC LIMIT 2")) {
    const std::string task_id = random_uuid();
    ctx.db.run("INSERT INTO promote_tasks (task_id, trace_id, status, created_at) VALUES (?, ?, 'pending', ?)",
               {task_id, row["trace_id"].get<std::string>(), SimClock::iso(now)});
    schedule_judging(ctx, task_id);
  }
  ctx.scheduler.after(kScanEveryMs, [&ctx] { scan(ctx); });
}

}  // namespace

// Timers do not survive a restart, so unfinished tasks get a fresh full wait here. Call it once
// per context, since a second call would start a second chain of scans.
void start_promote_scanner(Context& ctx) {
  for (auto& row : ctx.db.query("SELECT task_id FROM promote_tasks WHERE status IN ('pending', 'judging')"))
    schedule_judging(ctx, row["task_id"].get<std::string>());
  ctx.scheduler.after(30000, [&ctx] { scan(ctx); });
}

}  // namespace devserver
