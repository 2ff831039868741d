#pragma once
// The simulated work of the service: production traffic, test runs, evaluations, evolutions and
// the promotion scanner. Each advances on the Scheduler and notifies the Hub topic its streams
// follow ("trace:<id>", "eval:<id>", "evolve:<id>").

#include <cstdint>
#include <string>

namespace devserver {

struct Context;
class Db;
class Hub;

void start_production_traffic(Context& ctx);
void start_promote_scanner(Context& ctx);
void start_test_run(Context& ctx, const std::string& test_id);
void start_evaluation(Context& ctx, const std::string& eval_id);
void start_evolution(Context& ctx, const std::string& session_id);

// Work that was under way when the server stopped cannot go on: it is marked failed with a
// reason (and its stream gets a closing "error"), queued judging resumes.
void recover_interrupted_work(Context& ctx);

// Appends one event to an evaluation's or evolution's stream log ("eval:<id>", "evolve:<id>").
void append_progress(Db& db, const std::string& owner, const std::string& type, const std::string& message,
                     const std::string& tool, std::int64_t at_ms);

std::uint64_t seed_of(const std::string& text);

}  // namespace devserver
