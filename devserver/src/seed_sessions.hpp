#pragma once
// Demo history of the evaluation and evolution pages: one entry per status, each carried out by
// the same work as a live one (so its log, scores, findings and report are as rich), evaluations
// before the evolutions that start from them, and one evaluation and one evolution still running.

#include <cstdint>

namespace devserver {

struct Context;

// Needs the seeded production runs and agent versions. Identifiers and scores follow from `seed`.
void seed_sessions(Context& ctx, std::uint64_t seed, std::int64_t now_ms);

}  // namespace devserver
