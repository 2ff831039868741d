/*
 * Runs SQL through a cache of compiled statements on one connection. query and run take the lock,
 * let prepare find or compile the statement and bind the values, then step it to its end, after
 * which the guard resets it for the next use. The cache owns the statements until the destructor
 * finalizes them. The lock is recursive, so these calls also work inside transaction(), which
 * holds it throughout.
 */
#include "db.hpp"

#include <sqlite3.h>

#include <memory>

namespace devserver {

namespace {

using Stmt = std::unique_ptr<sqlite3_stmt, Db::StmtReset>;

}  // namespace

// Statements are prepared once and kept; after each use they are reset for the next.
void Db::StmtReset::operator()(sqlite3_stmt* s) const {
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
}

// Takes no lock itself, so callers must hold mutex_ until the returned guard is gone. Only the
// first statement of the text is compiled; scripts belong in exec_script.
Stmt Db::prepare(const std::string& sql, const Params& params) {
  sqlite3_stmt*& raw = statements_[sql];
  if (!raw && sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    // The lookup above has already inserted a null entry, which must not stay behind for a text
    // that does not compile.
    statements_.erase(sql);
    throw DbError(std::string("prepare: ") + sqlite3_errmsg(db_));
  }
  // The guard exists before the first bind, so a failed bind also resets the statement on the way
  // out.
  Stmt stmt(raw);
  sqlite3* db = db_;
  // SQLite numbers parameters from 1. A surplus value fails as out of range, while a missing one
  // reads as NULL because old bindings were cleared.
  int i = 1;
  for (const Value& v : params) {
    int rc = std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>)
            return sqlite3_bind_null(raw, i);
          else if constexpr (std::is_same_v<T, std::int64_t>)
            return sqlite3_bind_int64(raw, i, x);
          else if constexpr (std::is_same_v<T, double>)
            return sqlite3_bind_double(raw, i, x);
          else
            return sqlite3_bind_text(raw, i, x.data(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
        },
        v);
    if (rc != SQLITE_OK) throw DbError(std::string("bind: ") + sqlite3_errmsg(db));
    ++i;
  }
  return stmt;
}

namespace {

Json column(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(s, i);
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, i);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    default:
      return nullptr;
  }
}

}  // namespace

Db::Db(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // SQLite may hand back a handle even when opening fails, and the destructor does not run after
    // a throw from here.
    sqlite3_close(db_);
    throw DbError("cannot open " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  // Foreign key enforcement is a setting of the connection, not of the file, so it is switched on
  // at each open.
  exec_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Db::~Db() {
  // Statements go first, because sqlite3_close_v2 postpones the real close while some are left.
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  // A clean close checkpoints the WAL into the main file.
  sqlite3_close_v2(db_);
}

void Db::exec_script(const std::string& sql) {
  std::lock_guard lock(mutex_);
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw DbError(msg);
  }
}

std::vector<Json> Db::query(const std::string& sql, const Params& params) {
  std::lock_guard lock(mutex_);
  Stmt stmt = prepare(sql, params);
  std::vector<Json> rows;
  const int n = sqlite3_column_count(stmt.get());
  for (;;) {
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw DbError(std::string("step: ") + sqlite3_errmsg(db_));
    Json row = Json::object();
    for (int i = 0; i < n; ++i) row[sqlite3_column_name(stmt.get(), i)] = column(stmt.get(), i);
    rows.push_back(std::move(row));
  }
  return rows;
}

Json Db::query_one(const std::string& sql, const Params& params) {
  auto rows = query(sql, params);
  return rows.empty() ? Json() : std::move(rows.front());
}

std::int64_t Db::run(const std::string& sql, const Params& params) {
  std::lock_guard lock(mutex_);
  Stmt stmt = prepare(sql, params);
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw DbError(std::string("step: ") + sqlite3_errmsg(db_));
  return sqlite3_changes64(db_);
}

// To pair this with an insert, make both calls in one transaction(), whose lock keeps other
// threads' inserts from coming between.
std::int64_t Db::last_insert_id() {
  std::lock_guard lock(mutex_);
  return sqlite3_last_insert_rowid(db_);
}

void Db::begin() { exec_script("BEGIN IMMEDIATE"); }
void Db::commit() { exec_script("COMMIT"); }
// Runs while an exception is being handled, so its own failure is dropped and the original error
// reaches the caller.
void Db::rollback() {
  char* err = nullptr;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, &err);
  sqlite3_free(err);
}

Value opt_text(const Json& j) {
  if (j.is_string()) return j.get<std::string>();
  return nullptr;
}

}  // namespace devserver
