#include "seed_sessions.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "judge.hpp"
#include "records.hpp"
#include "work.hpp"

namespace devserver {

namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
// The running entries step slowly, so that a demo shows them running for several minutes.
constexpr double kSlowPace = 20;

const char* const kSeverities[] = {"critical", "high", "medium", "low"};

struct FinishedRun {
  std::string trace_id;
  std::int64_t ended_ms = 0;
  double overall = 0;                // the judge's content score of the run
  std::set<std::string> severities;  // of the judge's findings on it
};

// Finished production runs, newest first, with what the judge makes of them.
std::vector<FinishedRun> finished_runs(Db& db) {
  std::vector<FinishedRun> runs;
  for (auto& row :
       db.query("SELECT trace_id, status, ended_at FROM runs WHERE run_purpose = 'production' "
                "AND status IN ('done', 'failed') AND ended_at IS NOT NULL ORDER BY ended_at DESC, trace_id")) {
    FinishedRun run;
    run.trace_id = row["trace_id"].get<std::string>();
    run.ended_ms = SimClock::parse_iso(row["ended_at"].get<std::string>());
    Judgement j = judge_trace(run.trace_id, row["status"] == "failed", Json::array());
    run.overall = j.scores["content_overall"].get<double>();
    for (const auto& f : j.findings) run.severities.insert(f["severity"].get<std::string>());
    runs.push_back(std::move(run));
  }
  return runs;
}

// Hands out each run once.
class RunPicker {
 public:
  explicit RunPicker(std::vector<FinishedRun> runs) : runs_(std::move(runs)) {}

  // The newest unused run that ended before `before_ms` and `fits`; when none ended that early,
  // the oldest one that fits. Null when no run fits at all.
  const FinishedRun* pick(std::int64_t before_ms, const std::function<bool(const FinishedRun&)>& fits) {
    const FinishedRun* found = nullptr;
    for (const auto& run : runs_) {
      if (used_.count(run.trace_id) || !fits(run)) continue;
      found = &run;
      if (run.ended_ms < before_ms) break;
    }
    if (found) used_.insert(found->trace_id);
    return found;
  }

 private:
  std::vector<FinishedRun> runs_;
  std::set<std::string> used_;
};

const auto with_findings = [](const FinishedRun& r) { return !r.severities.empty(); };
const auto without_findings = [](const FinishedRun& r) { return r.severities.empty(); };
const auto any_run = [](const FinishedRun&) { return true; };

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// One record of the history, written in the order of `at` so that the lists' newest-first order
// (by insertion) is also the order of the creation times.
struct Entry {
  std::int64_t at;
  std::function<void()> write;
};

class SessionSeeder {
 public:
  SessionSeeder(Context& ctx, std::uint64_t seed, std::int64_t now) : ctx_(ctx), gen_(seed), now_(now) {}

  std::string new_id() { return uuid_from(gen_(), gen_()); }

  // A finished evaluation of `run` a while after the run ended; returns its id.
  std::string evaluation(const FinishedRun& run, std::string failure = "") {
    const std::string id = new_id();
    const std::int64_t at = std::min(run.ended_ms + 15 * kMinute, now_ - 5 * kMinute);
    entries_.push_back({at, [this, id, trace = run.trace_id, at, failure] {
                          insert_evaluation(id, trace, at);
                          replay_evaluation(ctx_, id, {at, nullptr, failure});
                        }});
    eval_times_[id] = at;
    return id;
  }

  // An evolution from evaluation `eval_id` of `run`, ending as `status`. Its id is drawn until the
  // candidate score moves the way `sign` asks (+1 up, -1 down, 0 either).
  void evolution(const FinishedRun& run, const std::string& eval_id, const std::string& status, int sign,
                 std::int64_t snapshot_version = 0, std::string failure = "") {
    std::string id = new_id();
    for (int i = 0; i < 64 && sign != 0; ++i, id = new_id()) {
      const double delta = round2(evolve_candidate_score(id, run.overall) - run.overall);
      if (sign > 0 ? delta > 0 : delta < 0) break;
    }
    const std::int64_t at = std::min(eval_times_[eval_id] + 30 * kMinute, now_ - 2 * kMinute);
    entries_.push_back(
        {at, [=, this] {
           insert_evolution(id, run.trace_id, eval_id, at);
           replay_evolution(ctx_, id, {at, [this] { return new_id(); }, failure});
           if (status == "published")
             ctx_.db.run(
                 "UPDATE evolve_sessions SET status = 'published', phase = '已发布', snapshot_version = ? "
                 "WHERE session_id = ?",
                 {snapshot_version, id});
           if (status == "discarded")
             ctx_.db.run("UPDATE evolve_sessions SET status = 'discarded', phase = '已丢弃' WHERE session_id = ?",
                         {id});
         }});
  }

  // The entries that are still at work when the server starts: they go on live.
  void running(const FinishedRun& eval_run, const FinishedRun& evolve_run, const std::string& evolve_eval_id) {
    entries_.push_back(
        {now_, [this, eval_trace = eval_run.trace_id, evolve_trace = evolve_run.trace_id, evolve_eval_id] {
           const std::string eval_id = new_id();
           insert_evaluation(eval_id, eval_trace, now_);
           start_evaluation(ctx_, eval_id, kSlowPace);
           const std::string session_id = new_id();
           insert_evolution(session_id, evolve_trace, evolve_eval_id, now_);
           start_evolution(ctx_, session_id, kSlowPace);
         }});
  }

  void write() {
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.at < b.at; });
    for (const auto& entry : entries_) entry.write();
  }

 private:
  void insert_evaluation(const std::string& id, const std::string& trace_id, std::int64_t at) {
    ctx_.db.run("INSERT INTO evaluations (eval_id, trace_id, status, created_at) VALUES (?, ?, 'running', ?)",
                {id, trace_id, SimClock::iso(at)});
  }

  void insert_evolution(const std::string& id, const std::string& trace_id, const std::string& eval_id,
                        std::int64_t at) {
    ctx_.db.run(
        "INSERT INTO evolve_sessions (session_id, trace_id, eval_id, status, phase, created_at) "
        "VALUES (?, ?, ?, 'running', '准备中', ?)",
        {id, trace_id, eval_id, SimClock::iso(at)});
  }

  Context& ctx_;
  std::mt19937_64 gen_;
  std::int64_t now_;
  std::vector<Entry> entries_;
  std::map<std::string, std::int64_t> eval_times_;
};

}  // namespace

void seed_sessions(Context& ctx, std::uint64_t seed, std::int64_t now) {
  RunPicker runs(finished_runs(ctx.db));
  SessionSeeder seeder(ctx, seed, now);
  std::set<std::string> severities;
  auto evaluated = [&](const FinishedRun* run) {
    if (run) severities.insert(run->severities.begin(), run->severities.end());
    return run;
  };

  // The published session produced the version now in production, so it came before that version.
  auto production = ctx.db.query_one(
      "SELECT version, created_at FROM snapshots ORDER BY status = 'production' DESC, version DESC LIMIT 1");
  if (!production.is_null()) {
    const std::int64_t released = SimClock::parse_iso(production["created_at"].get<std::string>());
    if (const auto* run = evaluated(runs.pick(released - 3 * kHour, with_findings)))
      seeder.evolution(*run, seeder.evaluation(*run), "published", +1, production["version"].get<std::int64_t>());
  }
  if (const auto* run = evaluated(runs.pick(now - 30 * kHour, with_findings)))
    seeder.evolution(*run, seeder.evaluation(*run), "discarded", -1);
  // An evaluation without findings leaves an evolution nothing to improve: it ends "done".
  if (const auto* run = evaluated(runs.pick(now - 20 * kHour, without_findings)))
    seeder.evolution(*run, seeder.evaluation(*run), "done", 0);
  if (const auto* run = evaluated(runs.pick(now - 10 * kHour, with_findings)))
    seeder.evolution(*run, seeder.evaluation(*run), "failed", 0, 0, "进化 Agent 调用模型失败：请求超时（300 s）");
  if (const auto* run = runs.pick(now - 6 * kHour, any_run))
    seeder.evaluation(*run, "judge 调用失败：HTTP 503 Service Unavailable");
  const FinishedRun* reviewed = evaluated(runs.pick(now - 3 * kHour, with_findings));
  std::string reviewed_eval;
  if (reviewed) {
    reviewed_eval = seeder.evaluation(*reviewed);
    seeder.evolution(*reviewed, reviewed_eval, "pending_review", +1);
  }
  // Findings of every severity appear somewhere in the history.
  for (const char* severity : kSeverities)
    if (!severities.count(severity))
      if (const auto* run =
              evaluated(runs.pick(now, [severity](const FinishedRun& r) { return r.severities.count(severity) > 0; })))
        seeder.evaluation(*run);
  if (reviewed)
    if (const auto* run = runs.pick(now, any_run)) seeder.running(*run, *reviewed, reviewed_eval);
  seeder.write();
}

}  // namespace devserver
