/*
 * Answers requests about the case collection and the tasks that propose traces for it. Cases sit
 * in a growing or a golden layer: decide puts the trace of an accepted task into a growing case,
 * new or existing, and promote moves a growing case to golden. promote also stores a hash of the
 * golden layer under golden_revision in meta, which the golden_revision handler compares with a
 * fresh hash. The two writing handlers check the stored state and update it inside one
 * transaction, and report a refusal by throwing HttpError.
 */
#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "dataset.hpp"
#include "db.hpp"
#include "records.hpp"
#include "router.hpp"
#include "routes.hpp"
#include "validate.hpp"

namespace devserver {

namespace {

// has_reference stands in for the text itself, which get_case adds; a null or empty reference_md
// gives false. The other columns are passed on with their nulls.
Json case_json(const Json& row) {
  return {{"case_id", row["case_id"]},
          {"title", row["title"]},
          {"layer", row["layer"]},
          {"demand_revision", row["demand_revision"]},
          {"source_trace_id", row["source_trace_id"]},
          {"has_reference", row["reference_md"].is_string() && !row["reference_md"].get<std::string>().empty()},
          {"promoted_at", row["promoted_at"]},
          {"created_by", row["created_by"]},
          {"status", row["status"]}};
}

// A missing or empty parameter means no filter; a value other than the two layers is refused
// rather than giving an empty list.
std::optional<std::string> layer_filter(const Request& req) {
  auto layer = req.query_value("layer");
  if (!layer || layer->empty()) return std::nullopt;
  if (*layer != "golden" && *layer != "growing") throw HttpError(400, "layer 只能是 golden 或 growing");
  return layer;
}

Response list_cases(Db& db, const Request& req) {
  auto layer = layer_filter(req);
  // The clause and its parameter are added under the same condition, so the number of placeholders
  // matches params.
  std::string where = layer ? " WHERE layer = ?" : "";
  Params params;
  if (layer) params.emplace_back(*layer);
  Json cases = Json::array();
  for (auto& row : db.query("SELECT * FROM cases" + where + " ORDER BY seq", params)) cases.push_back(case_json(row));
  return Response::json({{"cases", cases}, {"total", cases.size()}});
}

Response get_case(Db& db, const Request& req, const std::string& case_id) {
  auto layer = layer_filter(req);
  auto row = db.query_one("SELECT * FROM cases WHERE case_id = ?", {case_id});
  // A case in another layer than the one asked for is answered like a missing one.
  if (row.is_null() || (layer && row["layer"] != *layer)) not_found("case");
  Json out = case_json(row);
  out["demand_md"] = row["demand_md"];
  out["reference_md"] = row["reference_md"];
  return Response::json(out);
}

Response promote(Context& ctx, const std::string& case_id) {
  auto revision = ctx.db.transaction([&] {
    auto row = ctx.db.query_one("SELECT layer FROM cases WHERE case_id = ?", {case_id});
    if (row.is_null()) not_found("case");
    if (row["layer"] == "golden") throw HttpError(409, "case " + echoed(case_id) + " 已在 golden 层");
    if (row["layer"] != "growing") throw HttpError(409, "只有 growing 层的 case 可以升级到 golden");
    ctx.db.run("UPDATE cases SET layer = 'golden', status = 'frozen', promoted_at = ? WHERE case_id = ?",
               {ctx.clock.now_iso(), case_id});
    // Taken after the UPDATE so the hash covers the newly golden case. demand_revision is written
    // later, and golden_revision hashes the layer again to compare, so golden_hash must not depend
    // on that column or intact would turn false.
    std::string next = golden_hash(ctx.db);
    ctx.db.run("UPDATE cases SET demand_revision = ? WHERE case_id = ?", {next, case_id});
    ctx.db.run("INSERT OR REPLACE INTO meta (key, value) VALUES ('golden_revision', ?)", {next});
    return next;
  });
  return Response::json({{"demand_revision", revision}, {"case_id", case_id}});
}

// `locked` is whatever the store says; `intact` is worked out from the stored cases each time, so
// a golden case changed behind the promotion gate shows at once. An empty golden layer that never
// had a revision has nothing to be tampered with.
Response golden_revision(Db& db) {
  auto stored = db.query_one("SELECT value FROM meta WHERE key = 'golden_revision'");
  Json revision = stored.is_null() ? Json() : stored["value"];
  auto locked = db.query_one("SELECT value FROM meta WHERE key = 'golden_locked'");
  const auto count = db.query_one("SELECT COUNT(*) AS n FROM cases WHERE layer = 'golden'")["n"].get<std::int64_t>();
  // Golden cases without a stored revision do not count as intact: with revision null and a count
  // of 3 this is false.
  const bool intact = revision.is_string() ? revision.get<std::string>() == golden_hash(db) : count == 0;
  return Response::json({{"revision", revision},
                         {"locked", !locked.is_null() && locked["value"] == "1"},
                         {"intact", intact},
                         {"case_count", count}});
}

Json task_json(const Json& row) {
  return {{"task_id", row["task_id"]},
          {"trace_id", row["trace_id"]},
          {"judge_scores", stored_json(row["judge_scores"])},
          {"judge_verdict", row["judge_verdict"]},
          {"status", row["status"]},
          {"created_at", row["created_at"]},
          {"case_id", row["case_id"]}};
}

Response list_tasks(Db& db, const Request& req) {
  std::string where;
  Params params;
  auto status = req.query_value("status");
  // Both words for all switch the filter off; another status goes to the query as it is, so an
  // unknown one gives an empty list.
  if (status && !status->empty() && *status != "全部" && *status != "all") {
    where = " WHERE status = ?";
    params.emplace_back(*status);
  }
  const auto page = query_integer(req, "page", 1, 1, 1000000);
  const auto page_size = query_integer(req, "page_size", 50, 1, 500);
  // Counted before the paging values are appended, because this statement has no placeholders for
  // them.
  const auto total = db.query_one("SELECT COUNT(*) AS n FROM promote_tasks" + where, params)["n"];
  params.emplace_back(page_size);
  // Page 3 with a page size of 50 skips (3 - 1) * 50 = 100 rows. The order of the two appends
  // follows LIMIT ? OFFSET ?.
  params.emplace_back((page - 1) * page_size);
  Json tasks = Json::array();
  for (auto& row : db.query("SELECT * FROM promote_tasks" + where + " ORDER BY seq DESC LIMIT ? OFFSET ?", params))
    tasks.push_back(task_json(row));
  return Response::json({{"tasks", tasks}, {"total", total}, {"page", page}, {"page_size", page_size}});
}

// Without an explicit reference text, the editor's final text is taken from the trace's
// user_edit events when there are any.
Value reference_for(Db& db, const std::optional<std::string>& given, const std::string& trace_id) {
  // Text of nothing but whitespace counts as not given.
  if (given && given->find_first_not_of(" \t\r\n") != std::string::npos) return *given;
  auto edit = db.query_one(
      "SELECT message FROM events WHERE trace_id = ? AND type = 'user_edit' ORDER BY sequence DESC", {trace_id});
  // Null tells decide that there is no text: an existing case then keeps its reference, and a new
  // one is stored without.
  if (edit.is_null() || !edit["message"].is_string()) return nullptr;
  return "（从 trace 的 user_edit 事件提取）\n\n" + edit["message"].get<std::string>();
}

std::string next_case_id(Db& db) {
  // COALESCE makes an empty table start at 1, giving case-001; numbers above 999 just get longer,
  // as in case-1000. The loop moves on while the id is taken, since an id need not match its row's
  // seq.
  auto n = db.query_one("SELECT COALESCE(MAX(seq), 0) + 1 AS n FROM cases")["n"].get<std::int64_t>();
  for (;; ++n) {
    char id[32];
    std::snprintf(id, sizeof id, "case-%03lld", static_cast<long long>(n));
    if (db.query_one("SELECT 1 FROM cases WHERE case_id = ?", {std::string(id)}).is_null()) return id;
  }
}

Response decide(Context& ctx, const Request& req, const std::string& task_id) {
  Json body = req.json_body();
  const std::string decision = require_text(body, "decision");
  if (decision != "accept" && decision != "reject") throw HttpError(400, "decision 只能是 accept 或 reject");
  // With a target_case_id, new_case_title and demand_md are not used; an empty target counts as
  // none and leads to a new case.
  auto target = optional_text(body, "target_case_id");
  auto title = optional_text(body, "new_case_title");
  auto demand = optional_text(body, "demand_md");
  auto reference = optional_text(body, "reference_output");
  return ctx.db.transaction([&] {
    auto task = ctx.db.query_one("SELECT * FROM promote_tasks WHERE task_id = ?", {task_id});
    if (task.is_null()) not_found("任务");
    // Both decisions move the task out of needs_confirm, so a second decision on it gets 409.
    if (task["status"] != "needs_confirm") throw HttpError(409, "任务不在待确认状态");
    if (decision == "reject") {
      ctx.db.run("UPDATE promote_tasks SET status = 'rejected' WHERE task_id = ?", {task_id});
      return Response::json({{"task_id", task_id}, {"status", "rejected"}});
    }
    const std::string trace_id = task["trace_id"].get<std::string>();
    std::string case_id;
    if (target && !target->empty()) {
      auto row = ctx.db.query_one("SELECT layer FROM cases WHERE case_id = ?", {*target});
      if (row.is_null()) throw HttpError(404, "目标 case " + echoed(*target) + " 不存在");
      if (row["layer"] != "growing") throw HttpError(409, "只能收入 growing 层的 case");
      case_id = *target;
      Value ref = reference_for(ctx.db, reference, trace_id);
      if (!std::holds_alternative<std::nullptr_t>(ref))
        ctx.db.run("UPDATE cases SET reference_md = ? WHERE case_id = ?", {ref, case_id});
      // COALESCE keeps the first source trace: a case that already has one is not relinked.
      ctx.db.run("UPDATE cases SET source_trace_id = COALESCE(source_trace_id, ?) WHERE case_id = ?",
                 {trace_id, case_id});
    } else {
      if (!title || title->find_first_not_of(" \t\r\n") == std::string::npos)
        throw HttpError(400, "需要 target_case_id 或 new_case_title");
      case_id = next_case_id(ctx.db);
      auto user = ctx.db.query_one("SELECT username FROM users WHERE user_id = ?", {req.user_id});
      const std::string now = ctx.clock.now_iso();
      // The new case starts in the growing layer, so it still needs promote to become golden. A
      // user row that cannot be found falls back to the name executor.
      ctx.db.run(
          "INSERT INTO cases (case_id, layer, title, demand_md, reference_md, source_trace_id, promoted_at, "
          "created_by, "
          "status, created_at) VALUES (?, 'growing', ?, ?, ?, ?, ?, ?, 'active', ?)",
          {case_id, *title, demand.value_or(""), reference_for(ctx.db, reference, trace_id), trace_id, now,
           user.is_null() ? std::string("executor") : user["username"].get<std::string>(), now});
    }
    // Runs for both ways of accepting, so the task records which case took its trace.
    ctx.db.run("UPDATE promote_tasks SET status = 'promoted', case_id = ? WHERE task_id = ?", {case_id, task_id});
    return Response::json({{"task_id", task_id}, {"status", "promoted"}, {"case_id", case_id}});
  });
}

}  // namespace

void add_dataset_routes(Router& router, Context& ctx) {
  router.add("GET", api("/api/dataset/cases"), [&ctx](Request& req) { return list_cases(ctx.db, req); });
  router.add("GET", api("/api/dataset/golden-revision"), [&ctx](Request&) { return golden_revision(ctx.db); });
  router.add("GET", api("/api/dataset/cases/{case_id}"),
             [&ctx](Request& req) { return get_case(ctx.db, req, path_id(req, 0, "case")); });
  router.add("POST", api("/api/dataset/cases/{case_id}/promote"), [&ctx](Request& req) {
    const auto& id = path_id(req, 0, "case");
    req.json_body();  // the page sends an empty object; anything that is not one is refused
    return promote(ctx, id);
  });
  router.add("GET", api("/api/promote/tasks"), [&ctx](Request& req) { return list_tasks(ctx.db, req); });
  router.add("POST", api("/api/promote/tasks/{task_id}/decide"),
             [&ctx](Request& req) { return decide(ctx, req, path_id(req, 0, "任务")); });
}

}  // namespace devserver
