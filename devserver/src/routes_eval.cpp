/*
 * Starts evaluations of finished runs, lists them and streams their progress. start stores a row
 * with status running and hands its id to start_evaluation; the stream route reads that row's
 * status together with the log kept under "eval:" and the id. Evaluations that reach done also
 * show up in evaluated_traces.
 */
#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "progress_stream.hpp"
#include "records.hpp"
#include "router.hpp"
#include "routes.hpp"
#include "validate.hpp"
#include "work.hpp"

namespace devserver {

namespace {

// scores and findings are stored as JSON text and parsed here, so the client gets nested values;
// they are null while the columns hold none.
Json eval_json(const Json& row) {
  return {{"eval_id", row["eval_id"]},
          {"trace_id", row["trace_id"]},
          {"status", row["status"]},
          {"created_at", row["created_at"]},
          {"scores", stored_json(row["scores"])},
          {"findings", stored_json(row["findings"])},
          {"report_md", row["report_md"]}};
}

Response start(Context& ctx, const Request& req) {
  Json body = req.json_body();
  std::string trace_id = require_text(body, "trace_id");
  auto run = ctx.db.query_one("SELECT status FROM runs WHERE trace_id = ?", {trace_id});
  if (run.is_null()) not_found("trace");
  // The test names the two unfinished states, so a run with another status can be evaluated
  // however it ended.
  if (run["status"] == "running" || run["status"] == "awaiting_input")
    throw HttpError(409, "trace 仍在运行，结束后才能评估");
  const std::string eval_id = random_uuid();
  // Inserted before start_evaluation, which is told just the id and so depends on the row being
  // there.
  ctx.db.run("INSERT INTO evaluations (eval_id, trace_id, status, created_at) VALUES (?, ?, 'running', ?)",
             {eval_id, trace_id, ctx.clock.now_iso()});
  start_evaluation(ctx, eval_id);
  return Response::json({{"eval_id", eval_id}, {"status", "running"}});
}

Response list(Db& db, const Request& req) {
  const auto limit = query_integer(req, "limit", 50, 1, 500);
  Json sessions = Json::array();
  for (auto& row : db.query("SELECT * FROM evaluations ORDER BY seq DESC LIMIT ?", {limit}))
    sessions.push_back(eval_json(row));
  // total counts the whole table, so it can exceed the number of sessions returned: 80 evaluations
  // with limit 50 give 50 sessions and a total of 80.
  return Response::json(
      {{"sessions", sessions}, {"total", db.query_one("SELECT COUNT(*) AS n FROM evaluations")["n"]}});
}

// One entry per finished evaluation: what an evolution can start from.
Response evaluated_traces(Db& db, const Request& req) {
  const auto limit = query_integer(req, "limit", 100, 1, 500);
  // Shared by the list and the count so both apply the same join and filter. A trace with two
  // finished evaluations appears twice.
  const char* from = " FROM evaluations e JOIN runs r ON r.trace_id = e.trace_id WHERE e.status = 'done'";
  Json traces = Json::array();
  // status here is that of the run, not of the evaluation, which is done for each row.
  for (auto& row : db.query(std::string("SELECT e.eval_id, e.trace_id, e.scores, e.created_at, r.status") + from +
                                " ORDER BY e.seq DESC LIMIT ?",
                            {limit})) {
    // Missing or malformed scores give a null content_overall instead of an error.
    Json scores = stored_json(row["scores"]);
    traces.push_back({{"trace_id", row["trace_id"]},
                      {"eval_id", row["eval_id"]},
                      {"status", row["status"]},
                      {"content_overall", scores.is_object() ? scores.value("content_overall", Json()) : Json()},
                      {"evaluated_at", row["created_at"]}});
  }
  return Response::json({{"traces", traces}, {"total", db.query_one(std::string("SELECT COUNT(*) AS n") + from)["n"]}});
}

}  // namespace

void add_eval_routes(Router& router, Context& ctx) {
  router.add("POST", api("/api/eval-agent/start"), [&ctx](Request& req) { return start(ctx, req); });
  router.add("GET", api("/api/eval-agent/sessions"), [&ctx](Request& req) { return list(ctx.db, req); });
  router.add("GET", api("/api/eval-agent/evaluated-traces"),
             [&ctx](Request& req) { return evaluated_traces(ctx.db, req); });
  router.add("GET", api("/api/eval-agent/sessions/{eval_id}/stream"), [&ctx](Request& req) {
    const auto& id = path_id(req, 0, "评估");
    return progress_stream(ctx, req, "eval:" + id, "SELECT status FROM evaluations WHERE eval_id = ?", id, "评估");
  });
}

}  // namespace devserver
