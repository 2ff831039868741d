/*
 * Computes statistics from the runs and nodes tables and lists the runs that are active or have
 * just ended. Counts, sums and averages are left to SQL, while percentiles and the grouping of
 * failures by error text are worked out here from the fetched rows. The handlers only read and
 * keep nothing between requests, so a reply reflects the tables at that moment.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "clock.hpp"
#include "context.hpp"
#include "db.hpp"
#include "records.hpp"
#include "router.hpp"
#include "routes.hpp"
#include "validate.hpp"

namespace devserver {

namespace {

// Nearest-rank percentile: the result is a value from the list, never an interpolation. With 4
// values, p = 0.5 gives rank 2 and p = 0.9 gives ceil(3.6) = 4, the largest. The list must be in
// ascending order; an empty one gives null.
Json percentile(const std::vector<std::int64_t>& sorted, double p) {
  if (sorted.empty()) return nullptr;
  auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  // Ranks count from 1, hence the minus one. The clamp keeps a rank of 0 from wrapping around and
  // a rounded-up one from passing the end.
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// Errors differ in their numbers (timeouts, line numbers, token counts); the pattern replaces
// each free-standing number by "N" but keeps numbers that are part of a name (glm-4.6) and HTTP
// status codes.
std::string error_pattern(const std::string& error) {
  auto part_of_name = [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
  };
  std::string out;
  for (std::size_t i = 0; i < error.size();) {
    if (!std::isdigit(static_cast<unsigned char>(error[i]))) {
      out += error[i++];
      continue;
    }
    // The whole run of digits is taken at once, so 5 and 5000 both become a single N and fall into
    // the same group.
    std::size_t end = i;
    while (end < error.size() && std::isdigit(static_cast<unsigned char>(error[end]))) ++end;
    // In glm-4.6 the 4 follows a hyphen and the 6 follows a dot, so both stay. In "after 30s" the
    // number follows a space and no dot comes after it, so the text becomes "after Ns".
    const bool named = (i > 0 && part_of_name(error[i - 1])) || (end < error.size() && error[end] == '.');
    // out ends with the text just before the number, so "HTTP 502" keeps its 502 and stays apart
    // from "HTTP 429".
    const bool http_status = out.size() >= 5 && out.compare(out.size() - 5, 5, "HTTP ") == 0;
    out += named || http_status ? error.substr(i, end - i) : "N";
    i = end;
  }
  return out;
}

Response overview(Db& db) {
  // A comparison is 1 or 0 in SQLite, so SUM counts the matching rows. SUM over an empty table is
  // NULL, which the integer reads below could not take, hence COALESCE.
  auto totals = db.query_one(
      "SELECT COUNT(*) AS total, COALESCE(SUM(status = 'done'), 0) AS success, "
      "COALESCE(SUM(status = 'failed'), 0) AS failed, COALESCE(SUM(input_tokens), 0) AS input, "
      "COALESCE(SUM(output_tokens), 0) AS output FROM runs");
  // Runs without a duration are left out, and the ORDER BY supplies the ascending order that
  // percentile requires.
  std::vector<std::int64_t> durations;
  for (auto& row : db.query("SELECT duration_ms FROM runs WHERE duration_ms IS NOT NULL ORDER BY duration_ms"))
    durations.push_back(row["duration_ms"].get<std::int64_t>());
  const auto total = totals["total"].get<std::int64_t>();
  const auto failed = totals["failed"].get<std::int64_t>();
  // With no runs the rate is 0.0 instead of a division by zero, and the three percentiles are
  // null.
  return Response::json({{"total", total},
                         {"success", totals["success"]},
                         {"failed", failed},
                         {"running", total - totals["success"].get<std::int64_t>() - failed},
                         {"error_rate", total ? static_cast<double>(failed) / static_cast<double>(total) : 0.0},
                         {"total_tokens", totals["input"].get<std::int64_t>() + totals["output"].get<std::int64_t>()},
                         {"total_input_tokens", totals["input"]},
                         {"total_output_tokens", totals["output"]},
                         {"duration_p50", percentile(durations, 0.5)},
                         {"duration_p90", percentile(durations, 0.9)},
                         {"duration_p99", percentile(durations, 0.99)}});
}

Response skills(Db& db, std::int64_t top) {
  Json out = Json::array();
  // Ordering by name after the count fixes which of several equally used agents make it under the
  // limit.
  for (auto& row : db.query(
           "SELECT agent_name, COUNT(*) AS call_count, SUM(status = 'failed') AS failed, AVG(duration_ms) AS avg_ms "
           "FROM nodes WHERE kind = 'agent' AND agent_name IS NOT NULL GROUP BY agent_name "
           "ORDER BY call_count DESC, agent_name LIMIT ?",
           {top})) {
    // A group exists because at least one row fell into it, so calls is never 0 in the division.
    // AVG skips null durations and is itself null when the group has no others.
    const auto calls = row["call_count"].get<std::int64_t>();
    out.push_back(
        {{"agent_name", row["agent_name"]},
         {"call_count", calls},
         {"fail_rate", static_cast<double>(row["failed"].get<std::int64_t>()) / static_cast<double>(calls)},
         {"avg_duration_ms", row["avg_ms"].is_null() ? Json() : Json(std::round(row["avg_ms"].get<double>()))}});
  }
  return Response::json(out);
}

// Groups failed runs by error_pattern. Rows arrive newest first, so first_seen 0 marks the pattern
// of the latest failure, and the samples are the up to three newest traces of each group.
Response failures(Db& db, std::int64_t top) {
  struct Group {
    std::int64_t count = 0;
    std::vector<std::string> samples;
    std::size_t first_seen = 0;
  };
  std::map<std::string, Group> groups;
  std::size_t order = 0;
  for (auto& row : db.query(
           "SELECT trace_id, error FROM runs WHERE status = 'failed' AND error IS NOT NULL ORDER BY started_at DESC")) {
    auto [it, fresh] = groups.try_emplace(error_pattern(row["error"].get<std::string>()));
    if (fresh) it->second.first_seen = order++;
    ++it->second.count;
    if (it->second.samples.size() < 3) it->second.samples.push_back(row["trace_id"].get<std::string>());
  }
  // The map is ordered by pattern and cannot be sorted by count, so its entries are copied into a
  // vector.
  std::vector<std::pair<std::string, Group>> sorted(groups.begin(), groups.end());
  // The larger count comes first, and equal counts go by the more recent failure. Patterns met in
  // the order A, B, C with counts 4, 7, 4 come out as B, A, C.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.second.count != b.second.count ? a.second.count > b.second.count
                                            : a.second.first_seen < b.second.first_seen;
  });
  Json out = Json::array();
  for (std::size_t i = 0; i < sorted.size() && static_cast<std::int64_t>(i) < top; ++i)
    out.push_back({{"count", sorted[i].second.count},
                   {"error_pattern", sorted[i].first},
                   {"sample_trace_ids", sorted[i].second.samples}});
  return Response::json(out);
}

// Runs still being collected, and those that ended in the last half minute (already stored).
Response active_runs(Db& db, const SimClock& clock) {
  // Read once, so that the cutoff and the running durations refer to the same moment.
  const auto now = clock.now_ms();
  Json out = Json::array();
  for (auto& row : db.query("SELECT * FROM runs WHERE status IN ('running', 'awaiting_input') OR ended_at >= ? "
                            "ORDER BY started_at DESC LIMIT 50",
                            {SimClock::iso(now - 30000)})) {
    // Until a run is ingested, its duration is the time elapsed since started_at; afterwards the
    // stored duration_ms is used, which no longer grows.
    const bool live = row["ingested"].get<std::int64_t>() == 0;
    Json duration = live ? Json(now - SimClock::parse_iso(row["started_at"].get<std::string>())) : row["duration_ms"];
    std::string status = row["status"].get<std::string>();
    // The stored status "done" goes out as "completed", unlike in the other replies here, and a
    // null name or endpoint becomes an empty string.
    out.push_back({{"trace_id", row["trace_id"]},
                   {"status", status == "done" ? "completed" : status},
                   {"session_name", row["session_name"].is_null() ? Json("") : row["session_name"]},
                   {"endpoint", row["endpoint"].is_null() ? Json("") : row["endpoint"]},
                   {"event_count", row["event_count"]},
                   {"duration_ms", duration},
                   {"ingested", !live}});
  }
  return Response::json(out);
}

}  // namespace

void add_stats_routes(Router& router, Context& ctx) {
  router.add("GET", api("/api/stats/overview"), [&ctx](Request&) { return overview(ctx.db); });
  router.add("GET", api("/api/stats/skills"),
             [&ctx](Request& req) { return skills(ctx.db, query_integer(req, "top", 20, 1, 500)); });
  router.add("GET", api("/api/stats/failures"),
             [&ctx](Request& req) { return failures(ctx.db, query_integer(req, "top", 10, 1, 500)); });
  router.add("GET", api("/api/active-runs"), [&ctx](Request&) { return active_runs(ctx.db, ctx.clock); });
}

}  // namespace devserver
