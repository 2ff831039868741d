#pragma once
// The login account and cookie sessions.

#include <optional>
#include <ostream>
#include <string>

namespace devserver {

class Db;
class Router;
struct Request;

// Makes sure the configured account exists and is the only one. With a password given, its hash is stored (and
// replaced when it no longer matches); without one, a first start generates a password, stores
// only its hash and writes the password to `out` once.
void ensure_account(Db& db, const std::string& username, const std::optional<std::string>& password, std::ostream& out);

// POST /api/auth/login, GET /api/auth/me, POST /api/auth/logout, and the session check for
// everything under /vantor-api.
void add_auth_routes(Router& router, Db& db);

}  // namespace devserver
