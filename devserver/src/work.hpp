#pragma once
// The simulated work of the service: production traffic, test runs, evaluations, evolutions and
// the promotion scanner. Each advances on the Scheduler and notifies the Hub topic its streams
// follow ("trace:<id>", "eval:<id>", "evolve:<id>").

#include <cstdint>
#include <functional>
#include <string>

namespace devserver {

struct Context;
class Db;
class Hub;

void start_production_traffic(Context& ctx);
void start_promote_scanner(Context& ctx);
void start_test_run(Context& ctx, const std::string& test_id);
// `pace` stretches the gaps between steps (the demo data's long-running entries).
void start_evaluation(Context& ctx, const std::string& eval_id, double pace = 1.0);
void start_evolution(Context& ctx, const std::string& session_id, double pace = 1.0);

// An evaluation or evolution carried out at once as history (demo data): the same steps, log and
// results as a live one, timed from `start_ms`.
struct Replay {
  std::int64_t start_ms = 0;
  // Identifiers of what the work records on its way (the traces of an evolution's reruns).
  std::function<std::string()> new_id;
  // When set, the work fails with this reason at its first call of the language model.
  std::string failure;
};
// Both return the simulated time at which the work ended.
std::int64_t replay_evaluation(Context& ctx, const std::string& eval_id, const Replay& replay);
std::int64_t replay_evolution(Context& ctx, const std::string& session_id, const Replay& replay);

// The candidate version's content score an evolution session reaches from `baseline`.
double evolve_candidate_score(const std::string& session_id, double baseline);

// Steps that call the language model (the judge, the evolution agent) read the active model
// configuration when they run; without one they fail.
bool has_active_model(Db& db);

// Work that was under way when the server stopped cannot go on: it is marked failed with a
// reason (and its stream gets a closing "error"), queued judging resumes.
void recover_interrupted_work(Context& ctx);

// Appends one event to an evaluation's or evolution's stream log ("eval:<id>", "evolve:<id>").
void append_progress(Db& db, const std::string& owner, const std::string& type, const std::string& message,
                     const std::string& tool, std::int64_t at_ms);

std::uint64_t seed_of(const std::string& text);

}  // namespace devserver
