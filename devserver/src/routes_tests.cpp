/*
 * Serves the routes that list, start, retry, stop and delete tests, and names the agent versions a
 * test can run against. Starting and retrying meet in insert_test, which stores a pending row and
 * passes its id to start_test_run. The status decides what is allowed: stopping needs a pending or
 * running test, deleting needs one that is neither, and retrying needs a failed or cancelled one.
 * Stopping also ends the run behind the test and wakes the streams that watch it.
 */
#include <algorithm>

#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "hub.hpp"
#include "records.hpp"
#include "router.hpp"
#include "routes.hpp"
#include "trace_gen.hpp"
#include "validate.hpp"
#include "work.hpp"

namespace devserver {

namespace {

// The values list_tests accepts as a filter. A status newly written to the tests table must be
// added here too, or filtering by it is answered with 400.
const char* const kStatuses[] = {"pending", "running", "done", "failed", "cancelled"};

// version_id is null for a working test, and trace_id is null in a freshly inserted row, so
// clients must treat such members as optional.
Json test_json(const Json& row) {
  return drop_nulls({{"test_id", row["test_id"]},
                     {"case_id", row["case_id"]},
                     {"version_type", row["version_type"]},
                     {"version_id", row["version_id"]},
                     {"status", row["status"]},
                     {"created_at", row["created_at"]},
                     {"trace_id", row["trace_id"]},
                     {"error", row["error"]}});
}

Json load_test(Db& db, const std::string& test_id) {
  auto row = db.query_one("SELECT * FROM tests WHERE test_id = ?", {test_id});
  if (row.is_null()) not_found("测试");
  return row;
}

std::string insert_test(Context& ctx, const std::string& case_id, const std::string& version_type, Value version_id) {
  const std::string test_id = random_uuid();
  ctx.db.run(
      "INSERT INTO tests (test_id, case_id, version_type, version_id, status, created_at) "
      "VALUES (?, ?, ?, ?, 'pending', ?)",
      {test_id, case_id, version_type, std::move(version_id), ctx.clock.now_iso()});
  // start_test_run is told nothing but the id, so the row with the case and version has to be
  // stored by now.
  start_test_run(ctx, test_id);
  return test_id;
}

Response list_tests(Db& db, const Request& req) {
  std::string sql = "SELECT * FROM tests";
  Params params;
  // "全部" (all) and an absent or empty value list every status.
  auto status = req.query_value("status");
  if (status && !status->empty() && *status != "全部" && *status != "all") {
    // Without this check a mistyped status would look like an empty list instead of an error.
    if (std::find(std::begin(kStatuses), std::end(kStatuses), *status) == std::end(kStatuses))
      throw HttpError(400, "未知的测试状态: " + echoed(*status));
    sql += " WHERE status = ?";
    params.emplace_back(*status);
  }
  const auto page = query_integer(req, "page", 1, 1, 1000000);
  const auto page_size = query_integer(req, "page_size", 50, 1, 500);
  // The total has to cover all pages, so the count is taken with the filter alone, before the
  // limit and offset are added to sql and params.
  Params count_params = params;
  const auto total = db.query_one("SELECT COUNT(*) AS n FROM (" + sql + ")", count_params)["n"];
  // seq is unique and grows with each insert, which puts the newest test first and gives rows a
  // fixed order across pages.
  sql += " ORDER BY seq DESC LIMIT ? OFFSET ?";
  params.emplace_back(page_size);
  // Pages count from 1: page 3 with 50 per page skips (3 - 1) * 50 = 100 rows.
  params.emplace_back((page - 1) * page_size);
  Json tests = Json::array();
  for (auto& row : db.query(sql, params)) tests.push_back(test_json(row));
  return Response::json({{"tests", tests}, {"total", total}, {"page", page}, {"page_size", page_size}});
}

Response create_test(Context& ctx, const Request& req) {
  Json body = req.json_body();
  std::string case_id = require_text(body, "case_id");
  std::string version_type = require_text(body, "version_type");
  // Stays null for a working test, even if the body carries a version_id; a snapshot test must
  // name a version that exists.
  Value version_id = nullptr;
  if (version_type == "snapshot") {
    if (!body.contains("version_id") || body["version_id"].is_null())
      throw HttpError(400, "snapshot 测试需要 version_id");
    const auto version = require_integer(body, "version_id");
    if (ctx.db.query_one("SELECT 1 FROM snapshots WHERE version = ?", {version}).is_null())
      throw HttpError(404, "快照版本 v" + std::to_string(version) + " 不存在");
    version_id = version;
  } else if (version_type != "working") {
    throw HttpError(400, "version_type 只能是 working 或 snapshot");
  }
  // The tests table has no foreign keys, so this check and the one for the snapshot are what keep
  // a new test from naming something unknown.
  if (ctx.db.query_one("SELECT 1 FROM cases WHERE case_id = ?", {case_id}).is_null())
    throw HttpError(404, "case " + echoed(case_id) + " 不存在");
  return Response::json({{"test_id", insert_test(ctx, case_id, version_type, version_id)}, {"status", "pending"}});
}

// Repeats a test by inserting a new one with the same case and version. The old row keeps its
// status and error, and the reply carries the new id, which the caller has to follow from here on.
Response retry_test(Context& ctx, const std::string& test_id) {
  Json test = load_test(ctx.db, test_id);
  if (test["status"] != "failed" && test["status"] != "cancelled")
    throw HttpError(409, "只有失败或已取消的测试可以重试");
  // A working test has no version, and reading null as an integer would throw, so null is carried
  // over as null.
  Value version = test["version_id"].is_null() ? Value(nullptr) : Value(test["version_id"].get<std::int64_t>());
  return Response::json({{"test_id", insert_test(ctx, test["case_id"].get<std::string>(),
                                                 test["version_type"].get<std::string>(), version)}});
}

Response stop_test(Context& ctx, const std::string& test_id) {
  // The status check and the update belong in one transaction; otherwise a test that finishes
  // between them would have its result overwritten by "cancelled".
  ctx.db.transaction([&] {
    Json test = load_test(ctx.db, test_id);
    if (test["status"] != "pending" && test["status"] != "running") throw HttpError(409, "测试已结束，无法停止");
    ctx.db.run("UPDATE tests SET status = 'cancelled', error = NULL WHERE test_id = ?", {test_id});
    // A test may be stopped before a run is attached to it, in which case there is nothing further
    // to end.
    if (test["trace_id"].is_string()) {
      auto trace =
          ctx.db.query_one("SELECT status FROM runs WHERE trace_id = ?", {test["trace_id"].get<std::string>()});
      // A run that is already over keeps its own result.
      if (!trace.is_null() && trace["status"] == "running")
        end_run(ctx.db, test["trace_id"].get<std::string>(), "cancelled", "测试已停止", ctx.clock.now_ms());
    }
  });
  // Watchers are notified after the transaction, so a stream that wakes up reads the new status.
  // The channel name must match the one stream_trace listens on.
  auto trace = ctx.db.query_one("SELECT trace_id FROM tests WHERE test_id = ?", {test_id})["trace_id"];
  if (trace.is_string()) ctx.hub.notify("trace:" + trace.get<std::string>());
  return Response::json({{"ok", true}, {"test_id", test_id}, {"status", "cancelled"}});
}

Response delete_test(Context& ctx, const std::string& test_id) {
  Json test = load_test(ctx.db, test_id);
  if (test["status"] == "pending" || test["status"] == "running") throw HttpError(409, "测试仍在运行，请先停止");
  // Removes the test row alone; the run it points to and that run's events stay in their tables.
  ctx.db.run("DELETE FROM tests WHERE test_id = ?", {test_id});
  return Response::json({{"ok", true}});
}

// The working version plus every stored snapshot, newest first.
Response test_agents(Db& db) {
  Json agents = Json::array();
  // The working entry shows the version of the production snapshot, or 0 when no snapshot has that
  // status.
  auto production = db.query_one("SELECT version FROM snapshots WHERE status = 'production'");
  agents.push_back({{"type", "working"},
                    {"version", production.is_null() ? Json(0) : production["version"]},
                    {"label", "working（未固化）"}});
  // Versions are integers, so dump() gives bare digits and version 3 is labelled "v3".
  for (auto& row : db.query("SELECT version, status, change_summary FROM snapshots ORDER BY version DESC"))
    agents.push_back({{"type", "snapshot"},
                      {"version", row["version"]},
                      {"status", row["status"]},
                      {"label", "v" + row["version"].dump()}});
  return Response::json({{"agents", agents}});
}

}  // namespace

void add_test_routes(Router& router, Context& ctx) {
  router.add("GET", api("/api/tests"), [&ctx](Request& req) { return list_tests(ctx.db, req); });
  router.add("POST", api("/api/tests"), [&ctx](Request& req) { return create_test(ctx, req); });
  router.add("GET", api("/api/tests/agents"), [&ctx](Request&) { return test_agents(ctx.db); });
  router.add("POST", api("/api/tests/{test_id}/retry"),
             [&ctx](Request& req) { return retry_test(ctx, path_id(req, 0, "测试")); });
  router.add("POST", api("/api/tests/{test_id}/stop"),
             [&ctx](Request& req) { return stop_test(ctx, path_id(req, 0, "测试")); });
  router.add("DELETE", api("/api/tests/{test_id}"),
             [&ctx](Request& req) { return delete_test(ctx, path_id(req, 0, "测试")); });
}

}  // namespace devserver
