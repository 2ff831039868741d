/*
 * Serves the stored snapshots read-only: the list of versions, newest first, and the elements of a
 * single version.
 */
#include "context.hpp"
#include "db.hpp"
#include "records.hpp"
#include "router.hpp"
#include "routes.hpp"
#include "validate.hpp"

namespace devserver {

void add_snapshot_routes(Router& router, Context& ctx) {
  router.add("GET", api("/api/snapshots"), [&ctx](Request&) {
    Json out = Json::array();
    // The elements column is left out here; the route below fetches it for one version.
    for (auto& row :
         ctx.db.query("SELECT version, status, change_summary, created_at FROM snapshots ORDER BY version DESC"))
      out.push_back(row);
    return Response::json(out);
  });
  router.add("GET", api("/api/snapshots/{version}/elements"), [&ctx](Request& req) {
    const auto version = path_integer(req, 0, "版本");
    auto row = ctx.db.query_one("SELECT elements, has_source FROM snapshots WHERE version = ?", {version});
    if (row.is_null()) not_found("版本");
    // The stored document itself becomes the reply. The two assignments add the row's columns to
    // it and would replace members of the same name.
    Json elements = stored_json(row["elements"]);
    elements["has_source"] = row["has_source"].get<std::int64_t>() != 0;
    elements["version"] = version;
    return Response::json(elements);
  });
}

}  // namespace devserver
