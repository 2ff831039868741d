#pragma once
// The live stream of an evaluation or evolution: its whole log from the start (so a page that
// opens it right after starting misses nothing), then new steps, until the closing event.

#include <string>

#include "http_types.hpp"

namespace devserver {

struct Context;

// `owner` is "eval:<id>" or "evolve:<id>"; `status_sql` reads the owner's status by id.
Response progress_stream(Context& ctx, const Request& req, const std::string& owner, const std::string& status_sql,
                         const std::string& id, const char* what);

}  // namespace devserver
