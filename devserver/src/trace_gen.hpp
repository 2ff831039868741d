#pragma once
// Agent runs as the simulation produces them: a plan of beats, each adding one event to the
// trace and possibly opening or closing a node of its call tree. The same plan is replayed at
// once for demo data and beat by beat for live runs.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace devserver {

class Db;

struct RunSpec {
  std::string trace_id;
  std::string run_purpose;  // production, test, evolve_baseline, evolve_candidate
  std::string session_name;
  std::string endpoint;
  std::string case_id;
  std::uint64_t seed = 0;
  double fail_chance = 0.2;
  double pace = 1.0;  // stretches the gaps between beats
};

struct PlanNode {
  int depth;
  std::string kind, label, agent_name, tool_name, model_name;
  double opened_ms;
};

struct PlanEvent {
  std::string type, agent_name, tool_name, error, message;
};

struct Beat {
  double offset_ms;                          // since the run began
  std::optional<int> open;                   // index into Plan::nodes
  std::vector<std::pair<int, bool>> closes;  // node index, failed
  PlanEvent event;
};

struct Plan {
  std::vector<PlanNode> nodes;
  std::vector<Beat> beats;
  bool failed = false;
  std::string error;
  std::string agent_name;
  std::int64_t input_tokens = 0, output_tokens = 0;
};

Plan make_plan(const RunSpec& spec);

// The two reruns of one case an evolution makes, as they tend to differ. The baseline is its run
// with one tool call failing (the agent goes on); the candidate is that run but for the call going
// through, a step dropped, the new skill loaded, one model call slower and another faster.
Plan make_rerun_baseline(const RunSpec& baseline);
Plan make_rerun_candidate(const RunSpec& baseline, const RunSpec& candidate);

// Inserts the run as "running" at start_ms.
void open_run(Db& db, const RunSpec& spec, const Plan& plan, std::int64_t start_ms);
// Applies beat i at at_ms; the last beat ends the run as done or failed.
void apply_beat(Db& db, const std::string& trace_id, const Plan& plan, std::size_t i, std::int64_t start_ms,
                std::int64_t at_ms);
// Ends a run early (stopped test, restart): open nodes are closed, the run gets `status`.
void end_run(Db& db, const std::string& trace_id, const std::string& status, const std::string& error,
             std::int64_t at_ms);
// The whole run at once, as history.
void record_run(Db& db, const RunSpec& spec, std::int64_t start_ms);
void record_plan(Db& db, const RunSpec& spec, const Plan& plan, std::int64_t start_ms);

extern const char* const kMetaAgent;
extern const std::vector<std::string> kSubagents;
extern const char* const kAddedSkill;  // the skill an evolution's candidate adds

}  // namespace devserver
