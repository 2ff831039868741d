#pragma once
// The inner structure of agent versions (agents, prompts, skills, middlewares, orchestration),
// and how an evolution's changes turn one version into the next.

#include "http_types.hpp"

namespace devserver {

Json base_elements();
// Changes are [{agent, kind: "prompt"|"skill", description, path?}], as evolution reports list them.
Json apply_changes(Json elements, const Json& changes, std::int64_t version);

}  // namespace devserver
