#pragma once
// The simulated LLM judge: scores a trace from its id and outcome, so the same trace always
// gets the same verdict.

#include <string>

#include "http_types.hpp"

namespace devserver {

struct Judgement {
  Json scores;    // content_overall, content_scores, subagent_scores
  Json findings;  // [{severity (critical, high, medium, low), dimension, finding}]
  std::string report_md;
};

extern const char* const kContentDimensions[5];

Judgement judge_trace(const std::string& trace_id, bool run_failed, const Json& subagents);

// A quick overall score for the promotion scanner.
double quick_score(const std::string& trace_id, bool run_failed);

}  // namespace devserver
