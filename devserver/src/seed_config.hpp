#pragma once
// Demo data of the model configuration and agent elements pages.

#include <cstdint>

namespace devserver {

struct Context;

// Four agent versions that together show every case the elements page draws: the production one
// is not the newest, summaries long, short and missing, a long and an empty prompt, a skill that
// failed to load, nameless middlewares, a version without relations and one without a source.
void seed_snapshots(Context& ctx, std::int64_t now);

// Configurations pointing at the server's own models endpoint (see demo_models.hpp): one that
// passes the connectivity test, one with a wrong key and one without a key.
void seed_llm_configs(Context& ctx, std::int64_t now);

}  // namespace devserver
