/*
 * Serves the demo model list and keeps its two settings, the key's digest and the listening
 * origin, as rows of the meta table. Each request reads the digest again, so a newly issued key
 * counts at once and the earlier one stops working. follow_listen_origin has to run before
 * demo_models_base_url, which otherwise returns only the path.
 */
#include "demo_models.hpp"

#include "crypto.hpp"
#include "db.hpp"
#include "router.hpp"

namespace devserver {

namespace {

constexpr const char* kBasePath = "/demo-llm/v1";

// A missing row reads as an empty string, which callers treat as "not set yet".
std::string meta(Db& db, const char* key) {
  auto row = db.query_one("SELECT value FROM meta WHERE key = ?", {std::string(key)});
  return row.is_null() ? std::string() : row["value"].get<std::string>();
}

void set_meta(Db& db, const char* key, const std::string& value) {
  db.run("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", {std::string(key), value});
}

// Both sides are digests of equal length, so comparing them tells nothing about the key.
bool is_demo_key(Db& db, const std::string& authorization) {
  const std::string prefix = "Bearer ";
  if (authorization.rfind(prefix, 0) != 0) return false;
  const std::string stored = meta(db, "demo_key_hash");
  // Until a key has been issued there is no digest, and every request is refused.
  return !stored.empty() && blake2b_hex(authorization.substr(prefix.size())) == stored;
}

}  // namespace

void add_demo_models_routes(Router& router, Db& db) {
  router.add("GET", std::string(kBasePath) + "/models", [&db](Request& req) {
    if (!is_demo_key(db, req.authorization))
      return Response::json(
          {{"error", {{"message", "API Key 无效"}, {"type", "invalid_request_error"}, {"code", "invalid_api_key"}}}},
          401);
    return Response::json(
        {{"object", "list"},
         {"data", Json::array({{{"id", "demo-chat"}, {"object", "model"}, {"owned_by", "vantor-devserver"}},
                               {{"id", "demo-judge"}, {"object", "model"}, {"owned_by", "vantor-devserver"}}})}});
  });
}

void follow_listen_origin(Db& db, const std::string& origin) {
  // Rewriting and recording go together: if only the rewrite were kept, the next change of port
  // would look for the wrong old base.
  db.transaction([&] {
    const std::string before = meta(db, "listen_origin");
    if (!before.empty() && before != origin) {
      const std::string old_base = before + kBasePath;
      // Matches the old base itself or the base followed by a slash, so ".../v1/x" moves but
      // ".../v10" does not. With an old base of 33 characters, substr from 34 keeps just the tail,
      // which is empty for an exact match.
      db.run(
          "UPDATE llm_configs SET base_url = ? || substr(base_url, ?) "
          "WHERE base_url = ? OR substr(base_url, 1, ?) = ?",
          {origin + kBasePath, static_cast<std::int64_t>(old_base.size() + 1), old_base,
           static_cast<std::int64_t>(old_base.size() + 1), old_base + "/"});
    }
    set_meta(db, "listen_origin", origin);
  });
}

std::string demo_models_base_url(Db& db) { return meta(db, "listen_origin") + kBasePath; }

std::string issue_demo_key(Db& db) {
  const std::string key = "sk-demo-" + random_hex(20);
  set_meta(db, "demo_key_hash", blake2b_hex(key));
  return key;
}

}  // namespace devserver
