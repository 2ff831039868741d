#pragma once
// Demo data for a first start: several days of production runs with their traces, tests,
// evaluations, evolution sessions, agent versions, the two dataset layers, promotion tasks and
// model configurations.

namespace devserver {

struct Context;

// Adds the demo data once per database; later starts leave it alone.
void seed_demo_data(Context& ctx);

}  // namespace devserver
