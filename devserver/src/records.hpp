#pragma once
// Turning stored rows into the JSON answers the console reads.

#include <string>

#include "http_types.hpp"

namespace devserver {

// Every console endpoint other than the session ones lives under this prefix.
inline std::string api(const std::string& path) { return "/vantor-api" + path; }

Json drop_nulls(Json object);               // optional members are left out, not sent as null
Json stored_json(const Json& column);       // a TEXT column holding JSON → its value, or null
std::string store_json(const Json& value);  // the inverse, for writing

Json run_summary(const Json& run_row);  // runs row → run summary / trace list item
Json node_json(const Json& node_row);
Json event_json(const Json& event_row);
Json progress_json(const Json& progress_row);  // eval and evolve stream events

}  // namespace devserver
