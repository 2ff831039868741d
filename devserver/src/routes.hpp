#pragma once
// Route groups of the console API, one file each.

namespace devserver {

class Router;
struct Context;

void add_stats_routes(Router& router, Context& ctx);
void add_trace_routes(Router& router, Context& ctx);
void add_test_routes(Router& router, Context& ctx);
void add_eval_routes(Router& router, Context& ctx);
void add_evolve_routes(Router& router, Context& ctx);
void add_snapshot_routes(Router& router, Context& ctx);
void add_dataset_routes(Router& router, Context& ctx);
void add_llm_routes(Router& router, Context& ctx);

}  // namespace devserver
