/*
 * Brings the database up to the current table layout and finds the latest time stored in it.
 * migrate runs the scripts that are still due and records the reached version in SQLite's
 * user_version. latest_stored_time searches the tables by column name instead of a fixed list, so
 * tables from later migrations are covered if their time columns are named "at" or end in "_at"
 * and hold text that SimClock can parse.
 */
#include "schema.hpp"

#include <algorithm>

#include "clock.hpp"
#include "db.hpp"

namespace devserver {

namespace {

// Each entry moves the database from version i to i+1; append, never edit.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE users (
  user_id TEXT PRIMARY KEY, username TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL);
CREATE TABLE runs (
  trace_id TEXT PRIMARY KEY, status TEXT NOT NULL, run_purpose TEXT NOT NULL,
  agent_name TEXT NOT NULL, session_name TEXT, endpoint TEXT, case_id TEXT,
  started_at TEXT NOT NULL, ended_at TEXT, duration_ms INTEGER,
  input_tokens INTEGER NOT NULL DEFAULT 0, output_tokens INTEGER NOT NULL DEFAULT 0,
  event_count INTEGER NOT NULL DEFAULT 0, error TEXT, ingested INTEGER NOT NULL DEFAULT 0);
CREATE INDEX runs_started ON runs(started_at);
CREATE TABLE nodes (
  trace_id TEXT NOT NULL REFERENCES runs(trace_id) ON DELETE CASCADE, ord INTEGER NOT NULL,
  node_id TEXT NOT NULL, depth INTEGER NOT NULL, kind TEXT NOT NULL, label TEXT,
  agent_name TEXT, tool_name TEXT, model_name TEXT, duration_ms INTEGER, status TEXT NOT NULL,
  PRIMARY KEY (trace_id, ord));
CREATE TABLE events (
  trace_id TEXT NOT NULL REFERENCES runs(trace_id) ON DELETE CASCADE, sequence INTEGER NOT NULL,
  type TEXT NOT NULL, agent_name TEXT, tool_name TEXT, error TEXT, message TEXT, at TEXT NOT NULL,
  PRIMARY KEY (trace_id, sequence));
CREATE TABLE tests (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, test_id TEXT NOT NULL UNIQUE, case_id TEXT NOT NULL,
  version_type TEXT NOT NULL, version_id INTEGER, status TEXT NOT NULL, created_at TEXT NOT NULL,
  trace_id TEXT, error TEXT);
CREATE TABLE evaluations (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, eval_id TEXT NOT NULL UNIQUE, trace_id TEXT NOT NULL,
  status TEXT NOT NULL, created_at TEXT NOT NULL, scores TEXT, findings TEXT, report_md TEXT);
CREATE TABLE evolve_sessions (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL UNIQUE, trace_id TEXT NOT NULL,
  eval_id TEXT NOT NULL, status TEXT NOT NULL, phase TEXT, created_at TEXT NOT NULL,
  baseline_score REAL, candidate_score REAL, baseline_trace TEXT, candidate_trace TEXT,
  report TEXT, snapshot_version INTEGER);
CREATE TABLE progress (
  owner TEXT NOT NULL, seq INTEGER NOT NULL, type TEXT NOT NULL, message TEXT, tool TEXT,
  at TEXT NOT NULL, PRIMARY KEY (owner, seq));
CREATE TABLE snapshots (
  version INTEGER PRIMARY KEY, status TEXT NOT NULL, change_summary TEXT, created_at TEXT NOT NULL,
  has_source INTEGER NOT NULL, elements TEXT NOT NULL);
CREATE TABLE cases (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, case_id TEXT NOT NULL UNIQUE, layer TEXT NOT NULL,
  title TEXT NOT NULL, demand_md TEXT NOT NULL, reference_md TEXT, demand_revision TEXT,
  source_trace_id TEXT, promoted_at TEXT, created_by TEXT NOT NULL, status TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE promote_tasks (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, task_id TEXT NOT NULL UNIQUE,
  trace_id TEXT NOT NULL UNIQUE, judge_scores TEXT, judge_verdict TEXT, status TEXT NOT NULL,
  created_at TEXT NOT NULL, case_id TEXT);
CREATE TABLE llm_configs (
  id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, base_url TEXT NOT NULL,
  model TEXT NOT NULL, key_sealed TEXT, key_hint TEXT,
  is_active INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
)sql",
};

}  // namespace

void migrate(Db& db) {
  // Scripts and version number belong in one transaction: if they came apart, the next start would
  // run a script again on tables that already exist, or skip one that never ran.
  db.transaction([&] {
    // A new SQLite database reports 0, so it starts with the first entry.
    auto version = db.query_one("PRAGMA user_version")["user_version"].get<std::int64_t>();
    const auto count = static_cast<std::int64_t>(std::size(kMigrations));
    // With one entry, version 0 runs kMigrations[0] and is then set to 1, while version 1 runs
    // nothing. A version above count also runs nothing and keeps its number.
    for (auto v = version; v < count; ++v) db.exec_script(kMigrations[v]);
    if (version < count) db.exec_script("PRAGMA user_version = " + std::to_string(count));
  });
}

std::int64_t latest_stored_time(Db& db) {
  // Table and column names cannot be bound as parameters, so they are quoted and placed in the SQL
  // text.
  const auto quoted = [](const std::string& name) { return "\"" + name + "\""; };
  // Remains 0 when no time is stored.
  std::int64_t latest = 0;
  // The name filter leaves out SQLite's own tables, such as sqlite_sequence, which exists because
  // of the AUTOINCREMENT columns.
  for (auto& table : db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
    const std::string name = table["name"];
    for (auto& column : db.query("SELECT name FROM pragma_table_info(?)", {name})) {
      const std::string col = column["name"];
      // Accepts "at" itself and names with something before "_at", such as created_at.
      if (col != "at" && !(col.size() > 3 && col.ends_with("_at"))) continue;
      // The name alone is not enough: sessions.expires_at fits it but holds integers, which the
      // typeof condition drops. MAX compares the times as text, which finds the latest one as long
      // as the ISO strings share one format.
      auto newest = db.query_one("SELECT MAX(" + quoted(col) + ") AS t FROM " + quoted(name) + " WHERE typeof(" +
                                 quoted(col) + ") = 'text'")["t"];
      // MAX over no matching rows is NULL, so an empty table or a column without text adds
      // nothing.
      if (newest.is_string()) latest = std::max(latest, SimClock::parse_iso(newest.get<std::string>()));
    }
  }
  return latest;
}

}  // namespace devserver
