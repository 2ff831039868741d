/*
 * Serves the HTTP routes that list, create, change, delete, activate and test the rows of
 * llm_configs. Handlers that take a body check its fields before they touch the database, and the
 * stored row is read back for the reply through config_json. Keys are sealed by ctx.box on the way
 * into the table and opened again in test, which hands them to probe_models. Checks that decide a
 * write share a transaction with it in create, update and activate.
 */
#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "llm_probe.hpp"
#include "records.hpp"
#include "router.hpp"
#include "routes.hpp"
#include "validate.hpp"

namespace devserver {

namespace {

// Only what lets the operator recognise the key; the key itself never leaves the server.
Value key_hint(const std::string& key) {
  // A four-character hint of a 7-character key would show more than half of it, so short keys get
  // null; from 8 on, at most half is shown.
  if (key.size() < 8) return nullptr;
  return key.substr(key.size() - 4);
}

Json config_json(const Json& row) {
  // key_sealed shrinks to a yes or no, so not even the sealed text is sent; is_active is stored as
  // 0 or 1 and goes out as a JSON boolean.
  return {{"id", row["id"]},
          {"name", row["name"]},
          {"base_url", row["base_url"]},
          {"model", row["model"]},
          {"is_active", row["is_active"].get<std::int64_t>() != 0},
          {"has_key", row["key_sealed"].is_string()},
          {"key_hint", row["key_hint"]},
          {"created_at", row["created_at"]}};
}

Json load_config(Db& db, std::int64_t id) {
  auto row = db.query_one("SELECT * FROM llm_configs WHERE id = ?", {id});
  // Callers index the returned row without a null check, so an unknown id has to end here.
  if (row.is_null()) not_found("配置");
  return row;
}

std::string require_url(const Json& body) {
  std::string url = require_text(body, "base_url");
  if (!is_http_url(url)) throw HttpError(400, "base_url 必须以 http:// 或 https:// 开头");
  return url;
}

// Equal strings count as unmoved without being parsed. Otherwise an address with no recognisable
// origin counts as moved, so in doubt update asks for the key again.
bool moves_origin(const std::string& from, const std::string& to) {
  if (from == to) return false;
  const auto before = url_origin(from), after = url_origin(to);
  return !before || !after || *before != *after;
}

Json list(Db& db) {
  Json out = Json::array();
  for (auto& row : db.query("SELECT * FROM llm_configs ORDER BY id")) out.push_back(config_json(row));
  return out;
}

Response create(Context& ctx, const Request& req) {
  Json body = req.json_body();
  const std::string name = require_text(body, "name");
  const std::string key = require_text(body, "api_key");
  const std::string url = require_url(body);
  const std::string model = require_text(body, "model");
  // The check and the insert share a transaction so that two creations cannot both find no active
  // row. The check looks for an active row, not for an empty table: once the active configuration
  // is deleted, the next one created becomes active even if others exist.
  const auto id = ctx.db.transaction([&] {
    // The first configuration becomes the active one.
    const bool first = ctx.db.query_one("SELECT 1 FROM llm_configs WHERE is_active = 1").is_null();
    ctx.db.run(
        "INSERT INTO llm_configs (name, base_url, model, key_sealed, key_hint, is_active, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {name, url, model, ctx.box.seal(key), key_hint(key), std::int64_t{first ? 1 : 0}, ctx.clock.now_iso()});
    // Read before the transaction ends, while this insert is still the latest one.
    return ctx.db.last_insert_id();
  });
  return Response::json(config_json(load_config(ctx.db, id)), 201);
}

Response update(Context& ctx, const Request& req, std::int64_t id) {
  Json body = req.json_body();
  const std::string name = require_text(body, "name");
  const std::string url = require_url(body);
  const std::string model = require_text(body, "model");
  auto key = optional_text(body, "api_key");
  // A missing and an empty api_key both mean "keep the stored key", so a client that never saw the
  // key can still save the other fields.
  const bool new_key = key && !key->empty();
  ctx.db.transaction([&] {
    // Loaded inside the transaction, so the origin check compares with the very address that the
    // update replaces.
    const Json row = load_config(ctx.db, id);
    // A stored key goes only to the origin it was typed for: the next connectivity test would
    // send it to whatever the address now names.
    if (!new_key && row["key_sealed"].is_string() && moves_origin(row["base_url"].get<std::string>(), url))
      throw HttpError(400, "base_url 换了协议、主机或端口，需要重新填写 api_key");
    // The key columns are left alone here; the second statement changes key_sealed and key_hint
    // together, so the hint keeps matching the key.
    ctx.db.run("UPDATE llm_configs SET name = ?, base_url = ?, model = ? WHERE id = ?", {name, url, model, id});
    if (new_key)
      ctx.db.run("UPDATE llm_configs SET key_sealed = ?, key_hint = ? WHERE id = ?",
                 {ctx.box.seal(*key), key_hint(*key), id});
  });
  return Response::json(config_json(load_config(ctx.db, id)));
}

Response remove(Context& ctx, std::int64_t id) {
  // Called for its error: deleting an unknown id changes no row and would otherwise be answered
  // with ok.
  load_config(ctx.db, id);
  ctx.db.run("DELETE FROM llm_configs WHERE id = ?", {id});
  return Response::json({{"ok", true}, {"id", id}});
}

Response activate(Context& ctx, std::int64_t id) {
  ctx.db.transaction([&] {
    load_config(ctx.db, id);
    // One statement sets 1 on the chosen row and 0 on the others, so two rows are never left
    // active. Without the load before it, an unknown id would switch all of them off.
    ctx.db.run("UPDATE llm_configs SET is_active = (id = ?)", {id});
  });
  return Response::json(config_json(load_config(ctx.db, id)));
}

Json probe_json(const ProbeResult& r) {
  return {{"ok", r.ok}, {"latency_ms", r.latency_ms}, {"error", r.ok ? Json() : Json(r.error)}};
}

Response test(Context& ctx, const Request& req) {
  Json body = req.json_body();
  // With an id, the address and key both come from the stored row and the other body fields are
  // ignored, so a stored key cannot be sent to an address given in the request.
  if (body.contains("id") && !body["id"].is_null()) {
    Json row = load_config(ctx.db, require_integer(body, "id"));
    // A missing or unreadable key is reported as a failed probe with latency 0, in the same form
    // as a failed connection, not as an HTTP error.
    if (!row["key_sealed"].is_string()) return Response::json(probe_json({false, 0, "该配置没有 API Key"}));
    auto key = ctx.box.open(row["key_sealed"].get<std::string>());
    if (!key) return Response::json(probe_json({false, 0, "无法解密已存储的 API Key（服务器密钥已更换？）"}));
    return Response::json(probe_json(probe_models(row["base_url"].get<std::string>(), *key)));
  }
  const std::string key = require_text(body, "api_key");
  const std::string url = require_url(body);
  // Called for its check alone: the probe takes no model, but a body without one is rejected, as
  // in create.
  require_text(body, "model");
  return Response::json(probe_json(probe_models(url, key)));
}

}  // namespace

void add_llm_routes(Router& router, Context& ctx) {
  // The handlers hold ctx by reference, so it must outlive the router.
  router.add("GET", api("/api/config/llm/list"), [&ctx](Request&) { return Response::json(list(ctx.db)); });
  router.add("POST", api("/api/config/llm"), [&ctx](Request& req) { return create(ctx, req); });
  router.add("POST", api("/api/config/llm/test"), [&ctx](Request& req) { return test(ctx, req); });
  router.add("PUT", api("/api/config/llm/{id}"),
             [&ctx](Request& req) { return update(ctx, req, path_integer(req, 0, "配置")); });
  router.add("DELETE", api("/api/config/llm/{id}"),
             [&ctx](Request& req) { return remove(ctx, path_integer(req, 0, "配置")); });
  router.add("POST", api("/api/config/llm/{id}/activate"),
             [&ctx](Request& req) { return activate(ctx, path_integer(req, 0, "配置")); });
}

}  // namespace devserver
