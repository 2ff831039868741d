#pragma once
// One SQLite connection behind one lock. Every statement is prepared and its values bound, so
// nothing from a request ever becomes SQL text. Rows come back as JSON objects keyed by column.

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

using Json = nlohmann::json;
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using Params = std::vector<Value>;

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Db {
 public:
  struct StmtReset {
    void operator()(sqlite3_stmt* s) const;
  };

  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec_script(const std::string& sql);
  std::vector<Json> query(const std::string& sql, const Params& params = {});
  // First row or a null Json when there is none.
  Json query_one(const std::string& sql, const Params& params = {});
  // Returns the number of changed rows.
  std::int64_t run(const std::string& sql, const Params& params = {});
  std::int64_t last_insert_id();

  // Runs f inside BEGIN IMMEDIATE … COMMIT, rolling back when it throws. Nested calls join the
  // outer transaction.
  template <class F>
  auto transaction(F&& f) {
    std::lock_guard lock(mutex_);
    if (depth_ > 0) return f();
    begin();
    ++depth_;
    try {
      if constexpr (std::is_void_v<decltype(f())>) {
        f();
        --depth_;
        commit();
      } else {
        auto result = f();
        --depth_;
        commit();
        return result;
      }
    } catch (...) {
      --depth_;
      rollback();
      throw;
    }
  }

 private:
  std::unique_ptr<sqlite3_stmt, StmtReset> prepare(const std::string& sql, const Params& params);
  void begin();
  void commit();
  void rollback();

  std::recursive_mutex mutex_;
  int depth_ = 0;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// Optional text column value as Value (null stays null).
Value opt_text(const Json& j);

}  // namespace devserver
