/*
 * Serves recorded runs as a filtered list, as one run with its nodes and events, and as a live
 * stream of events. The first two read the database and answer at once. The stream hands
 * event_stream a callback that sends what was added since its last pass and returns true when
 * nothing more will follow. Its position lives in a shared counter, and the channel it listens on
 * is "trace:" plus the trace id.
 */
#include "clock.hpp"
#include "context.hpp"
#include "db.hpp"
#include "hub.hpp"
#include "records.hpp"
#include "router.hpp"
#include "routes.hpp"
#include "streams.hpp"
#include "validate.hpp"

namespace devserver {

namespace {

// A run that waits for input can still add events, so a stream stays open for it as for a running
// one.
bool run_goes_on(const std::string& status) { return status == "running" || status == "awaiting_input"; }

Response list_traces(Db& db, const Request& req) {
  // The condition that is always true lets each filter be appended with AND, whichever of them are
  // present.
  std::string sql = "SELECT * FROM runs WHERE 1 = 1";
  Params params;
  // These names go into the SQL text as column names, so they must remain fixed literals; the
  // values from the request are bound as parameters.
  for (const char* filter : {"status", "run_purpose"}) {
    auto value = req.query_value(filter);
    if (!value || value->empty()) continue;
    sql += std::string(" AND ") + filter + " = ?";
    params.emplace_back(*value);
  }
  // trace_id settles the order of runs with the same start time, so that they do not change places
  // between pages.
  sql += " ORDER BY started_at DESC, trace_id LIMIT ? OFFSET ?";
  params.emplace_back(query_integer(req, "limit", 50, 1, 1000));
  params.emplace_back(query_integer(req, "offset", 0, 0, 1000000000));
  Json out = Json::array();
  for (auto& row : db.query(sql, params)) out.push_back(run_summary(row));
  return Response::json(out);
}

Response get_trace(Db& db, const std::string& trace_id) {
  auto run = db.query_one("SELECT * FROM runs WHERE trace_id = ?", {trace_id});
  if (run.is_null()) not_found("trace");
  Json nodes = Json::array(), events = Json::array();
  for (auto& row : db.query("SELECT * FROM nodes WHERE trace_id = ? ORDER BY ord", {trace_id}))
    nodes.push_back(node_json(row));
  for (auto& row : db.query("SELECT * FROM events WHERE trace_id = ? ORDER BY sequence", {trace_id}))
    events.push_back(event_json(row));
  return Response::json({{"trace_id", trace_id}, {"run", run_summary(run)}, {"nodes", nodes}, {"events", events}});
}

// Sends the events added after the stream was opened (or after ?after=N), then "end" once the
// run is over. The closing event carries no `status` member: the page skips events that do.
Response stream_trace(Context& ctx, const Request& req, const std::string& trace_id) {
  auto run = ctx.db.query_one("SELECT event_count FROM runs WHERE trace_id = ?", {trace_id});
  if (run.is_null()) not_found("trace");
  // Shared, because the callback needs its position to last from one pass to the next, after this
  // function has returned. Without ?after, a run with 12 events starts at 12 and the first event
  // sent is number 13.
  auto last = std::make_shared<std::int64_t>(
      query_integer(req, "after", run["event_count"].get<std::int64_t>(), 0, 1000000000));
  Db& db = ctx.db;
  return event_stream(ctx.hub, ctx.clock, "trace:" + trace_id, [&db, trace_id, last](const auto& send) {
    // The status is read before the events. Read the other way round, a run could store its last
    // events and end in between, and "end" would go out without them.
    auto state = db.query_one("SELECT status, error FROM runs WHERE trace_id = ?", {trace_id});
    for (auto& row :
         db.query("SELECT * FROM events WHERE trace_id = ? AND sequence > ? ORDER BY sequence", {trace_id, *last})) {
      // When send reports failure the stream is finished; the position moves on only after an
      // event was sent.
      if (!send(event_json(row))) return true;
      *last = row["sequence"].get<std::int64_t>();
    }
    // The run was deleted while the stream was open.
    if (state.is_null()) {
      send({{"type", "error"}, {"message", "trace 已不存在"}});
      return true;
    }
    if (run_goes_on(state["status"].get<std::string>())) return false;
    send(drop_nulls({{"type", "end"}, {"run_status", state["status"]}, {"error", state["error"]}}));
    return true;
  });
}

}  // namespace

void add_trace_routes(Router& router, Context& ctx) {
  router.add("GET", api("/api/traces"), [&ctx](Request& req) { return list_traces(ctx.db, req); });
  router.add("GET", api("/api/traces/{trace_id}"),
             [&ctx](Request& req) { return get_trace(ctx.db, path_id(req, 0, "trace")); });
  router.add("GET", api("/api/traces/{trace_id}/stream"),
             [&ctx](Request& req) { return stream_trace(ctx, req, path_id(req, 0, "trace")); });
}

}  // namespace devserver
