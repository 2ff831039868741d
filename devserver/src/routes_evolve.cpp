/*
 * Runs the life of an evolution session: start creates it from a trace with a finished evaluation,
 * the stream shows its progress, and publish or discard settles it. Both of these require status
 * pending_review and change it inside a transaction, so a settled session is refused with 409.
 * publish also turns the changes in the session's report into a new production snapshot.
 */
#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "elements.hpp"
#include "progress_stream.hpp"
#include "records.hpp"
#include "router.hpp"
#include "routes.hpp"
#include "validate.hpp"
#include "work.hpp"

namespace devserver {

namespace {

// A null phase is sent as an empty string; the other columns keep their nulls.
Json session_json(const Json& row) {
  return {{"session_id", row["session_id"]},
          {"trace_id", row["trace_id"]},
          {"eval_id", row["eval_id"]},
          {"status", row["status"]},
          {"phase", row["phase"].is_null() ? Json("") : row["phase"]},
          {"created_at", row["created_at"]},
          {"baseline_score", row["baseline_score"]},
          {"candidate_score", row["candidate_score"]},
          {"baseline_trace", row["baseline_trace"]},
          {"candidate_trace", row["candidate_trace"]},
          {"report", stored_json(row["report"])},
          {"snapshot_version", row["snapshot_version"]}};
}

// Throws through not_found for an unknown id, so callers can use the row without a null test.
Json load_session(Db& db, const std::string& id) {
  auto row = db.query_one("SELECT * FROM evolve_sessions WHERE session_id = ?", {id});
  if (row.is_null()) not_found("进化会话");
  return row;
}

Response start(Context& ctx, const Request& req) {
  Json body = req.json_body();
  std::string trace_id = require_text(body, "trace_id");
  if (ctx.db.query_one("SELECT 1 FROM runs WHERE trace_id = ?", {trace_id}).is_null()) not_found("trace");
  // Of several finished evaluations the newest by seq is used, and its id is kept in the session,
  // so a later evaluation does not change what this one started from.
  auto eval = ctx.db.query_one(
      "SELECT eval_id FROM evaluations WHERE trace_id = ? AND status = 'done' ORDER BY seq DESC LIMIT 1", {trace_id});
  if (eval.is_null()) throw HttpError(409, "该 trace 还没有完成的评估，请先评估");
  const std::string session_id = random_uuid();
  // Stored before start_evolution, which is given the session by id.
  ctx.db.run(
      "INSERT INTO evolve_sessions (session_id, trace_id, eval_id, status, phase, created_at) "
      "VALUES (?, ?, ?, 'running', '准备中', ?)",
      {session_id, trace_id, eval["eval_id"].get<std::string>(), ctx.clock.now_iso()});
  start_evolution(ctx, session_id);
  return Response::json({{"session_id", session_id}, {"status", "running"}});
}

Response list(Db& db, const Request& req) {
  const auto limit = query_integer(req, "limit", 50, 1, 500);
  Json sessions = Json::array();
  for (auto& row : db.query("SELECT * FROM evolve_sessions ORDER BY seq DESC LIMIT ?", {limit}))
    sessions.push_back(session_json(row));
  return Response::json(
      {{"sessions", sessions}, {"total", db.query_one("SELECT COUNT(*) AS n FROM evolve_sessions")["n"]}});
}

Response publish(Context& ctx, const std::string& id) {
  const auto version = ctx.db.transaction([&] {
    Json session = load_session(ctx.db, id);
    if (session["status"] != "pending_review") throw HttpError(409, "只有待审查的会话可以发布");
    // A report that is missing or not an object means an empty change list and a null summary; the
    // session is still published.
    Json report = stored_json(session["report"]);
    // The changes go onto what is in production now, which may differ from when the session
    // started. With no production snapshot, base_elements is the starting point.
    auto production = ctx.db.query_one("SELECT elements FROM snapshots WHERE status = 'production'");
    Json base = production.is_null() ? base_elements() : stored_json(production["elements"]);
    // Archived snapshots are counted too, so their numbers are not reused: with versions 1 to 4
    // the next is 5, and an empty table gives 1.
    const auto next =
        ctx.db.query_one("SELECT COALESCE(MAX(version), 0) + 1 AS v FROM snapshots")["v"].get<std::int64_t>();
    Json elements =
        apply_changes(base, report.is_object() ? report.value("changes", Json::array()) : Json::array(), next);
    // Must come before the INSERT: run after it, this would archive the new snapshot as well and
    // leave none in production.
    ctx.db.run("UPDATE snapshots SET status = 'archived' WHERE status = 'production'");
    ctx.db.run(
        "INSERT INTO snapshots (version, status, change_summary, created_at, has_source, elements) "
        "VALUES (?, 'production', ?, ?, 1, ?)",
        {next, report.is_object() ? opt_text(report.value("summary", Json())) : Value(nullptr), ctx.clock.now_iso(),
         store_json(elements)});
    ctx.db.run(
        "UPDATE evolve_sessions SET status = 'published', phase = '已发布', snapshot_version = ? WHERE session_id = ?",
        {next, id});
    return next;
  });
  return Response::json({{"snapshot_version", version}, {"session_id", id}, {"status", "published"}});
}

Response discard(Context& ctx, const std::string& id) {
  // Snapshots are left untouched; the session row stays, marked as discarded.
  ctx.db.transaction([&] {
    Json session = load_session(ctx.db, id);
    if (session["status"] != "pending_review") throw HttpError(409, "只有待审查的会话可以丢弃");
    ctx.db.run("UPDATE evolve_sessions SET status = 'discarded', phase = '已丢弃' WHERE session_id = ?", {id});
  });
  return Response::json({{"ok", true}, {"session_id", id}, {"status", "discarded"}});
}

}  // namespace

void add_evolve_routes(Router& router, Context& ctx) {
  router.add("POST", api("/api/evolve/start"), [&ctx](Request& req) { return start(ctx, req); });
  router.add("GET", api("/api/evolve/sessions"), [&ctx](Request& req) { return list(ctx.db, req); });
  router.add("POST", api("/api/evolve/sessions/{session_id}/publish"),
             [&ctx](Request& req) { return publish(ctx, path_id(req, 0, "进化会话")); });
  router.add("POST", api("/api/evolve/sessions/{session_id}/discard"),
             [&ctx](Request& req) { return discard(ctx, path_id(req, 0, "进化会话")); });
  router.add("GET", api("/api/evolve/sessions/{session_id}/stream"), [&ctx](Request& req) {
    // The owner key must match the one the log rows were written under, here "evolve:" plus the
    // session id.
    const auto& id = path_id(req, 0, "进化会话");
    return progress_stream(ctx, req, "evolve:" + id, "SELECT status FROM evolve_sessions WHERE session_id = ?", id,
                           "进化会话");
  });
}

}  // namespace devserver
