/*
 * Serves a progress log as an event stream by reading the database again on each call: a callback
 * keeps a cursor, sends the rows after it and returns true once the stream is over.
 */
#include "progress_stream.hpp"

#include <memory>

#include "context.hpp"
#include "db.hpp"
#include "records.hpp"
#include "streams.hpp"
#include "validate.hpp"

namespace devserver {

Response progress_stream(Context& ctx, const Request& req, const std::string& owner, const std::string& status_sql,
                         const std::string& id, const char* what) {
  if (ctx.db.query_one(status_sql, {id}).is_null()) not_found(what);
  // The cursor is shared so that it survives between calls of the callback; a client that passes
  // after=12 gets rows from seq 13 on.
  auto last = std::make_shared<std::int64_t>(query_integer(req, "after", 0, 0, 1000000000));
  Db& db = ctx.db;
  return event_stream(ctx.hub, ctx.clock, owner, [&db, owner, status_sql, id, last](const auto& send) {
    // Read before the log: if the work ends in between, this call still sees running and the next
    // one picks up the last rows.
    auto state = db.query_one(status_sql, {id});
    for (auto& row : db.query("SELECT * FROM progress WHERE owner = ? AND seq > ? ORDER BY seq", {owner, *last})) {
      *last = row["seq"].get<std::int64_t>();
      if (!send(progress_json(row))) return true;
      if (row["type"] == "end" || row["type"] == "error") return true;
    }
    // Work that ended without a closing event in its log (older records) still closes the stream.
    if (!state.is_null() && state["status"] != "running") {
      send({{"type", state["status"] == "failed" ? "error" : "end"}, {"message", "已结束"}});
      return true;
    }
    return false;
  });
}

}  // namespace devserver
