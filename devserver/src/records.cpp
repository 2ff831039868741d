/*
 * Maps database rows to the JSON objects sent to clients, and JSON values to and from text
 * columns. The row functions read columns with operator[] on a const Json, so the query must have
 * selected each column they name.
 */
#include "records.hpp"

namespace devserver {

// Looks at the top level only; nulls inside nested values stay. erase returns the next iterator,
// so the loop must not advance it again.
Json drop_nulls(Json object) {
  for (auto it = object.begin(); it != object.end();) {
    if (it->is_null())
      it = object.erase(it);
    else
      ++it;
  }
  return object;
}

Json stored_json(const Json& column) {
  if (!column.is_string()) return nullptr;
  // The false turns off exceptions, so malformed text comes back as discarded and is answered as
  // null, the same as a column that is not text.
  Json value = Json::parse(column.get<std::string>(), nullptr, false);
  return value.is_discarded() ? Json() : value;
}

std::string store_json(const Json& value) { return value.dump(); }

Json run_summary(const Json& r) {
  // Both token counts must hold numbers, as get throws on null. With 1200 in and 300 out,
  // total_tokens is 1500.
  Json out = {{"trace_id", r["trace_id"]},
              {"status", r["status"]},
              {"run_purpose", r["run_purpose"]},
              {"agent_name", r["agent_name"]},
              {"session_name", r["session_name"]},
              {"endpoint", r["endpoint"]},
              {"case_id", r["case_id"]},
              {"started_at", r["started_at"]},
              {"ended_at", r["ended_at"]},
              {"duration_ms", r["duration_ms"]},
              {"event_count", r["event_count"]},
              {"input_tokens", r["input_tokens"]},
              {"output_tokens", r["output_tokens"]},
              {"total_tokens", r["input_tokens"].get<std::int64_t>() + r["output_tokens"].get<std::int64_t>()},
              {"error", r["error"]}};
  // duration_ms stays as null while the run goes on; the rest is optional.
  Json dropped = drop_nulls(out);
  dropped["duration_ms"] = r["duration_ms"];
  return dropped;
}

Json node_json(const Json& r) {
  Json out = drop_nulls({{"node_id", r["node_id"]},
                         {"depth", r["depth"]},
                         {"kind", r["kind"]},
                         {"label", r["label"]},
                         {"agent_name", r["agent_name"]},
                         {"tool_name", r["tool_name"]},
                         {"model_name", r["model_name"]},
                         {"status", r["status"]}});
  // Put back after drop_nulls, so a node without a duration carries an explicit null, as in
  // run_summary.
  out["duration_ms"] = r["duration_ms"];
  return out;
}

Json event_json(const Json& r) {
  return drop_nulls({{"sequence", r["sequence"]},
                     {"type", r["type"]},
                     {"agent_name", r["agent_name"]},
                     {"tool_name", r["tool_name"]},
                     {"error", r["error"]},
                     {"message", r["message"]},
                     {"at", r["at"]}});
}

Json progress_json(const Json& r) {
  return drop_nulls(
      {{"type", r["type"]}, {"message", r["message"]}, {"tool", r["tool"]}, {"seq", r["seq"]}, {"at", r["at"]}});
}

}  // namespace devserver
